"""Dovecot from Debian, started by a test in the foreground on loopback with its own base
and state folders, users in a passwd-file, Maildirs of its own and a certificate made by
openssl for the test; never the system's service."""
import imaplib
import os
import pwd
import shutil
import signal
import socket
import ssl
import subprocess
import tempfile
import time

DOVECOT = "/usr/sbin/dovecot"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def make_certificate(folder):
    """A certificate for 127.0.0.1 and localhost; the file doubles as the CA file."""
    key, cert = os.path.join(folder, "key.pem"), os.path.join(folder, "cert.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                    "-out", cert, "-days", "2", "-subj", "/CN=localhost", "-addext",
                    "subjectAltName=DNS:localhost,IP:127.0.0.1"], check=True,
                   capture_output=True)
    return key, cert


class PortTaken(RuntimeError):
    """Another program bound one of the server's ports before it could."""


class Dovecot:
    def __init__(self, users, ssl_on=True):
        """`users`: name -> IMAP password. The server's folder is one of its own under /tmp:
        Dovecot's own users, which its processes run as, cannot enter the test's."""
        self.folder = folder = tempfile.mkdtemp(prefix="kvdovecot")
        os.chmod(folder, 0o755)
        self.passwords = users
        for sub in ("base", "state", "mail"):
            os.makedirs(os.path.join(folder, sub), exist_ok=True)
        self.key, self.cert = make_certificate(folder)
        # Dovecot runs no mail or login process as root: under root the mail belongs to
        # nobody and the logins to Dovecot's own users; otherwise all is the test's user.
        if os.getuid() == 0:
            uid = gid = pwd.getpwnam("nobody").pw_uid
            self.internal_user, self.login_user = "dovecot", "dovenull"
        else:
            uid, gid = os.getuid(), os.getgid()
            self.internal_user = self.login_user = pwd.getpwuid(uid).pw_name
        with open(os.path.join(folder, "passwd"), "w") as f:
            for name, password in users.items():
                home = os.path.join(folder, "mail", name)
                os.makedirs(home, exist_ok=True)
                os.chown(home, uid, gid)
                f.write(f"{name}:{{PLAIN}}{password}:{uid}:{gid}::{home}\n")
        self.ssl_on = ssl_on
        # The ports are found free and then bound by Dovecot, and another program may take
        # one in between: the start is tried again on other ports when a bind failed.
        for attempt in range(5):
            self.imap_port, self.imaps_port = free_port(), free_port()
            self._configure()
            self.process = None
            try:
                self.start()
                return
            except PortTaken:
                if attempt == 4:
                    raise

    def _configure(self):
        folder, ssl_on = self.folder, self.ssl_on
        self.tag = f"kvtest-{os.getpid()}-{self.imap_port}"
        self.config = os.path.join(folder, "dovecot.conf")
        imaps = (f"  inet_listener imaps {{\n    port = {self.imaps_port}\n    ssl = yes\n  }}\n"
                 if ssl_on else "")
        with open(self.config, "w") as f:
            f.write(f"""base_dir = {folder}/base
state_dir = {folder}/state
instance_name = {self.tag}
login_greeting = {self.tag} ready.
protocols = imap
listen = 127.0.0.1
default_internal_user = {self.internal_user}
default_login_user = {self.login_user}
first_valid_uid = 0
log_path = {folder}/log
mail_location = maildir:~/Maildir
# (mail of a test needs no flush to disk: appends go many times faster)
mail_fsync = never
ssl = {"yes" if ssl_on else "no"}
{f"ssl_cert = <{self.cert}" if ssl_on else ""}
{f"ssl_key = <{self.key}" if ssl_on else ""}
disable_plaintext_auth = no
auth_mechanisms = plain
passdb {{
  driver = passwd-file
  args = {folder}/passwd
}}
userdb {{
  driver = passwd-file
  args = {folder}/passwd
}}
service imap-login {{
  chroot =
  inet_listener imap {{
    port = {self.imap_port}
  }}
{imaps}}}
service anvil {{
  chroot =
}}
""")

    def start(self):
        """Starts the server and waits until it greets on its own ports (the greeting
        carries the instance's tag: another program on a port does not pass for it).
        Raises PortTaken when one of its ports was taken."""
        # A server already running is stopped first: a second master would find the ports
        # taken and leave the first one running after the test.
        self.stop()
        for name in os.listdir(os.path.join(self.folder, "base")):
            path = os.path.join(self.folder, "base", name)
            if os.path.isfile(path):
                os.remove(path)
        marks = len(self._text("log")), len(self._text("stderr"))
        # What the master says before its log is set up (a port it cannot bind, among
        # others) goes to its standard error: kept beside the log, read with it.
        with open(os.path.join(self.folder, "stderr"), "ab") as stderr:
            self.process = subprocess.Popen([DOVECOT, "-F", "-c", self.config],
                                            stdout=subprocess.DEVNULL, stderr=stderr,
                                            start_new_session=True)
        deadline = time.time() + 60
        while True:
            if self._greets():
                return
            if self.process.poll() is not None or time.time() > deadline:
                self.stop()
                log = self._text("log")[marks[0]:] + self._text("stderr")[marks[1]:]
                if "Address already in use" in log:
                    raise PortTaken(log)
                raise RuntimeError("dovecot did not start: " + log)
            time.sleep(0.05)

    def _greets(self):
        try:
            with socket.create_connection(("127.0.0.1", self.imap_port), timeout=5) as s:
                return self.tag.encode() in s.recv(1024)
        except OSError:
            return False

    def _text(self, name):
        try:
            with open(os.path.join(self.folder, name), errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def log(self):
        """Dovecot's log, then what its master wrote to its standard error."""
        return self._text("log") + self._text("stderr")

    def url(self, user, scheme="imaps"):
        port = self.imaps_port if scheme == "imaps" else self.imap_port
        return f"{scheme}://127.0.0.1:{port}/{user}"

    def client(self, user):
        """Another mail program on the same account."""
        context = ssl.create_default_context(cafile=self.cert)
        c = imaplib.IMAP4_SSL("127.0.0.1", self.imaps_port, ssl_context=context, timeout=10)
        c.login(user, self.passwords[user])
        c.select("INBOX")
        return c

    def deliver(self, user, text, when=None):
        c = self.client(user)
        c.append("INBOX", None, imaplib.Time2Internaldate(when or time.time()), text)
        c.logout()

    def deliver_many(self, user, texts):
        c = self.client(user)
        for text in texts:
            c.append("INBOX", None, None, text)
        c.logout()

    def messages(self, user):
        """(UID, flags, the whole text) of each message in the INBOX."""
        c = self.client(user)
        _, data = c.uid("FETCH", "1:*", "(UID FLAGS BODY.PEEK[])")
        c.logout()
        found = []
        for item in data:
            if isinstance(item, tuple):
                meta = item[0].decode()
                uid = int(meta.split("UID ")[1].split()[0].rstrip(")"))
                flags = meta.split("FLAGS (")[1].split(")")[0].split()
                found.append((uid, flags, item[1]))
        return found

    def stop(self):
        """Stops the server at once, with the processes of its sessions (which outlive
        their master for a while)."""
        if self.process and self.process.returncode is None:
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.process.wait()

    def remove(self):
        self.stop()
        shutil.rmtree(self.folder, ignore_errors=True)


def available():
    return os.path.exists(DOVECOT) and shutil.which("openssl") is not None
