"""A mail host started for one test, on free loopback ports with its own Maildirs."""
import json
import os
import resource
import signal
import socket
import subprocess
import time

import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
MAILHOST = os.path.join(HERE, "..", "..", "tools", "mailhost", "mailhost.py")
# The package itself, for the tests of its pure functions in this process, and the test
# helpers shared with the end-to-end tests (a Dovecot of the test's own).
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "mailhost"))
SUPPORT = os.path.join(HERE, "..", "support")
sys.path.insert(0, SUPPORT)
PYTHON = "/usr/bin/python3"


class MailHost:
    def __init__(self, folder, *options, descriptors=None):
        """`descriptors`: the host's limit of open files, when not the test's own."""
        self.folder = folder
        self.users = os.path.join(folder, "users")
        self.services = os.path.join(folder, "services")
        self.log = os.path.join(folder, "log.jsonl")
        if not os.path.exists(self.users):
            with open(self.users, "w") as f:
                f.write("# demo users\nann:secret:Maildir\nbob:hunter2\n")
        if os.path.exists(self.services):
            os.remove(self.services)
        self.process = subprocess.Popen(
            [PYTHON, MAILHOST, "serve", "--users", self.users, "--services", self.services,
             "--log", self.log, *options], stderr=subprocess.PIPE,
            preexec_fn=(lambda: resource.setrlimit(resource.RLIMIT_NOFILE,
                                                   (descriptors, descriptors)))
            if descriptors else None)
        deadline = time.time() + 60
        while not os.path.exists(self.services):
            if self.process.poll() is not None or time.time() > deadline:
                raise RuntimeError(self.process.stderr.read().decode())
            time.sleep(0.02)
        self.ports = {}
        with open(self.services) as f:
            for line in f:
                if line.strip() and not line.startswith("#"):
                    name, port = line.split()[:2]
                    self.ports[name] = int(port.split("/")[0])

    def maildir(self, user="ann"):
        return os.path.join(self.folder, "Maildir" if user == "ann" else user)

    def connect(self, service, timeout=10.0, source="127.0.0.1"):
        """A connection from `source`, another loopback address standing for another
        client."""
        sock = socket.create_connection(("127.0.0.1", self.ports[service]), timeout=timeout,
                                        source_address=(source, 0))
        return Peer(sock)

    def records(self, count, timeout=10.0):
        """The first `count` log records, waiting for connections to be written out."""
        deadline = time.time() + timeout
        while True:
            lines = []
            if os.path.exists(self.log):
                # One read: a record still being written is cut off at the end and is not
                # one yet (reading line by line would take its rest for a line of its own).
                with open(self.log, encoding="utf-8") as f:
                    lines = [json.loads(line) for line in f.read().split("\n")[:-1]]
            if len(lines) >= count or time.time() > deadline:
                return lines
            time.sleep(0.02)

    def peak_memory(self):
        """The most memory the host process has held so far, in bytes."""
        with open(f"/proc/{self.process.pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) * 1024
        raise RuntimeError("no VmHWM")

    def _processes(self):
        """The host and the processes it started (its summary process)."""
        found, queue = [], [self.process.pid]
        while queue:
            pid = queue.pop()
            found.append(pid)
            for task in os.listdir(f"/proc/{pid}/task"):
                with open(f"/proc/{pid}/task/{task}/children") as f:
                    queue += [int(child) for child in f.read().split()]
        return found

    def cpu_seconds(self):
        """Processor time used so far by the host and its processes: unlike the time on the
        clock, it does not grow when other work on the machine delays the host."""
        total = 0
        for pid in self._processes():
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])  # utime, stime
        return total / os.sysconf("SC_CLK_TCK")

    def bytes_read(self):
        """Bytes read so far by the host and its processes, from files and sockets."""
        total = 0
        for pid in self._processes():
            with open(f"/proc/{pid}/io") as f:
                total += int(next(line for line in f if line.startswith("rchar:")).split()[1])
        return total

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            self.process.wait(timeout=10)
        self.process.stderr.close()


class Peer:
    """The client end of one connection: one read is one reply, as the client takes it."""

    def __init__(self, sock):
        self.sock = sock

    def send(self, data):
        self.sock.sendall(data)

    def read(self, size=1024):
        return self.sock.recv(size)

    def exactly(self, count):
        data = b""
        while len(data) < count:
            chunk = self.sock.recv(count - len(data))
            if not chunk:
                break
            data += chunk
        return data

    def ask(self, line, size=1024):
        self.send(line)
        return self.read(size)

    def login(self, user="ann", password="secret"):
        assert self.read().startswith(b"+")
        return self.ask(f"HELO {user} {password} \n".encode())

    def close(self):
        self.sock.close()


@pytest.fixture
def start_host(tmp_path):
    hosts = []

    def start(*options, seed=False, descriptors=None):
        if seed:
            subprocess.run([PYTHON, MAILHOST, "seed", str(tmp_path / "Maildir")], check=True,
                           stdout=subprocess.DEVNULL)
        host = MailHost(str(tmp_path), *options, descriptors=descriptors)
        hosts.append(host)
        return host

    yield start
    for host in hosts:
        host.stop()


def smtp(host, lines):
    """The replies of an SMTP dialogue: the greeting, then one a line."""
    peer = host.connect("smtp")
    replies = [peer.read()]
    for line in lines:
        replies.append(peer.ask(line))
    peer.close()
    return replies
