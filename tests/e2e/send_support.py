"""What the sending tests share: the local mail host with a few users, a stand-in SMTP server
for the ways a server can fail, and the way through the Send menu to the send dialogue."""
import json
import os
import socket
import subprocess
import threading
import time

from terminal import SOURCE_DIR, base_environment, program

MAILHOST = SOURCE_DIR / "tools" / "mailhost" / "mailhost.py"
USERS = ("ann", "alice", "bob", "carol")
PASSWORD = "secret"
# The client's HELO names this computer, cut to 10 characters.
LOCAL_HOST = socket.gethostname()[:10]


class MailHost:
    """tools/mailhost on free loopback ports over a Maildir per user, with its log."""

    def __init__(self, folder, options=()):
        self.folder = folder
        folder.mkdir(parents=True, exist_ok=True)
        (folder / "users").write_text("".join(f"{u}:{PASSWORD}:{u}\n" for u in USERS))
        self.services = folder / "services"
        self.log = folder / "log.jsonl"
        self.process = subprocess.Popen(
            ["/usr/bin/python3", str(MAILHOST), "serve", "--users", str(folder / "users"),
             "--services", str(self.services), "--log", str(self.log), *options],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 60
        while not self.services.exists():
            assert self.process.poll() is None, "the mail host ended"
            assert time.monotonic() < deadline, "the mail host did not start"
            time.sleep(0.02)

    def ports(self):
        ports = {}
        for line in self.services.read_text().splitlines():
            if line and not line.startswith("#"):
                name, port = line.split()
                ports[name] = int(port.split("/")[0])
        return ports

    def records(self, service="smtp", count=1, timeout=5.0):
        """The log records of a service, once there are at least `count` of them."""
        deadline = time.monotonic() + timeout
        while True:
            found = []
            if self.log.exists():
                for line in self.log.read_text().splitlines():
                    record = json.loads(line)
                    if record["service"] == service:
                        found.append(record)
            if len(found) >= count or time.monotonic() > deadline:
                return found
            time.sleep(0.05)

    def received(self, count=1):
        """What the client sent on its last SMTP connection, byte for byte."""
        records = self.records(count=count)
        assert len(records) >= count, "no SMTP connection was logged"
        return records[-1]["received"].encode("latin-1")

    def messages(self, user):
        """The messages delivered to a user, oldest first."""
        box = self.folder / user
        files = []
        for sub in ("new", "cur"):
            if (box / sub).is_dir():
                files += [box / sub / n for n in os.listdir(box / sub)]
        return [f.read_bytes() for f in sorted(files, key=lambda f: f.stat().st_mtime_ns)]

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=10)


class FakeSmtp:
    """A server for what the mail host does not stage: `behaviour` is what it does on each
    connection ('close-after-greeting', 'bad-greeting', 'stall', or 'slow': a server that
    takes everything but waits `delay` seconds before each reply, so that what the client
    shows while it waits can be read). It records what each connection received."""

    def __init__(self, behaviour, delay=0.0):
        self.behaviour = behaviour
        self.delay = delay
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(8)
        self.port = self.listener.getsockname()[1]
        self.received = []
        self.running = True
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        self.listener.settimeout(0.1)
        while self.running:
            try:
                conn, _ = self.listener.accept()
            except (socket.timeout, OSError):
                continue
            threading.Thread(target=self._one, args=(conn,), daemon=True).start()

    def _one(self, conn):
        got = bytearray()
        self.received.append(got)
        with conn:
            conn.settimeout(10)
            behaviour = self.behaviour
            try:
                if behaviour == "close-after-greeting":
                    conn.sendall(b"220 fake ready\r\n")
                    return
                if behaviour == "bad-greeting":
                    conn.sendall(b"554 no service here\r\n")
                    while data := conn.recv(4096):
                        got += data
                        if b"QUIT" in got:
                            conn.sendall(b"221 bye\r\n")
                            return
                if behaviour == "stall":
                    while self.running and (data := conn.recv(4096)):
                        got += data
                if behaviour == "slow":
                    self._slow(conn, got)
            except OSError:
                pass

    def _slow(self, conn, got):
        def reply(text):
            time.sleep(self.delay)
            conn.sendall(text + b"\r\n")

        reply(b"220 slow ready")
        buffer = b""
        in_data = False
        while data := conn.recv(65536):
            got += data
            buffer += data
            while True:
                if in_data:
                    if b"\n.\n" not in buffer:
                        break
                    buffer = buffer.split(b"\n.\n", 1)[1]
                    in_data = False
                    reply(b"250 taken")
                    continue
                if b"\n" not in buffer:
                    break
                line, buffer = buffer.split(b"\n", 1)
                verb = line[:4].upper()
                if verb == b"DATA":
                    in_data = True
                    reply(b"354 go on")
                    buffer = b"\n" + buffer  # the end may follow the text at once
                elif verb == b"QUIT":
                    reply(b"221 bye")
                    return
                else:
                    reply(b"250 ok")

    def stop(self):
        self.running = False
        self.listener.close()


def services_file(path, smtp, pop, vesk):
    path.write_text(f"smtp\t{smtp}/tcp\npop\t{pop}/tcp\nvesk\t{vesk}/tcp\n")
    return path


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def korvel_env(services, **extra):
    return base_environment(KVHOST_SERVICES=str(services), **extra)


def start_korvel(run_in_terminal, cwd, services, **extra):
    term = run_in_terminal([program("korvel")], cwd=cwd, env=korvel_env(services, **extra))
    term.wait_for("ESC", row=24)
    return term


def choose_send(term, letter, password=True):
    """Opens the Send pull-down and takes an entry ('s', 'm', 'b'); answers the password
    question when it comes (it is asked once per run)."""
    term.type("S")
    term.wait_for("Binary Send")
    term.type(letter)
    if password:
        term.wait_for("password:", row=24)
        term.type(PASSWORD + "\r")


def answer(term, text):
    """Replaces what an input field offers by `text` and confirms it: the field writes over
    its text, and a Backspace after one more character ends the text there."""
    term.type(text + " ")
    term.key("backspace")
    term.key("enter")


def wait_row(term, text, row=24, timeout=5.0):
    term.wait_for(text, row=row, timeout=timeout)


def send_plain(term, to, subject="", cc="", file=None):
    """Goes through the prompts of a plain send with the answers given."""
    wait_row(term, "PATH-FILENAME TO SEND:")
    if file is None:
        term.key("enter")
    else:
        answer(term, file)
    wait_row(term, "MAIL TO:")
    answer(term, to)
    wait_row(term, "SUBJECT:")
    answer(term, subject)
    wait_row(term, "CC:")
    answer(term, cc)


def back_on_bar(term, timeout=5.0):
    """The send is over and the main loop shows its bar again."""
    term.wait_until(lambda: "ESC" in term.text(24) and "MAIL TO:" not in term.text(24),
                    timeout=timeout, what="the main bar again")
