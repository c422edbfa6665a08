"""The way out: mail handed to the user's submission server, logged in as the user.

--relay submission://host[:587] speaks STARTTLS (required: a server that does not offer it
is not sent to), smtps://host[:465] TLS from the start; either with the system's certificate
check (or the --ca-file given). Each user's login and password come from a file only its
owner may read, one line a user: "ann:<login>:<password>".
"""
import os
import smtplib
import socket
import ssl
import stat
import urllib.parse
from email.message import Message
from dataclasses import dataclass

TIMEOUT = 60.0  # seconds for one step of the dialogue with the relay
SCHEMES = {"submission": 587, "smtps": 465}


class RelayError(ValueError):
    """A relay that cannot be used as configured."""


@dataclass(frozen=True)
class Outcome:
    """What the relay said to one recipient: a code of 2xx delivered, 5xx refused for good,
    anything else (4xx, or no answer at all) to be tried again."""
    code: int
    text: str

    @property
    def delivered(self) -> bool:
        return 200 <= self.code < 300

    @property
    def permanent(self) -> bool:
        return 500 <= self.code < 600


def parse_relay(url: str) -> tuple[str, str, int]:
    """(scheme, host, port) of a --relay URL."""
    parts = urllib.parse.urlsplit(url)
    if parts.scheme not in SCHEMES or not parts.hostname or parts.path not in ("", "/") \
            or parts.username or parts.query:
        raise RelayError(f"--relay {url!r}: expected submission://HOST[:PORT] or "
                         "smtps://HOST[:PORT]")
    try:
        port = parts.port or SCHEMES[parts.scheme]
    except ValueError as e:
        raise RelayError(f"--relay {url!r}: {e}") from None
    return parts.scheme, parts.hostname, port


Credentials = dict[str, tuple[str, str]]  # user -> (login, password)


def load_credentials(path: str) -> Credentials:
    """{user: (login, password)} from the credentials file, which must be a plain file that
    no one but its owner can read or write."""
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NOFOLLOW)
    except OSError as e:
        raise RelayError(f"{path}: {e.strerror}") from None
    with os.fdopen(fd, encoding="utf-8") as f:
        mode = os.fstat(f.fileno()).st_mode
        if not stat.S_ISREG(mode) or mode & 0o077:
            raise RelayError(f"{path}: must be a plain file of mode 0600")
        credentials: Credentials = {}
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            user, sep1, rest = line.partition(":")
            login, sep2, password = rest.partition(":")
            if not (sep1 and sep2 and user and login and password) or user in credentials:
                raise RelayError(f"{path}, line {number}: expected user:login:password once "
                                 "for each user")
            credentials[user] = (login, password)
    return credentials


class Relay:
    def __init__(self, url: str, credentials: Credentials, ca_file: str | None = None,
                 timeout: float = TIMEOUT) -> None:
        self.scheme, self.host, self.port = parse_relay(url)
        self.credentials = credentials
        self.context = ssl.create_default_context(cafile=ca_file)
        self.timeout = timeout

    def login_of(self, user: str) -> tuple[str, str] | None:
        return self.credentials.get(user)

    def send(self, user: str, message: Message, sender: str,
             recipients: list[str]) -> dict[str, Outcome]:
        """{recipient: Outcome} for one attempt to hand `message` (an email Message) over as
        `user`, from the envelope address `sender` to `recipients`."""
        login = self.credentials.get(user)
        if login is None:
            return _all(recipients, 550, f"no relay login is set up for {user}")
        try:
            with self._connect() as smtp:
                smtp.login(*login)
                refused = smtp.send_message(message, sender, list(recipients))
        except smtplib.SMTPRecipientsRefused as e:
            return {r: Outcome(*_coded(e.recipients.get(r))) for r in recipients}
        except smtplib.SMTPAuthenticationError as e:
            return _all(recipients, e.smtp_code,
                        "the relay refused the login: " + _said(e.smtp_error))
        except (smtplib.SMTPSenderRefused, smtplib.SMTPDataError,
                smtplib.SMTPResponseException) as e:
            return _all(recipients, e.smtp_code, _said(e.smtp_error))
        except (smtplib.SMTPException, OSError, ssl.SSLError, socket.timeout) as e:
            return _all(recipients, 0, f"the relay could not be reached: {e}")
        return {r: Outcome(*_coded(refused.get(r))) if r in refused else Outcome(250, "sent")
                for r in recipients}

    def _connect(self) -> smtplib.SMTP:
        if self.scheme == "smtps":
            return smtplib.SMTP_SSL(self.host, self.port, timeout=self.timeout,
                                    context=self.context)
        smtp = smtplib.SMTP(self.host, self.port, timeout=self.timeout)
        try:
            smtp.ehlo()
            if not smtp.has_extn("starttls"):
                raise smtplib.SMTPNotSupportedError("the relay offers no STARTTLS")
            smtp.starttls(context=self.context)
            smtp.ehlo()
        except BaseException:
            smtp.close()
            raise
        return smtp


def _all(recipients: list[str], code: int, text: str) -> dict[str, Outcome]:
    return {r: Outcome(code, text) for r in recipients}


def _coded(reply: tuple[int, bytes | str] | None) -> tuple[int, str]:
    if not reply:
        return 0, "no reply"
    code, text = reply
    return code, _said(text)


def _said(text: bytes | str) -> str:
    if isinstance(text, bytes):
        text = text.decode("utf-8", "replace")
    return " ".join(str(text).split())[:200]
