"""A receive session as a user meets it: a local mail host with a given mailbox, a client
directory with a profile, korvel started there with the host's services, and the steps to
reach the receive screen."""
import json
import os
import pathlib
import shutil
import signal
import subprocess
import time

import pytest

from terminal import SOURCE_DIR, base_environment, program

MAILHOST = SOURCE_DIR / "tools" / "mailhost" / "mailhost.py"
PASSWORD = "secret"
NORMAL, FIELD, STATUS, ERROR, HIGHLIGHT = 0x1F, 0x1B, 0x2F, 0x4F, 0x71


class MailHost:
    """tools/mailhost on free ports, serving the Maildirs of ann (the user) and bob."""

    def __init__(self, folder, *options, maildir="Maildir"):
        self.folder = pathlib.Path(folder)
        self.folder.mkdir(parents=True, exist_ok=True)
        self.ann_maildir = self.folder / maildir  # an absolute path stays as it is
        (self.folder / "users").write_text(f"ann:{PASSWORD}:{self.ann_maildir}\nbob:hunter2:bob\n")
        # A Maildir of another server's (given by its absolute path) is left to that server.
        for user in ("ann", "bob") if maildir == "Maildir" else ("bob",):
            for sub in ("new", "cur", "tmp"):
                (self.maildir(user) / sub).mkdir(parents=True, exist_ok=True)
        self.services = self.folder / "services"
        self.log = self.folder / "log.jsonl"
        self.delivered = 0
        self.process = subprocess.Popen(
            ["/usr/bin/python3", str(MAILHOST), "serve", "--users", str(self.folder / "users"),
             "--services", str(self.services), "--log", str(self.log), *options],
            stderr=subprocess.PIPE)
        deadline = time.monotonic() + 60
        while not self.services.exists():
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("the mail host did not start: " + self.process.stderr.read().decode())
            time.sleep(0.02)

    def maildir(self, user="ann"):
        return self.ann_maildir if user == "ann" else self.folder / user

    def deliver(self, text, user="ann"):
        """Puts a message into the mailbox as the newest one; its file path."""
        self.delivered += 1
        data = text.encode("latin-1") if isinstance(text, str) else text
        path = self.maildir(user) / "new" / f"{1000000 + self.delivered}.test"
        path.write_bytes(data)
        stamp = 1_700_000_000 + self.delivered * 60
        os.utime(path, (stamp, stamp))
        return path

    def messages(self, user="ann"):
        """The messages of a mailbox, oldest first, as stored."""
        found = []
        for sub in ("new", "cur"):
            if not (self.maildir(user) / sub).is_dir():
                continue
            for path in (self.maildir(user) / sub).iterdir():
                found.append((path.stat().st_mtime_ns, path.name, path))
        return [path.read_bytes() for _, _, path in sorted(found)]

    def opened(self, user="ann"):
        """Names of the message files the host counts as opened."""
        return sorted(p.name.split(":")[0] for p in (self.maildir(user) / "cur").iterdir()
                      if ":2," in p.name and "S" in p.name.split(":2,")[1])

    def records(self, service=None):
        """The log's connection records so far (one is written when a connection ends)."""
        if not self.log.exists():
            return []
        with open(self.log, encoding="utf-8") as f:
            records = [json.loads(line) for line in f if line.strip()]
        return [r for r in records if service is None or r["service"] == service]

    def sent_mail(self):
        """The text of every message handed to SMTP so far, from the DATA line to the end
        of the data, as the client sent it."""
        texts = []
        for r in self.records("smtp"):
            if "\nDATA\n" in r["received"]:
                texts.append(r["received"].split("\nDATA\n", 1)[1].rsplit("\n.\n", 1)[0])
        return texts

    def wait_records(self, service, count, timeout=5.0):
        deadline = time.monotonic() + timeout
        while len(self.records(service)) < count and time.monotonic() < deadline:
            time.sleep(0.02)
        return self.records(service)

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            self.process.wait(timeout=10)
        self.process.stderr.close()


def write_profile(folder, editor="", viewer="", system="localhost", user="ann"):
    (pathlib.Path(folder) / "korvel.pro").write_bytes(
        f"{system}\r\n{user}\r\nAnn\r\nLee\r\n{editor}\r\n{viewer}\r\n".encode())


def install(folder, *names):
    """Copies built programs (kvfilter, uudecode, ...) into the client's directory."""
    for name in names:
        shutil.copy(program(name), pathlib.Path(folder) / name)


def write_script(folder, name, body):
    """An executable shell script in the client's directory (an editor, a printer, ...)."""
    path = pathlib.Path(folder) / name
    path.write_text("#!/bin/sh\n" + body)
    path.chmod(0o755)
    return path


class StatusHistory:
    """Wraps a terminal's stream so that every text row 24 shows, however briefly, is kept:
    progress messages are replaced within moments and a final screen never has them."""

    def __init__(self, term, row=24):
        self.term, self.row, self.shown = term, row, []
        self.inner = term.stream
        term.stream = self

    def feed(self, data):
        start = 0
        while start < len(data):
            end = data.find(b"\x1b", start + 1)
            end = len(data) if end < 0 else end
            self.inner.feed(data[start:end])
            text = "".join(self.term.screen.buffer[self.row][x].data for x in range(80)).strip()
            if not self.shown or self.shown[-1] != text:
                self.shown.append(text)
            start = end

    def saw(self, text):
        return any(text.strip() in shown for shown in self.shown)


def start_client(run_in_terminal, folder, host, wait=True, **env):
    """korvel in the client's directory with the host's services; with `wait`, once its main
    screen is up."""
    environment = base_environment(**{"KVHOST_SERVICES": str(host.services), **env})
    t = run_in_terminal([program("korvel")], cwd=folder, env=environment)
    if wait:
        t.wait_for("KORVEL 1.6.4", row=0)
        t.wait_for("ESC", row=24)
    return t


def open_receive(t, password=PASSWORD):
    """Receive on the bar, the password, and the list up."""
    t.type("r")
    t.wait_for("password:", row=24)
    t.type(password + "\r")
    t.wait_for(" SUBJECT ", row=7, timeout=10)
    wait_list_ready(t)


def wait_list_ready(t, timeout=10):
    t.wait_until(lambda: t.text(22, 67, 10) == "F7:Mfilter" and t.attrs(8 + highlight_row(t), 6, 66) == {HIGHLIGHT},
                 timeout=timeout, what="the list waiting for a key")


def highlight_row(t):
    rows = [r for r in range(12) if t.attr(8 + r, 6) == HIGHLIGHT]
    return rows[0] if rows else 0


def list_row(t, row):
    return t.text(8 + row, 6, 66)


def answer(t, question, row=24, keys="y\r"):
    t.wait_for(question, row=row)
    t.type(keys)


def tag_rows(t, *rows):
    """Tags the messages on the given list rows (in rising order) with F5."""
    at = highlight_row(t)
    for row in rows:
        for _ in range(row - at):
            t.key("down")
        at = row
        t.key("f5")
        t.wait_until(lambda: list_row(t, row)[57] == "*", what=f"row {row} tagged")


def message(number, body=None, sender="bob@localhost"):
    """A small message as the mail host stores it."""
    body = body if body is not None else f"Text of message {number}.\n"
    return f"From: {sender}\nSubject: Message {number}\n\n{body}"


@pytest.fixture
def client_dir(tmp_path):
    """The client's directory, with a profile for ann on localhost."""
    folder = tmp_path / "client"
    folder.mkdir()
    write_profile(folder)
    return folder


@pytest.fixture
def host(tmp_path):
    """Starts mail hosts on demand (host(*options)) and stops them after the test."""
    hosts = []

    def start(*options):
        hosts.append(MailHost(tmp_path / "host", *options))
        return hosts[-1]

    yield start
    for h in hosts:
        h.stop()
