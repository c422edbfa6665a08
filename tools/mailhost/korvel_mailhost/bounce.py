"""The message that tells a user their mail did not get through, in the form the client
reads as it is (code page 437 text, no MIME): who it was for, why, and which message."""
import email.parser
import email.policy
import email.utils

from .code_page import dos_bytes
from .text_layout import wrapped

POSTMASTER = "MAILER-DAEMON"


def bounce_message(original: bytes, recipient: str, reason: str, user_address: str,
                   host_name: str, date: str | None = None) -> bytes:
    """The bounce (bytes, LF line ends) of the queued message `original` to `recipient`."""
    head = email.parser.BytesParser(policy=email.policy.default).parsebytes(
        original, headersonly=True)

    def shown(name: str) -> str:
        try:
            return " ".join(str(head.get(name) or "").split())[:200]
        except Exception:  # a header the parser cannot take is left out
            return ""

    subject = shown("subject")
    lines = [f"From: {POSTMASTER}@{host_name} (Mail host)",
             f"To: {user_address}",
             f"Date: {date or email.utils.formatdate(localtime=True)}",
             f"Subject: Undelivered: {subject}"[:78],
             "",
             f"Your message to {recipient} could not be delivered.",
             "",
             reason,
             "",
             "The message was:"]
    for name in ("Subject", "Date", "To", "Message-ID"):
        value = shown(name)
        if value:
            lines.append(f"  {name}: {value}")
    return dos_bytes(wrapped("\n".join(lines)) + "\n")
