"""korvel sending through a real SMTP server from Debian's packages: OpenSMTPD, run in the
foreground on a loopback port with a configuration of the test's own that delivers into a
Maildir (the test's recipients are aliases of an unprivileged user).

What the server makes of the client's dialect: lines ended by LF alone, "MAIL FROM:<ann>" and
"RCPT TO:<alice>" without a domain and the end of data LF . LF are accepted; "QUIT " with its
blank is answered 500 (the client closes all the same); "RCPT TO:<<a@b>>" is refused 501; a
message text whose first line after the client's Subject line is not a header line is refused
at the end of the data as not RFC 2822 compliant, so a message file must begin with an empty
line or with header lines.
"""
import os
import pwd
import shutil
import socket
import subprocess
import tempfile
import time

import pytest

from send_support import (MailHost, back_on_bar, choose_send, free_port, send_plain,
                          services_file, start_korvel, wait_row)

SMTPD = "/usr/sbin/smtpd"
CONTROL_SOCKETS = ("/run/smtpd.sock", "/var/run/smtpd.sock")
POLICY = "/usr/sbin/policy-rc.d"
SPOOL = "/var/spool/smtpd"


def install_opensmtpd():
    """Installs the package when it is missing: never removing another mail server, never
    starting the packaged daemon. The reason when it cannot, else None."""
    if os.access(SMTPD, os.X_OK):
        return None
    if os.geteuid() != 0:
        return "OpenSMTPD is not installed and the test does not run as root"
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    command = ["apt-get", "install", "-y", "-q", "--no-install-recommends", "opensmtpd"]
    plan = subprocess.run(command[:2] + ["-s"] + command[2:], capture_output=True, text=True, env=env)
    if plan.returncode != 0:
        subprocess.run(["apt-get", "update", "-q"], capture_output=True, env=env)
        plan = subprocess.run(command[:2] + ["-s"] + command[2:], capture_output=True, text=True,
                              env=env)
    if plan.returncode != 0:
        return "apt-get cannot install opensmtpd: " + plan.stderr.strip()[-200:]
    removed = [line for line in plan.stdout.splitlines() if line.startswith("Remv")]
    if removed:
        return "installing opensmtpd would remove: " + "; ".join(removed)
    # The package's own daemon is kept from starting; a policy already in place stays as it is.
    laid = not os.path.exists(POLICY)
    if laid:
        with open(POLICY, "w") as f:
            f.write("#!/bin/sh\nexit 101\n")
        os.chmod(POLICY, 0o755)
    try:
        done = subprocess.run(command, capture_output=True, text=True, env=env)
    finally:
        if laid:
            os.unlink(POLICY)
    if done.returncode != 0 or not os.access(SMTPD, os.X_OK):
        return "apt-get install opensmtpd failed: " + done.stderr.strip()[-200:]
    return None


def packaged_instance():
    for path in CONTROL_SOCKETS:
        if os.path.exists(path):
            with socket.socket(socket.AF_UNIX) as s:
                try:
                    s.connect(path)
                    return path
                except OSError:
                    pass
    return None


def private_spool(folder):
    """The start of a command that gives the server a queue of its own: the spool folder is
    built in, so every server on the machine shares it, and a message one left queued is
    delivered by the next into its own Maildir. A mount namespace of the server's own puts
    an empty folder in the spool's place (root and util-linux's unshare; else none)."""
    unshare = shutil.which("unshare")
    if os.geteuid() != 0 or unshare is None or not os.path.isdir(SPOOL):
        return []
    spool = os.path.join(folder, "spool")
    os.mkdir(spool)
    os.chmod(spool, 0o711)
    return [unshare, "--mount", "--propagation", "private", "sh", "-c",
            'mount --bind "$0" "$1" && shift && exec "$@"', spool, SPOOL]


class OpenSmtpd:
    def __init__(self):
        # Outside pytest's own folders, which the unprivileged delivery user cannot enter.
        self.folder = tempfile.mkdtemp(prefix="kvsmtpd")
        os.chmod(self.folder, 0o755)
        self.maildir = os.path.join(self.folder, "Maildir")
        os.mkdir(self.maildir)
        nobody = pwd.getpwnam("nobody")
        os.chown(self.maildir, nobody.pw_uid, nobody.pw_gid)
        with open(os.path.join(self.folder, "aliases"), "w") as f:
            f.write("alice: nobody\nbob: nobody\n")
        self.port = free_port()
        config = os.path.join(self.folder, "smtpd.conf")
        with open(config, "w") as f:
            f.write(f'table aliases file:{self.folder}/aliases\n'
                    f'listen on 127.0.0.1 port {self.port}\n'
                    f'action "deliver" maildir "{self.maildir}" alias <aliases>\n'
                    'match from any for domain "localhost" action "deliver"\n'
                    'match from local for local action "deliver"\n')
        self.log = open(os.path.join(self.folder, "smtpd.log"), "w")
        self.process = subprocess.Popen(private_spool(self.folder) + [SMTPD, "-d", "-f", config],
                                        stdout=self.log, stderr=subprocess.STDOUT,
                                        start_new_session=True)
        deadline = time.monotonic() + 60
        while True:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                break
            except OSError:
                assert self.process.poll() is None, self.log_text()
                assert time.monotonic() < deadline, "OpenSMTPD did not start"
                time.sleep(0.1)

    def log_text(self):
        self.log.flush()
        with open(self.log.name) as f:
            return f.read()

    def delivered(self, count, timeout=10.0):
        deadline = time.monotonic() + timeout
        new = os.path.join(self.maildir, "new")
        while True:
            names = sorted(os.listdir(new)) if os.path.isdir(new) else []
            if len(names) >= count or time.monotonic() > deadline:
                return [open(os.path.join(new, n), "rb").read() for n in names]
            time.sleep(0.1)

    def stop(self):
        # The daemon and the processes it forked share the session it was started in.
        if self.process.poll() is None:
            os.killpg(self.process.pid, 15)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, 9)
                self.process.wait()
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            try:
                os.killpg(self.process.pid, 0)
            except ProcessLookupError:
                break
            time.sleep(0.1)
        self.log.close()
        shutil.rmtree(self.folder, ignore_errors=True)


@pytest.fixture
def opensmtpd():
    reason = install_opensmtpd()
    if reason:
        pytest.skip(reason)
    if os.geteuid() != 0:
        # scripts/test installs the package through sudo; the daemon and the delivery user
        # of a test's own still need root.
        pytest.skip("OpenSMTPD is run by root only")
    held = packaged_instance()
    if held:
        pytest.skip(f"a packaged OpenSMTPD instance holds its control socket {held}")
    server = OpenSmtpd()
    yield server
    server.stop()


@pytest.fixture
def korvel_via_opensmtpd(run_in_terminal, tmp_path, opensmtpd):
    host = MailHost(tmp_path / "host")  # checks the password (vesk)
    ports = host.ports()
    services = services_file(tmp_path / "services", opensmtpd.port, ports["pop"], ports["vesk"])
    yield start_korvel(run_in_terminal, tmp_path, services)
    host.stop()


def head_and_text(message):
    head, _, text = message.replace(b"\r\n", b"\n").partition(b"\n\n")
    return head.split(b"\n"), text


def test_messages_arrive_in_the_maildir_with_their_text_intact(korvel_via_opensmtpd, opensmtpd,
                                                               tmp_path):
    term = korvel_via_opensmtpd
    (tmp_path / "first.txt").write_bytes(b"\r\nHello Alice,\r\n.a line with a dot\r\n\r\nAnn\r\n")
    (tmp_path / "second.txt").write_bytes(b"Cc: bob@localhost\r\n\r\nSecond text.\r\n")
    choose_send(term, "s")
    send_plain(term, "alice", subject="Plain", file="first.txt")
    back_on_bar(term, timeout=10)
    choose_send(term, "s", password=False)
    send_plain(term, "<alice@localhost>", subject="With a copy", file="second.txt")
    back_on_bar(term, timeout=10)
    first, second = opensmtpd.delivered(2)
    head, text = head_and_text(first)
    assert b"Subject: Plain" in head
    assert text == b"Hello Alice,\n.a line with a dot\n\nAnn\n\n"
    head, text = head_and_text(second)
    assert b"Subject: With a copy" in head and b"Cc: bob@localhost" in head
    assert text == b"Second text.\n\n"


def test_a_text_that_does_not_begin_with_a_header_or_an_empty_line_is_refused(
        korvel_via_opensmtpd, opensmtpd, tmp_path):
    term = korvel_via_opensmtpd
    (tmp_path / "korvel.snd").write_bytes(b"Hello Alice,\r\nno empty line above.\r\n")
    choose_send(term, "s")
    send_plain(term, "alice", subject="Refused")
    wait_row(term, "ERROR sending data to the <localhost> SMTP server,", timeout=10)
    term.key("enter")
    back_on_bar(term, timeout=10)
    assert opensmtpd.delivered(1, timeout=1.0) == []
