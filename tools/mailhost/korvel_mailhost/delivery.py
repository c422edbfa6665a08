"""How a message delivered over SMTP is stored."""
import email.utils
import itertools
import mailbox
import os
import re
import socket
import time

from .users import User

HEADER_LINE = re.compile(rb"^[!-9;-~]+:")
# Written a piece at a time: one write of many MiB took ten times as long here (20 MB:
# 60-80 ms against 5 ms in pieces of 256 KiB to 512 KiB, on ext4).
WRITE_PIECE = 256 * 1024


def delivered_form(data: bytes, sender: str, recipients: list[str], helo: str | None,
                   peer: str) -> bytes:
    """The message as stored: trace headers in front, From/To/Date when the text has none,
    and a blank line closing the header block when the text runs straight on. Only the
    header block is looked at a line at a time; the rest is taken as it is."""
    names = set()
    at = 0  # where the line being looked at begins
    while at <= len(data):
        end = data.find(b"\n", at)
        line = data[at:] if end < 0 else data[at:end]
        if not (HEADER_LINE.match(line) or (at > 0 and line[:1] in (b" ", b"\t"))):
            break
        if b":" in line:
            names.add(line.split(b":", 1)[0].strip().lower())
        at = len(data) + 1 if end < 0 else end + 1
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
    front.append(b"")
    if at > len(data):
        # Nothing but header lines, the last without its LF: the blank line follows it.
        return b"\n".join(front) + data + b"\n"
    if data[at:at + 1] not in (b"\n", b""):
        # The body runs straight on from the headers (or there are none): a blank line
        # goes between.
        return b"\n".join(front) + data[:at] + b"\n" + data[at:]
    return b"\n".join(front) + data


_count = itertools.count()


def unique_name() -> str:
    """A Maildir file name no other delivery takes: time, microseconds, process, a count of
    this process's deliveries, the host's name (with '/' and ':' written as octal escapes)."""
    now = time.time()
    host = socket.gethostname().replace("/", r"\057").replace(":", r"\072")
    return "%d.M%dP%dQ%d.%s" % (int(now), int(now % 1 * 1e6), os.getpid(), next(_count), host)


def deliver(user: User, message: bytes) -> str:
    """Puts the message into the user's Maildir, on disk for good before it returns: the
    sender is told 250 after it. Written in tmp, synced, then linked into new, whose entry
    is synced in turn."""
    mailbox.Maildir(user.maildir, factory=None, create=True)  # the folders, if not yet there
    key = unique_name()
    tmp = os.path.join(user.maildir, "tmp", key)
    new = os.path.join(user.maildir, "new")
    fd = os.open(tmp, os.O_CREAT | os.O_EXCL | os.O_WRONLY, 0o666)
    try:
        view, done = memoryview(message), 0
        while done < len(view):
            done += os.write(fd, view[done:done + WRITE_PIECE])
        os.fsync(fd)
    except BaseException:
        os.close(fd)
        os.remove(tmp)
        raise
    os.close(fd)
    try:
        try:
            os.link(tmp, os.path.join(new, key))
        except PermissionError:  # a file system without hard links
            os.rename(tmp, os.path.join(new, key))
        else:
            os.remove(tmp)
    except OSError:
        if os.path.exists(tmp):
            os.remove(tmp)
        raise
    fd = os.open(new, os.O_RDONLY | os.O_DIRECTORY)
    try:
        os.fsync(fd)
    finally:
        os.close(fd)
    return key
