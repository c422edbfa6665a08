"""Receiving mail as a person sees it: korvel in a pseudo-terminal against the local mail host
(or a peer of the test's own where the host would never misbehave so), read cell by cell."""
import json
import os
import signal
import socket
import subprocess
import threading
import time

import pytest

from terminal import SOURCE_DIR, base_environment, program
from mail_session import StatusHistory

NORMAL, FIELD, TITLE, BLACK, HIGHLIGHT, STATUS, ERROR = 0x1F, 0x1B, 0x0F, 0x00, 0x71, 0x2F, 0x4F
MAILHOST = SOURCE_DIR / "tools" / "mailhost" / "mailhost.py"


class LocalMailHost:
    """tools/mailhost on free ports, serving a Maildir of numbered test messages."""

    def __init__(self, folder, messages, *options):
        self.folder = folder
        self.maildir = folder / "Maildir"
        for sub in ("new", "cur", "tmp"):
            (self.maildir / sub).mkdir(parents=True, exist_ok=True)
        for n in range(1, messages + 1):
            self.deliver(n)
        (folder / "users").write_text("ann:secret:Maildir\n")
        self.services = folder / "services"
        self.log = folder / "log.jsonl"
        env = dict(os.environ, TZ="UTC")
        self.process = subprocess.Popen(
            ["/usr/bin/python3", str(MAILHOST), "serve", "--users", str(folder / "users"),
             "--services", str(self.services), "--log", str(self.log), *options],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        deadline = time.monotonic() + 60
        while not self.services.exists():
            assert self.process.poll() is None and time.monotonic() < deadline, "no mail host"
            time.sleep(0.02)

    def deliver(self, n, subject=None):
        """Message n (1 is the oldest), named so that the host numbers it n."""
        text = (f"From: Sender {n} <s{n}@localhost>\nDate: Mon, 07 Dec 2026 10:{n % 60:02d}:00 +0000\n"
                f"Subject: {subject or f'Message number {n}'}\n\nText of message {n}.\n")
        (self.maildir / "new" / f"{1000 + n}.test").write_text(text)

    def records(self, count=0, timeout=10.0):
        deadline = time.monotonic() + timeout
        while True:
            lines = []
            if self.log.exists():
                # A record still being written (no line end yet) is not one yet.
                lines = [json.loads(l) for l in self.log.read_text().split("\n")[:-1]]
            if len(lines) >= count or time.monotonic() > deadline:
                return lines
            time.sleep(0.02)

    def received(self, service):
        return "".join(r["received"] for r in self.records() if r["service"] == service)

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)


class HostilePeer:
    """pop and vesk on loopback ports answered by the test's own script, one connection at
    a time: script(service, connection)."""

    def __init__(self, folder, script):
        self.script = script
        self.listeners = {}
        lines = []
        for service in ("pop", "vesk"):
            s = socket.socket()
            s.bind(("127.0.0.1", 0))
            s.listen(4)
            self.listeners[service] = s
            lines.append(f"{service} {s.getsockname()[1]}/tcp\n")
        self.services = folder / "peer-services"
        self.services.write_text("".join(lines))
        self.threads = [threading.Thread(target=self.serve, args=(n, s), daemon=True)
                        for n, s in self.listeners.items()]
        for t in self.threads:
            t.start()

    def serve(self, service, listener):
        while True:
            try:
                conn, _ = listener.accept()
            except OSError:
                return
            with conn:
                conn.settimeout(10)
                try:
                    self.script(service, PeerConnection(conn))
                except OSError:
                    pass

    def stop(self):
        for s in self.listeners.values():
            s.close()


class PeerConnection:
    def __init__(self, sock):
        self.sock, self.buffer = sock, b""

    def line(self):
        while b"\n" not in self.buffer:
            data = self.sock.recv(4096)
            if not data:
                return None
            self.buffer += data
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line

    def send(self, data):
        self.sock.sendall(data)

    def login(self, count):
        self.send(b"+ peer ready\n")
        if self.line() is None:
            return False
        self.send(b"#%d messages\n" % count)
        return True

    def expect(self, verb):
        while (line := self.line()) is not None:
            if line.startswith(verb):
                return True
            if line.startswith(b"QUIT"):
                self.send(b"+ bye\n")
                return False
        return False


@pytest.fixture
def mailhost(tmp_path):
    started = []

    def start(messages, *options):
        folder = tmp_path / "host"
        folder.mkdir(exist_ok=True)
        host = LocalMailHost(folder, messages, *options)
        started.append(host)
        return host

    yield start
    for host in started:
        host.stop()


@pytest.fixture
def hostile_peer(tmp_path):
    started = []

    def start(script):
        peer = HostilePeer(tmp_path, script)
        started.append(peer)
        return peer

    yield start
    for peer in started:
        peer.stop()


def receive(run_in_terminal, tmp_path, services, password="secret", **env):
    """korvel started against the services file, Receive chosen and the password typed."""
    term = run_in_terminal([program("korvel")], cwd=tmp_path,
                           env=base_environment(KVHOST_SERVICES=str(services), **env))
    term.wait_for("KORVEL 1.6.4", row=0)
    term.wait_for("ESC", row=24)
    term.key("right", "enter")
    term.wait_for("Please enter your <localhost> password:", row=24)
    term.type(password)
    term.key("enter")
    return term


def summary(n):
    """List row text (columns 6-71) of test message n with no status."""
    return (" " * 5 + f"Sender {n}".ljust(15) + " " + f"Dec 07 10:{n % 60:02d}".ljust(13) + " "
            + f"Message number {n}".ljust(22) + " " + " " * 8)


def shown_messages(term):
    """The message numbers in the 12 list rows (None for an empty row)."""
    numbers = []
    for row in range(8, 20):
        text = term.text(row, 6, 66)
        numbers.append(int(text[5:20].split()[1]) if text.strip() else None)
    return numbers


def highlighted_row(term):
    rows = [r for r in range(8, 20) if term.attrs(r, 6, 66) == {HIGHLIGHT}]
    assert len(rows) == 1, term.contents()
    return rows[0]


def wait_list(term):
    term.wait_for(" STATUS ", row=7)
    term.wait_until(lambda: term.text(22, 0, 6) == "  ESC:", what="the key legend")


def test_thirty_messages_listed_twelve_at_a_time(mailhost, run_in_terminal, tmp_path):
    host = mailhost(30)
    t = receive(run_in_terminal, tmp_path, host.services)
    wait_list(t)
    t.wait_until(lambda: highlighted_row(t) == 8, what="the first row highlighted")
    expected = [
        (0, " " * 33 + "KORVEL 1.6.4" + " " * 35),
        (1, "  Send           Receive        Options           Help           Quit".ljust(80)),
        (2, " " * 80),
        (3, " " * 30 + "┌" + "─" * 16 + "┐" + " " * 32),
        (4, " " * 30 + "│  RECEIVE MAIL  │" + " " * 32),
        (5, " " * 30 + "└" + "─" * 16 + "┘" + " " * 32),
        (6, " " * 80),
        (7, "     ┌──── FROM ────────── DATE ──────── SUBJECT ────────────── STATUS ─┐       "),
    ]
    expected += [(8 + i, "     │" + summary(30 - i) + "│       ") for i in range(12)]
    expected += [
        (20, "     └" + "─" * 66 + "┘       "),
        (21, " " * 80),
        (22, "  ESC:Quit     ENTER:Select         F1:Help        F4:Save*        F7:Mfilter   "),
        (23, "   ARROWS scroll messages           F2:View        F5:Tag/Untag*   F8:Forward   "),
        (24, " " * 36 + "F3:Print*      F6:Delete*      F9:Reply     "),
    ]
    for row, text in expected:
        assert t.text(row) == text and len(text) == 80, row
    # Attributes, run by run.
    runs = [(0, 0, 33, BLACK), (0, 33, 12, TITLE), (0, 45, 35, BLACK), (1, 0, 80, NORMAL),
            (2, 0, 80, BLACK), (3, 0, 30, BLACK), (3, 30, 18, NORMAL), (3, 48, 32, BLACK),
            (4, 30, 18, NORMAL), (5, 30, 18, NORMAL), (6, 0, 80, BLACK), (7, 0, 5, BLACK),
            (7, 5, 68, NORMAL), (7, 73, 7, BLACK), (8, 5, 1, NORMAL), (8, 6, 66, HIGHLIGHT),
            (8, 72, 1, NORMAL), (20, 5, 68, NORMAL), (21, 0, 80, BLACK),
            (22, 0, 6, NORMAL), (22, 6, 9, FIELD), (22, 15, 6, NORMAL), (22, 21, 15, FIELD),
            (22, 36, 3, NORMAL), (22, 39, 12, FIELD), (22, 51, 3, NORMAL), (22, 54, 13, FIELD),
            (22, 67, 3, NORMAL), (22, 70, 10, FIELD),
            (23, 0, 10, NORMAL), (23, 10, 26, FIELD), (23, 36, 3, NORMAL), (23, 39, 12, FIELD),
            (23, 51, 3, NORMAL), (23, 54, 13, FIELD), (23, 67, 3, NORMAL), (23, 70, 10, FIELD),
            (24, 0, 39, NORMAL), (24, 39, 12, FIELD), (24, 51, 3, NORMAL), (24, 54, 13, FIELD),
            (24, 67, 3, NORMAL), (24, 70, 10, FIELD)]
    for row in range(9, 20):
        runs.append((row, 5, 68, NORMAL))
    for row, column, length, attribute in runs:
        assert t.attrs(row, column, length) == {attribute}, (row, column)
    assert t.screen.cursor.hidden
    index = (tmp_path / "korvel.hdr").read_bytes()
    assert len(index) == 30 * 78 and index.count(b"\r\n") == 30


@pytest.mark.parametrize("messages, steps", [
    (5, [("down", [5, 4, 3, 2, 1], 9), ("down", [5, 4, 3, 2, 1], 10), ("down", [5, 4, 3, 2, 1], 11),
         ("down", [5, 4, 3, 2, 1], 12), ("down", [5, 4, 3, 2, 1], 12), ("home", [5, 4, 3, 2, 1], 8),
         ("end", [5, 4, 3, 2, 1], 12), ("up", [5, 4, 3, 2, 1], 11), ("pgdn", [5, 4, 3, 2, 1], 8)]),
    (30, [("pgdn", list(range(18, 6, -1)), 8), ("pgdn", list(range(12, 0, -1)), 8),
          ("pgup", list(range(23, 11, -1)), 8), ("pgup", list(range(30, 18, -1)), 8),
          ("end", list(range(12, 0, -1)), 19), ("up", list(range(12, 0, -1)), 18),
          ("home", list(range(30, 18, -1)), 8), ("up", list(range(30, 18, -1)), 8)]
     + [("down", list(range(30, 18, -1)), 8 + i) for i in range(1, 12)]
     + [("down", list(range(29, 17, -1)), 19), ("down", list(range(28, 16, -1)), 19)]),
])
def test_movement_keys(mailhost, run_in_terminal, tmp_path, messages, steps):
    host = mailhost(messages)
    t = receive(run_in_terminal, tmp_path, host.services)
    wait_list(t)
    for key, numbers, row in steps:
        t.key(key)
        expected = numbers + [None] * (12 - len(numbers))
        t.wait_until(lambda: shown_messages(t) == expected and highlighted_row(t) == row,
                     what=f"{key}: {numbers[0]} at the top, row {row} highlighted")


def test_tag_twice(mailhost, run_in_terminal, tmp_path):
    host = mailhost(5)
    t = receive(run_in_terminal, tmp_path, host.services)
    wait_list(t)
    t.key("down")
    for mark in ("*", " ", "*"):
        t.key("f5")
        t.wait_until(lambda: t.text(9, 63, 1) == mark, what=f"mark {mark!r} shown")
        index = (tmp_path / "korvel.hdr").read_bytes()
        assert index[78 + 67:78 + 68] == mark.encode()
        assert index[67:68] == b" " and len(index) == 5 * 78
    assert t.attrs(9, 6, 66) == {HIGHLIGHT}


def test_view_marks_opened_once_and_enter_shows_it_again(mailhost, run_in_terminal, tmp_path):
    host = mailhost(3)
    t = receive(run_in_terminal, tmp_path, host.services)
    wait_list(t)
    t.key("down", "f2")
    t.wait_for("Subject: Message number 2", row=6)
    assert t.text(4, 1, 31) == "From: Sender 2 <s2@localhost>  "
    t.key("esc")
    t.wait_until(lambda: t.text(9, 64, 8) == "OPENED  ", what="OPENED shown")
    assert t.text(8, 64, 8) == " " * 8 and t.text(10, 64, 8) == " " * 8
    t.wait_for("F9:", row=24)
    t.key("enter")
    t.wait_for("Subject: Message number 2", row=6)
    t.key("esc")
    t.wait_for("ESC:", row=22)
    t.key("esc")
    t.wait_for("  Send ", row=1)
    t.wait_for("ESC", row=24)
    pop, vesk = host.received("pop"), host.received("vesk")
    assert pop.count("READ ") == 1 and "READ 2 \n" in pop
    assert vesk.count("MDFY ") == 1 and "MDFY 2 \n" in vesk
    assert sorted(p.name for p in tmp_path.iterdir()) == ["host", "korvel.hdr", "korvel.pro", "korvel.rec"]


def test_mail_arriving_while_the_list_is_shown(mailhost, run_in_terminal, tmp_path):
    host = mailhost(4)
    t = receive(run_in_terminal, tmp_path, host.services)
    wait_list(t)
    t.key("down", "down")
    host.deliver(5, "Arrived later")
    t.key("f2")
    t.wait_for("Subject: Message number 2", row=6)
    t.key("esc")
    t.wait_until(lambda: t.text(10, 64, 8) == "OPENED  ", what="OPENED on the third row")
    assert "READ 2 \n" in host.received("pop")
    assert "MDFY 4 \n" in host.received("vesk")  # message 2 is fourth of five now
    opened = [p.name for p in (host.maildir / "cur").iterdir() if p.name.endswith(",S")]
    assert opened == ["1002.test:2,S"]


def test_empty_mailbox_clears_the_password(mailhost, run_in_terminal, tmp_path):
    host = mailhost(0)
    # The message stands for its three seconds, halved here.
    t = receive(run_in_terminal, tmp_path, host.services, KVHOST_TIME_SCALE="0.5")
    t.wait_for("You Have No Messages on <localhost>...", row=24)
    assert t.attrs(24, 21, 38) == {STATUS}
    t.wait_for("ESC", row=24)
    t.key("enter")
    t.wait_for("Please enter your <localhost> password:", row=24)
    assert not (tmp_path / "korvel.hdr").exists()


def test_wrong_password(mailhost, run_in_terminal, tmp_path):
    host = mailhost(3)
    t = receive(run_in_terminal, tmp_path, host.services, password="wrong")
    t.wait_for("Unexpected response from <pop> server on <localhost>,", row=23)
    t.wait_for("Msg=<- Wrong user name or password>, press any key to continue...", row=24)
    assert t.attrs(24, 8, 60) == {ERROR}
    t.key("enter")
    t.wait_for("ESC", row=24)
    t.key("enter")
    t.wait_for("Please enter your <localhost> password:", row=24)
    assert not (tmp_path / "korvel.hdr").exists()


def listing_peer(count, lines, message=b""):
    """vesk lists `lines`; pop serves `message` for every READ."""
    def script(service, c):
        if not c.login(count):
            return
        if service == "vesk":
            command = c.line() or b""
            if command.startswith(b"MDFY"):
                c.send(b"+ marked\n")
            elif command.startswith(b"HEAD"):
                for line in lines:
                    c.send(line)
                    if not c.expect(b"ACK"):
                        return
                c.send(b".\n")
        elif c.expect(b"READ"):
            c.send(b"=%d characters\n" % len(message))
            if c.expect(b"RETR"):
                c.send(message)
                if c.expect(b"ACKS"):
                    c.send(b"=0\n")
        c.expect(b"QUIT")
    return script


def test_listing_of_only_the_dot(hostile_peer, run_in_terminal, tmp_path):
    peer = hostile_peer(listing_peer(2, []))
    t = receive(run_in_terminal, tmp_path, peer.services)
    wait_list(t)
    for row in range(8, 20):
        assert t.text(row, 6, 66) == " " * 66
    assert highlighted_row(t) == 8 and t.text(7, 63, 8) == " STATUS "
    t.key("f5", "down", "end")
    t.pump(0.3)
    assert highlighted_row(t) == 8
    assert (tmp_path / "korvel.hdr").read_bytes() == b""


def test_control_bytes_in_a_summary_are_shown_as_glyphs(hostile_peer, run_in_terminal, tmp_path):
    subject = b"\x1b[2J\x1b[31mred\x07\x9b1;1H\x0e\xff\x08end"
    line = (b"1".ljust(15) + b"Mallory".ljust(16) + subject).ljust(76)
    message = b"From: m@x\nSubject: \x1b]0;title\x07\x1b[2J\n\nText \x1b[H\x1bc\n"
    peer = hostile_peer(listing_peer(1, [line], message))
    t = receive(run_in_terminal, tmp_path, peer.services)
    wait_list(t)
    assert t.text(8, 27, len(subject)) == "←[2J←[31mred•¢1;1H♫\xa0◘end"
    assert t.text(0, 33, 12) == "KORVEL 1.6.4" and t.text(7, 63, 8) == " STATUS "
    assert t.text(22, 0, 6) == "  ESC:" and t.text(20, 5, 2) == "└─"
    t.key("f2")
    t.wait_for("Subject: ←]0;title ←[2J", row=5)
    t.wait_for("Text ←[H←c", row=7)
    assert t.text(0, 33, 12) == "KORVEL 1.6.4"
    t.key("esc")
    t.wait_for("ESC:", row=22)
    assert t.text(8, 27, len(subject)) == "←[2J←[31mred•¢1;1H♫\xa0◘end"
    assert t.text(4, 30, 18) == "│  RECEIVE MAIL  │"


def test_ctrl_c_during_a_fetch_ends_the_program(hostile_peer, run_in_terminal, tmp_path):
    stalled = threading.Event()

    def script(service, c):
        if not c.login(1):
            return
        if service == "vesk":
            listing_peer(1, [b"1".ljust(76)])(service, _Again(c))
            return
        if c.expect(b"READ"):
            c.send(b"=100000\n")
            if c.expect(b"RETR"):
                c.send(b"From: a@b\n" + b"x" * 600)
                stalled.set()
                c.line()
        c.expect(b"QUIT")

    peer = hostile_peer(script)
    t = receive(run_in_terminal, tmp_path, peer.services)
    wait_list(t)
    t.key("f2")
    assert stalled.wait(30)
    t.wait_for("Reading mail buffer '3', please wait...", row=24)
    t.child.send(t.KEYS["ctrl-c"])
    assert t.wait_exit() == 255
    assert "KORVEL INTERUPT" in t.contents()
    assert not t.screen.cursor.hidden


def test_ctrl_c_during_a_listing_ends_the_program(hostile_peer, run_in_terminal, tmp_path):
    stalled = threading.Event()

    def script(service, c):
        if not c.login(40):
            return
        if service == "vesk" and c.expect(b"HEAD"):
            c.send(b"40".ljust(76))
            c.expect(b"ACK")
            c.send(b"39".ljust(76))
            c.expect(b"ACK")
            stalled.set()
        c.expect(b"QUIT")

    peer = hostile_peer(script)
    t = receive(run_in_terminal, tmp_path, peer.services)
    assert stalled.wait(30)
    t.wait_for("Working, please wait...", row=24)
    t.child.send(t.KEYS["ctrl-c"])
    assert t.wait_exit() == 255
    assert "KORVEL INTERUPT" in t.contents()
    assert not t.screen.cursor.hidden


class _Again:
    """A connection whose login has been made already."""

    def __init__(self, c):
        self.c = c

    def login(self, count):
        return True

    def __getattr__(self, name):
        return getattr(self.c, name)


def test_a_slow_login_says_what_korvel_waits_for(hostile_peer, run_in_terminal, tmp_path):
    listing = listing_peer(2, [])
    first = []
    hint_seen = threading.Event()

    def script(service, c):
        if first:
            return listing(service, c)
        first.append(service)  # the password check: its login answered late
        c.send(b"+ peer ready\n")
        if c.line() is None:
            return
        # Past the two seconds, and then until the hint is on the screen: on a loaded machine
        # korvel may draw it later than the peer would otherwise answer.
        time.sleep(2.6)
        hint_seen.wait(30)
        c.send(b"#2 messages\n")
        c.expect(b"QUIT")

    peer = hostile_peer(script)
    t = receive(run_in_terminal, tmp_path, peer.services)
    history = StatusHistory(t)
    try:
        t.wait_for("Still waiting for <localhost>, Ctrl-C ends KORVEL...", row=24, timeout=30)
    finally:
        hint_seen.set()
    assert t.attr(24, 40) == STATUS
    wait_list(t)
    shown = history.shown
    hint = shown.index("Still waiting for <localhost>, Ctrl-C ends KORVEL...")
    # The progress text is back before the next step's (the curses updates between them may
    # show a row half drawn).
    after = shown[hint + 1:]
    assert after.index("Checking password...") < after.index("Working, please wait..."), shown
