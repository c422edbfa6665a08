"""A submission server for tests: Debian's aiosmtpd on loopback, STARTTLS required, AUTH
required after it, with a certificate that openssl makes for the test. It keeps what it
receives and can refuse recipients or drop the connection inside DATA."""
import errno
import os
import socket
import ssl
import subprocess

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

LOGINS = {"ann@example.org": "relay password of ann"}


def make_certificate(folder):
    """(certificate, key) for localhost and 127.0.0.1, made by openssl."""
    cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                    "-out", cert, "-days", "2", "-subj", "/CN=localhost",
                    "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"],
                   check=True, capture_output=True)
    return cert, key


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class _Handler:
    def __init__(self, server):
        self.server = server

    async def handle_RCPT(self, smtp, session, envelope, address, options):
        if address in self.server.refuse:
            return "550 5.1.1 No such user here"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, smtp, session, envelope):
        if self.server.drops_in_data > 0:
            self.server.drops_in_data -= 1
            smtp.transport.close()  # gone before the message is taken
            return "451 never seen"
        self.server.received.append((envelope.mail_from, list(envelope.rcpt_tos),
                                     envelope.original_content,
                                     session.auth_data))
        return "250 Message accepted"


class SubmissionServer:
    def __init__(self, folder, logins=LOGINS, refuse=(), starttls=True):
        self.cert, self.key = make_certificate(folder)
        self.port = free_port()
        self.logins, self.refuse, self.starttls = dict(logins), set(refuse), starttls
        self.received = []   # (mail from, recipients, bytes, login) of each message taken
        self.drops_in_data = 0
        self.controller = None

    def _authenticate(self, server, session, envelope, mechanism, data):
        ok = (isinstance(data, LoginPassword) and
              self.logins.get(data.login.decode()) == data.password.decode())
        return AuthResult(success=ok, handled=False, auth_data=data.login.decode() if ok else None)

    def start(self):
        # The port is found free and then bound by aiosmtpd, and another program may take it
        # in between: the start is tried again on another port when the bind failed. It
        # counts as started only when the greeting carries the server's own tag.
        for attempt in range(5):
            try:
                self._start_on_port()
                return self
            except OSError as e:
                if e.errno != errno.EADDRINUSE or attempt == 4:
                    raise
                self.port = free_port()
        return self

    def _start_on_port(self):
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(self.cert, self.key)
        options = dict(tls_context=context, require_starttls=True) if self.starttls else {}
        tag = f"kvtest-submission-{os.getpid()}-{self.port}"
        controller = Controller(
            _Handler(self), hostname="127.0.0.1", port=self.port, ready_timeout=10,
            auth_required=True, auth_require_tls=self.starttls,
            authenticator=self._authenticate, ident=tag, **options)
        controller.start()  # raises the bind's error
        self.controller = controller
        with socket.create_connection(("127.0.0.1", self.port), timeout=10) as probe:
            greeting = probe.makefile("rb").readline()
        if tag.encode() not in greeting:
            self.stop()
            raise OSError(errno.EADDRINUSE, f"port {self.port} answered {greeting!r}")

    def stop(self):
        if self.controller:
            self.controller.stop()
            self.controller = None

    @property
    def url(self):
        return f"submission://localhost:{self.port}"
