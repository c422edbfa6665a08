"""How a message delivered over SMTP is stored."""
import email.utils
import re
import mailbox
import os
import socket

from .users import User

HEADER_LINE = re.compile(rb"^[!-9;-~]+:")


def delivered_form(data: bytes, sender: str, recipients: list[str], helo: str | None,
                   peer: str) -> bytes:
    """The message as stored: trace headers in front, From/To/Date when the text has none,
    and a blank line closing the header block when the text runs straight on."""
    lines = data.split(b"\n")
    block = 0
    while block < len(lines) and (HEADER_LINE.match(lines[block]) or
                                  (block > 0 and lines[block][:1] in (b" ", b"\t"))):
        block += 1
    names = {ln.split(b":", 1)[0].strip().lower() for ln in lines[:block] if b":" in ln}
    now = email.utils.formatdate(localtime=True)
    host = socket.gethostname()
    front = [b"Return-Path: <" + sender.encode("latin-1", "replace") + b">",
             f"Received: from {helo or 'unknown'} ([{peer}]) by {host} with SMTP; {now}"
             .encode("latin-1", "replace")]
    if b"from" not in names:
        front.append(b"From: " + sender.encode("latin-1", "replace"))
    if b"to" not in names:
        front.append(b"To: " + ", ".join(recipients).encode("latin-1", "replace"))
    if b"date" not in names:
        front.append(b"Date: " + now.encode())
    rest = lines[:block]
    tail = lines[block:]
    if tail and tail[0] != b"":
        tail = [b""] + tail
    elif not tail:
        tail = [b""]
    return b"\n".join(front + rest + tail)


def deliver(user: User, message: bytes) -> str:
    """Puts the message into the user's Maildir, on disk for good before it returns: the
    sender is told 250 after it."""
    box = mailbox.Maildir(user.maildir, factory=None, create=True)
    key = box.add(message)
    new = os.path.join(user.maildir, "new")
    for path, flags in ((os.path.join(new, key), os.O_RDONLY),
                        (new, os.O_RDONLY | os.O_DIRECTORY)):
        fd = os.open(path, flags)
        try:
            os.fsync(fd)
        finally:
            os.close(fd)
    return key

