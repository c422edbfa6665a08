#!/usr/bin/python3
"""The local mail host: SMTP, POP2 and vesk over Maildirs, on loopback.

    mailhost.py serve --users FILE --services FILE [--log FILE] [--log-limit BYTES]
                      [--crlf] [--misbehave MODE] [--host 127.0.0.1] [--no-smtp]
                      [--smtp-port N] [--pop-port N] [--vesk-port N]
                      [--idle-timeout SECONDS] [--max-per-address N] [--login-failures N]
    mailhost.py seed MAILDIR [--user NAME]

serve listens on free ports (or the ones given), then writes the services file naming them
(smtp, pop, vesk), for KVHOST_SERVICES. It ends on SIGTERM or SIGINT and reads the users file
again on SIGHUP. With --no-smtp it serves only POP2 and vesk: a mail server of the site's own
takes the mail and delivers it into the Maildirs, and the services file names that server's
port (--smtp-port, default 25) for smtp.

A connection is closed when a command line (or a line of message text) has not come whole
within the idle time-out, or when the client stops reading for as long; one client address
holds at most --max-per-address connections at a time, and a further one is refused with a
reply saying so. A failed login closes its connection; after --login-failures failed logins
from one address without a good one, every login from that address waits its turn, the
turns 0.25 s apart and doubling up to 8 s, until five minutes pass without a failure.

The users file holds one user a line, "name:password[:maildir]"; a relative maildir is taken
from the users file's folder, and without one the user's Maildir is the folder "name" there.
Lines starting with '#' are comments. A user name of more than 10 characters, a password of
more than 8 or one holding a blank is warned about at start: korvel cannot log in with it.

SMTP accepts lines ended by LF alone as well as CR LF, data ended by a line holding only '.',
undoes the dot-transparency and delivers into the Maildir of every accepted local recipient.
POP2 numbers the messages oldest first; vesk lists their summaries newest first. A session
numbers the mailbox once, at its login, and keeps those numbers whatever other sessions do:
a message marked opened elsewhere is still found by its number. An entry of new/ or cur/
that is no message the host can read (a directory, a pipe, a file it may not open) gets no
number and is logged once.

The log (JSON lines, one record a connection) holds the exact bytes each side sent, as
Latin-1 text; the password of a login is replaced by "<redacted>" and never written anywhere.
With --log-limit, a log that has grown past the limit is moved to FILE.1 (the one before it
is dropped) and a new one begun, so the two together stay near twice the limit.

MODE makes the mailbox services (and SMTP where it applies) misbehave for tests:
    refuse             the services file names ports on which nothing listens
    stall              connections are accepted, nothing is ever sent
    close              connections are closed right after they are accepted
    bad-greeting       the greeting is not a positive one
    stall-login        the greeting comes, the login is never answered
    no-count           a login is answered by '#' without a number
    overlong           every reply is padded to 2,000 characters
    close-mid-message  RETR sends half of the message, then closes
"""


import argparse
import asyncio
import binascii
import collections
import datetime
import email.header
import email.utils
import errno
import hmac
import json
import mailbox
import os
import re
import signal
import socket
import stat
import sys
import time
import traceback

MODES = ("refuse", "stall", "close", "bad-greeting", "stall-login", "no-count", "overlong",
         "close-mid-message")
LINE_LIMIT = 4096              # longest command line taken
DATA_LINE_LIMIT = 1024 * 1024  # longest line of message text taken
DATA_LIMIT = 50 * 1024 * 1024  # largest message taken
LOG_LIMIT = DATA_LIMIT + 65536  # bytes of one direction kept for the log of a connection
HEAD_LIMIT = 65536             # bytes of a message read for its summary
SUMMARY_WIDTH = 76
LOCAL_DOMAINS = {"", "localhost", "localhost.localdomain", "127.0.0.1", "[127.0.0.1]"}
IDLE_TIMEOUT = 300.0           # seconds
MAX_PER_ADDRESS = 50
LOGIN_FAILURES = 30            # failed logins from one address before the slow-down
FAILURE_MEMORY = 300.0         # seconds without a failure after which an address starts afresh
FIRST_DELAY, LAST_DELAY = 0.25, 8.0
SMTP_PORT = 25                 # where a site's own mail server listens


# ---------------------------------------------------------------- users and Maildirs

PASSWORD_FIELD = 8   # characters the client's password field takes
USER_ID_FIELD = 10   # characters of the client's USER ID field


class User:
    def __init__(self, name, password, maildir, where=""):
        self.name, self.password, self.maildir = name, password, maildir
        self.where = where  # "file:line", for the warnings


def load_users(path):
    """Reads the users file; a malformed line is an error, not silently passed over."""
    users = {}
    base = os.path.dirname(os.path.abspath(path))
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.rstrip("\r\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            parts = line.split(":", 2)
            if len(parts) < 2 or not parts[0] or any(c.isspace() for c in parts[0]):
                raise ValueError(f"{path}:{number}: expected name:password[:maildir]")
            folder = parts[2] if len(parts) == 3 and parts[2] else parts[0]
            users[parts[0]] = User(parts[0], parts[1], os.path.join(base, folder),
                                   f"{path}:{number}")
    return users


def user_warnings(users):
    """What keeps a user of the users file from logging in with korvel, one text each."""
    found = []
    for user in users.values():
        if len(user.name) > USER_ID_FIELD:
            found.append(f"{user.where}: the user name {user.name} is longer than the "
                         f"{USER_ID_FIELD} characters korvel's USER ID field takes")
        if any(c.isspace() for c in user.password):
            found.append(f"{user.where}: the password of {user.name} holds a blank, which "
                         "splits korvel's login line: it cannot log in")
        elif len(user.password) > PASSWORD_FIELD:
            found.append(f"{user.where}: the password of {user.name} is longer than the "
                         f"{PASSWORD_FIELD} characters korvel's password field takes")
    return found


def open_message(path):
    """The message file opened for reading. Anything but a regular file is refused before a
    byte is read (a pipe would block, a directory has no text); O_NONBLOCK keeps the open of
    a pipe itself from waiting for a writer."""
    fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC)
    try:
        if not stat.S_ISREG(os.fstat(fd).st_mode):
            raise OSError(errno.EINVAL, "not a regular file", path)
        return os.fdopen(fd, "rb")
    except BaseException:
        os.close(fd)
        raise


def key_of(name):
    return name.split(":")[0]


def scan_maildir(path):
    """The messages of a Maildir, oldest delivery first, as (key, file path) pairs, and the
    entries that are no readable message, as (name under the Maildir, reason) pairs."""
    found, bad = [], []
    for sub in ("new", "cur"):
        folder = os.path.join(path, sub)
        try:
            entries = list(os.scandir(folder))
        except (FileNotFoundError, NotADirectoryError):
            continue
        for entry in entries:
            if entry.name.startswith("."):
                continue
            name = f"{sub}/{entry.name}"
            try:
                info = entry.stat()
            except FileNotFoundError:
                if entry.is_symlink():
                    bad.append((name, "a link to nothing"))
                continue  # else taken away by another session meanwhile
            except OSError as e:
                bad.append((name, e.strerror or str(e)))
                continue
            if not stat.S_ISREG(info.st_mode):
                bad.append((name, "not a regular file"))
            elif not os.access(entry.path, os.R_OK):
                bad.append((name, os.strerror(errno.EACCES)))
            else:
                found.append((info.st_mtime_ns, key_of(entry.name), entry.path))
    found.sort()
    return [(key, full) for _, key, full in found], bad


def maildir_entries(path):
    """The messages of a Maildir, oldest delivery first: (key, file path) pairs."""
    return scan_maildir(path)[0]


def flags_of(path):
    name = os.path.basename(path)
    return name.split(":2,", 1)[1] if ":2," in name else ""


def mark_seen(maildir, path):
    """Moves a message to cur/ with the S (seen) flag; returns the new path."""
    flags = "".join(sorted(set(flags_of(path)) | {"S"}))
    key = key_of(os.path.basename(path))
    target = os.path.join(maildir, "cur", f"{key}:2,{flags}")
    if target != path:
        os.rename(path, target)
    return target


def read_message(path):
    with open_message(path) as f:
        return f.read()


def read_head(f):
    """The header block of a message up to and with the blank line that ends it, at most
    HEAD_LIMIT bytes: a summary needs nothing of the body, which may be very long."""
    data = b""
    while len(data) < HEAD_LIMIT:
        chunk = f.read(8192)
        if not chunk:
            break
        searched = max(0, len(data) - 2)
        data += chunk
        if data.startswith((b"\n", b"\r\n")):
            return b""
        end = HEAD_END.search(data, searched)
        if end:
            return data[:end.end()]
    return data[:HEAD_LIMIT]


HEAD_END = re.compile(rb"\n\r?\n")


class Mailbox:
    """The messages of one session, numbered once at its login. A message is found by its
    key when its file has moved since (another session marked it opened), so its number
    stays its own for the whole session. The methods touch files and run in worker threads,
    one call of a session at a time (a listing's reads may run beside a mark: they only
    ever read the table)."""

    def __init__(self, maildir, entries):
        self.maildir = maildir
        self.entries = [list(e) for e in entries]
        self.deleted = set()
        self.gone = set()
        self.seen_folders = None
        self.where = {}

    def __len__(self):
        return len(self.entries)

    def listed(self, n):
        return 1 <= n <= len(self.entries) and n not in self.deleted and n not in self.gone

    def _relocate(self, n):
        """Looks for the files of the session's messages again; False when message n is
        no longer in the Maildir."""
        folders = []
        for sub in ("new", "cur"):
            folder = os.path.join(self.maildir, sub)
            try:
                folders.append(os.stat(folder).st_mtime_ns)
            except OSError:
                folders.append(None)
        # A folder whose time has not changed since the last look holds the same names; one
        # changed in the last two seconds may change again within the clock's resolution.
        recent = time.time_ns() - 2_000_000_000
        if folders != self.seen_folders or any(t is None or t > recent for t in folders):
            where = {}
            for sub in ("new", "cur"):
                folder = os.path.join(self.maildir, sub)
                try:
                    names = os.listdir(folder)
                except OSError:
                    continue
                for name in names:
                    if not name.startswith("."):
                        where[key_of(name)] = os.path.join(folder, name)
            for entry in self.entries:
                if entry[0] in where:
                    entry[1] = where[entry[0]]
            self.seen_folders = folders
            self.where = where
        if self.entries[n - 1][0] not in self.where:
            self.gone.add(n)
            return False
        self.entries[n - 1][1] = self.where[self.entries[n - 1][0]]
        return True

    def attempt(self, n, action):
        """action(path) on the file of message n, looked for again when it has moved; None
        when the message is gone."""
        for _ in range(3):
            if not self.listed(n):
                return None
            try:
                return action(self.entries[n - 1][1])
            except FileNotFoundError:
                if not self._relocate(n):
                    return None
        return None

    def text(self, n):
        return self.attempt(n, read_message)

    def summary(self, n, report):
        """The listing line of message n, looked for again when its file has moved."""
        def make(path):
            found = summaries_of([(n, path)])[0][1]
            if found is None:
                raise FileNotFoundError(path)
            return found
        found = self.attempt(n, make)
        if isinstance(found, str):
            report(os.path.relpath(self.entries[n - 1][1], self.maildir), found)
            return blank_line(n)
        return found if found is not None else blank_line(n, "(no longer here)")

    def summaries(self, numbers, report):
        return [self.summary(n, report) for n in numbers]

    def delete(self, n):
        """True when message n was deleted now."""
        def remove(path):
            os.remove(path)
            return True
        try:
            done = self.attempt(n, remove)
        except OSError:
            return False
        if done:
            self.deleted.add(n)
        return bool(done)

    def mark(self, n):
        """True when message n is now marked opened."""
        def move(path):
            self.entries[n - 1][1] = mark_seen(self.maildir, path)
            return True
        try:
            return bool(self.attempt(n, move))
        except OSError:
            return False


# ---------------------------------------------------------------- summary lines

ESCAPED_BYTE = re.compile("[\udc80-\udcff]")
MONTHS = ("Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec")


def header_text(value):
    """A header decoded from its encoded words, as one line of plain text. Raw 8-bit text in
    a header (which the parser keeps as escaped bytes) is read as UTF-8, else as Latin-1."""
    if value is None:
        return ""
    text = str(value)
    if not text.isascii() and ESCAPED_BYTE.search(text):
        raw = text.encode("utf-8", "surrogateescape")
        try:
            text = raw.decode("utf-8")
        except UnicodeDecodeError:
            text = raw.decode("latin-1")
    if "=?" in text:
        try:
            text = str(email.header.make_header(email.header.decode_header(text)))
        except Exception:
            # Encoded words beside raw 8-bit text: each piece on its own.
            try:
                text = "".join(part if isinstance(part, str) else
                               part.decode(charset or "raw-unicode-escape", "replace")
                               for part, charset in email.header.decode_header(text))
            except Exception:
                pass
    return " ".join(text.split())


def fit(text, width):
    """Text as CP437 bytes of exactly `width`: control characters become blanks."""
    if text.isascii() and text.isprintable():
        data = text.encode("ascii")[:width]
    else:
        clean = "".join(c if c.isprintable() else " " for c in text)
        data = clean.encode("cp437", errors="replace")[:width]
    return data.ljust(width, b" ")


HEADER_START = re.compile(r"From |[\041-\071\073-\176]*:|[\t ]")
LINE_BREAK = re.compile(r"(?<=\n)|(?<=\r)(?!\n)")
SIMPLE_ADDRESS = re.compile(r"((?:\w+ )*\w+)? ?<([\w.@+-]+)>|([\w.@+-]+)", re.ASCII)


def head_headers(head):
    """The raw value of the first header of each name in a header block, names in lower
    case, read the way the standard parser reads a block (and gives its raw view): the block
    ends at the first line that starts no header, an mbox "From " line first is passed over,
    folded lines are joined as they are."""
    block = []
    for line in LINE_BREAK.split(head.decode("ascii", "surrogateescape")):
        if not line:
            continue
        if not HEADER_START.match(line):
            break
        block.append(line)
    headers = {}
    name, value = None, []
    for number, line in enumerate(block):
        if line[0] in " \t":
            if name is not None:
                value.append(line)
            continue
        if name is not None:
            joined = value[0].split(":", 1)[1].lstrip(" \t") + "".join(value[1:])
            headers.setdefault(name.lower(), joined.rstrip("\r\n"))
            name = None
        if line.startswith("From "):
            if 0 < number == len(block) - 1:
                break  # the first line of the body
            continue
        at = line.find(":")
        if at > 0:
            name, value = line[:at], [line]
    if name is not None:
        joined = value[0].split(":", 1)[1].lstrip(" \t") + "".join(value[1:])
        headers.setdefault(name.lower(), joined.rstrip("\r\n"))
    return headers


def sender_of(text):
    match = SIMPLE_ADDRESS.fullmatch(text)
    if match:
        return match.group(1) or match.group(2) or match.group(3)
    name, address = email.utils.parseaddr(text)
    return name or address


def summary_line(number, data, delivered, opened):
    """One listing line of 76 bytes; byte k shows at screen column k - 4 of the list, so the
    sender starts under FROM (byte 15), the date under DATE (31), the subject under SUBJECT
    (45); byte 67 is the client's tag mark and bytes 68-75 the status under STATUS. `data` is
    the message or its header block."""
    headers = head_headers(data)
    sender = (sender_of(header_text(headers.get("from"))) or
              header_text(headers.get("return-path")).strip("<>"))
    when = None
    if headers.get("date"):
        try:
            when = email.utils.parsedate_to_datetime(header_text(headers.get("date")))
            if when.tzinfo is not None:
                when = when.astimezone()
        except (TypeError, ValueError, IndexError, OverflowError, OSError):
            # A date that cannot be read, or that lies outside what the clock can show
            # (year 1, year 9999 in another zone), gives way to the delivery time.
            when = None
    if when is None:
        try:
            when = datetime.datetime.fromtimestamp(delivered)
        except (ValueError, OverflowError, OSError):
            when = None  # a file time outside the clock's years: no date at all
    line = (fit(str(number), 10) + b" " * 5 + fit(sender, 15) + b" " +
            fit(f"{MONTHS[when.month - 1]} {when.day:02d} {when.hour:02d}:{when.minute:02d}"
                if when else "", 13) + b" " +
            fit(header_text(headers.get("subject")), 22) + b" " +
            (b"OPENED  " if opened else b" " * 8))
    assert len(line) == SUMMARY_WIDTH
    return line


def summaries_of(items):
    """The listing lines of (number, file) pairs, as (number, result) pairs; the result is
    the line, None for a file that is not there, or the reason it cannot be read as text. A
    process of its own runs this beside the host's loop, with no file and no state of the
    host but the names it is given."""
    out = []
    for n, path in items:
        try:
            with open_message(path) as f:
                head = read_head(f)
                delivered = os.fstat(f.fileno()).st_mtime
        except FileNotFoundError:
            out.append((n, None))
            continue
        except OSError as e:
            out.append((n, e.strerror or str(e)))  # unreadable since the login
            continue
        try:
            out.append((n, summary_line(n, head, delivered, "S" in flags_of(path))))
        except Exception as e:  # one message's odd header must not end the listing
            out.append((n, f"no summary: {e!r}"))
    return out


def blank_line(number, subject=""):
    """The listing line of a message that has no summary (it left the mailbox after the
    login, or cannot be read any more): the line keeps its place, so the lines after it keep
    their numbers."""
    return (fit(str(number), 10) + b" " * 5 + fit("", 15) + b" " + fit("", 13) + b" " +
            fit(subject, 22) + b" " + b" " * 8)


# ---------------------------------------------------------------- delivery

HEADER_LINE = re.compile(rb"^[!-9;-~]+:")


def delivered_form(data, sender, recipients, helo, peer):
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


def deliver(user, message):
    box = mailbox.Maildir(user.maildir, factory=None, create=True)
    return box.add(message)


# ---------------------------------------------------------------- the log

class Log:
    def __init__(self, path, limit=None):
        self.path, self.limit = path, limit

    def write(self, record):
        if not self.path:
            return
        with open(self.path, "a", encoding="utf-8") as f:
            f.write(json.dumps(record) + "\n")
            size = f.tell()
        # Whole records only: the log is moved aside between two of them.
        if self.limit and size >= self.limit:
            os.replace(self.path, self.path + ".1")


# A login line split as the login splits it: at every character that Python's str.split
# takes for white space (the separators 0x1c-0x1f, 0x85 and 0xa0 as well as blanks and
# tabs). Everything after the user name up to the white space that ends the line is the
# password, even when it holds white space of its own.
LOGIN_LINE = re.compile(r"\s*(\S+)(?:\s+(\S+)(?:\s+(\S.*?))?)?\s*\Z", re.DOTALL)


def login_words(raw):
    """(verb in upper case, user, password, (start, end) of the password in `raw`) of a
    command line, the words None where the line has none."""
    match = LOGIN_LINE.match(raw.decode("latin-1"))
    if not match:
        return "", None, None, None
    span = match.span(3) if match.group(3) is not None else None
    return match.group(1).upper(), match.group(2), match.group(3), span


class TooLong:
    """What Session.line gives for a line longer than its limit."""


TOO_LONG = TooLong()


class Session:
    """One connection: its reader and writer, and the exact bytes of both directions."""

    def __init__(self, host, service, reader, writer):
        self.host, self.service = host, service
        self.reader, self.writer = reader, writer
        peer = writer.get_extra_info("peername") or ("?", 0)
        self.address = peer[0]
        self.peer = f"{peer[0]}:{peer[1]}"
        self.received = bytearray()
        self.sent = bytearray()
        self.unlogged = 0
        self.events = []
        self.buffer = bytearray()
        self.scanned = 0  # the buffer holds no LF before this offset
        # Since when the session waits for the client (for a whole line, or for room to
        # send), on the loop's clock; None while it does not. The host's watchdog ends a
        # session that waits longer than the idle time-out.
        self.waiting = None
        self.loop = asyncio.get_running_loop()
        self.reading = False  # parked in the read of line(), nothing unread before it
        self.listing = None   # the HEAD listing under way
        self.eol = b"\r\n" if (host.crlf and service != "smtp") else b"\n"

    async def send(self, data):
        if self.host.mode == "overlong" and data:
            data = data.rstrip(b"\r\n").ljust(2000, b"x") + self.eol
        self.write(data)
        self.waiting = self.loop.time()
        await self.writer.drain()
        self.waiting = None

    def write(self, data):
        """Sends without waiting for the client to take it."""
        self.sent += data
        self.writer.write(data)

    async def reply(self, text):
        await self.send(text.encode("latin-1", "replace") +
                        (b"\r\n" if self.service == "smtp" else self.eol))

    async def line(self, limit=LINE_LIMIT):
        """One line without its LF (and a CR before it); None at the end of the stream;
        TOO_LONG for a line of more than `limit` bytes, which is read to its end and dropped
        as it comes, so that neither memory nor time grows with it beyond the limit. The
        whole line must come within the idle time-out."""
        dropped = 0
        self.waiting = self.loop.time()
        try:
            while True:
                at = self.buffer.find(b"\n", self.scanned)
                if at >= 0:
                    data = bytes(self.buffer[:at + 1])
                    del self.buffer[:at + 1]
                    self.scanned = 0
                    if dropped or at > limit:
                        if not dropped:
                            self.note(data[:limit])
                        self.events.append({"line too long": dropped + len(data)})
                        return TOO_LONG
                    self.note(data)
                    return data[:-2] if data.endswith(b"\r\n") else data[:-1]
                if len(self.buffer) > limit:
                    if not dropped:
                        self.note(bytes(self.buffer[:limit]))
                    dropped += len(self.buffer)
                    self.buffer.clear()
                self.scanned = len(self.buffer)
                self.reading = True
                chunk = await self.reader.read(65536)
                self.reading = False
                if not chunk:
                    if self.buffer and not dropped:
                        data, self.buffer = bytes(self.buffer), bytearray()
                        self.note(data)
                        return data
                    return None
                self.buffer += chunk
        finally:
            self.waiting = None

    def quick(self, data):
        """Answers on the spot, in the turn of the loop that reads it, the acknowledgement
        of a listing line when the next line is ready and the session waits for a command
        with nothing else unread: waking the session for it would cost as much again as
        the rest of the exchange. False when the session must see the data itself."""
        listing = self.listing
        if (listing is None or not listing.lines or not self.reading or self.buffer or
                not data.endswith(b"\n") or data.count(b"\n") != 1 or len(data) > LINE_LIMIT
                or self.host.mode == "overlong"
                or self.writer.transport.get_write_buffer_size() > 65536):
            return False
        words = data.decode("latin-1").split()
        if not words or words[0].upper() != "ACK":
            return False
        self.note(data)
        self.write(listing.lines.popleft())
        self.waiting = self.loop.time()  # a whole line came: the idle time starts again
        return True

    def note(self, raw):
        if self.service != "smtp" and b"HELO" in raw.upper():
            verb, _, password, span = login_words(raw)
            if verb == "HELO" and password is not None:
                raw = raw[:span[0]] + b"<redacted>" + raw[span[1]:]
        room = LOG_LIMIT - len(self.received)
        if len(raw) > room:
            self.unlogged += len(raw) - max(room, 0)
            raw = raw[:max(room, 0)]
        self.received += raw

    def record(self):
        record = {"time": time.time(), "service": self.service, "peer": self.peer,
                  "received": self.received.decode("latin-1"),
                  "sent": self.sent.decode("latin-1"), "events": self.events}
        if self.unlogged:
            record["unlogged"] = self.unlogged
        return record


# ---------------------------------------------------------------- SMTP

def mail_path(argument):
    """The address inside "<...>" (nested brackets, as a reply may send, are taken off)."""
    text = argument.strip()
    while text.startswith("<") and text.endswith(">"):
        text = text[1:-1].strip()
    return text


async def smtp_session(s):
    host = s.host
    if host.mode == "bad-greeting":
        await s.reply(f"421 {host.name} SMTP service not available, try again later")
        return
    await s.reply(f"220 {host.name} SMTP mail host ready")
    helo = None
    sender = None
    recipients = []
    while True:
        raw = await s.line()
        if raw is None:
            return
        if raw is TOO_LONG:
            await s.reply("500 Line too long")
            continue
        text = raw.decode("latin-1").strip()
        verb, _, rest = text.partition(" ")
        verb = verb.upper()
        rest = rest.strip()
        if verb in ("HELO", "EHLO"):
            helo = rest
            sender, recipients = None, []
            await s.reply(f"250 {host.name} Hello {rest}".rstrip())
        elif verb == "MAIL":
            if helo is None:
                await s.reply("503 Send HELO first")
            elif not rest.upper().startswith("FROM:"):
                await s.reply("501 Syntax: MAIL FROM:<address>")
            else:
                sender, recipients = mail_path(rest[5:]), []
                await s.reply("250 Sender ok")
        elif verb == "RCPT":
            if sender is None:
                await s.reply("503 Need MAIL before RCPT")
            elif not rest.upper().startswith("TO:"):
                await s.reply("501 Syntax: RCPT TO:<address>")
            else:
                address = mail_path(rest[3:])
                local, _, domain = address.rpartition("@") if "@" in address else (address, "", "")
                user = host.users.get(local)
                if user and (domain.lower() in LOCAL_DOMAINS or domain.lower() == host.name.lower()):
                    if user not in recipients:
                        recipients.append(user)
                    await s.reply(f"250 Recipient <{address}> ok")
                else:
                    s.events.append({"refused": address})
                    await s.reply(f"550 <{address}>... User unknown")
        elif verb == "DATA":
            if sender is None:
                await s.reply("503 Need MAIL command")
            elif not recipients:
                await s.reply("554 No valid recipients")
            else:
                await s.reply('354 Enter mail, end with "." on a line by itself')
                data, fault = await smtp_data(s)
                if data is None:
                    return
                if fault == "line":
                    await s.reply(f"552 Message refused: a line longer than {DATA_LINE_LIMIT} "
                                  "bytes")
                elif fault == "size":
                    await s.reply("552 Message too large")
                else:
                    try:
                        names = [u.name for u in recipients]
                        stored = delivered_form(data, sender, names, helo, s.address)
                        keys = []
                        for u in recipients:
                            keys.append(await asyncio.to_thread(deliver, u, stored))
                        s.events.append({"delivered": names, "keys": keys})
                        await s.reply("250 Message accepted for delivery")
                    except OSError as e:
                        s.events.append({"delivery_error": str(e)})
                        await s.reply("451 Local error in delivery")
                sender, recipients = None, []
        elif verb == "RSET":
            sender, recipients = None, []
            await s.reply("250 Reset state")
        elif verb == "NOOP":
            await s.reply("250 OK")
        elif verb == "VRFY":
            await s.reply("252 Cannot verify, will attempt delivery")
        elif verb == "HELP":
            await s.reply("214 HELO MAIL RCPT DATA RSET NOOP QUIT")
        elif verb == "QUIT":
            await s.reply(f"221 {host.name} closing connection")
            return
        else:
            await s.reply("500 Command unrecognized")


async def smtp_data(s):
    """The message up to the line holding only '.', dots undone, lines joined by LF, and
    what is wrong with it ("line", "size") or None. A message found too large, or holding
    too long a line, is still read to its end, but no more of it is kept."""
    lines = []
    size = 0
    fault = None
    while True:
        raw = await s.line(limit=DATA_LINE_LIMIT)
        if raw is None:
            return None, None
        if raw is TOO_LONG:
            fault, lines = fault or "line", []
            continue
        if raw == b".":
            return b"\n".join(lines) + (b"\n" if lines else b""), fault
        if raw.startswith(b"."):
            raw = raw[1:]
        size += len(raw) + 1
        if size > DATA_LIMIT:
            fault, lines = fault or "size", []
        if not fault:
            lines.append(raw)


# ---------------------------------------------------------------- POP2 and vesk

class Throttle:
    """Failed logins by client address. Past `free` failures without a good login between,
    every login from that address waits its turn, the turns growing further apart, so that
    guessing stays slow however many connections it uses; a good login or FAILURE_MEMORY
    seconds without a failure start the address afresh."""

    def __init__(self, free):
        self.free = free
        self.state = {}  # address -> [failures, time of the last, next turn]

    def _get(self, address):
        entry = self.state.get(address)
        if entry and time.monotonic() - entry[1] > FAILURE_MEMORY:
            del self.state[address]
            entry = None
        return entry

    async def turn(self, address):
        entry = self._get(address)
        if not entry or entry[0] < self.free:
            return
        step = min(LAST_DELAY, FIRST_DELAY * 2 ** min(entry[0] - self.free, 16))
        now = time.monotonic()
        entry[2] = max(now, entry[2]) + step
        await asyncio.sleep(entry[2] - now)

    def failed(self, address):
        entry = self._get(address)
        if entry is None:
            if len(self.state) > 10000:
                for other in list(self.state):
                    self._get(other)
            entry = self.state[address] = [0, 0.0, 0.0]
        entry[0] += 1
        entry[1] = time.monotonic()

    def succeeded(self, address):
        self.state.pop(address, None)


async def mailbox_login(s):
    """Greeting and HELO. Returns the user and the session's mailbox, or None when the
    connection is to end: the client ended it, or the login failed."""
    host = s.host
    if host.mode == "bad-greeting":
        await s.reply(f"* {host.name} {s.service} server busy, try again later")
    else:
        label = "POP2" if s.service == "pop" else "vesk"
        await s.reply(f"+ {label} {host.name} server ready")
    while True:
        raw = await s.line()
        if raw is None:
            return None
        if raw is TOO_LONG:
            await s.reply("- Line too long: 4096 at most")
            continue
        verb, name, password, _ = login_words(raw)
        if verb == "QUIT":
            await s.reply("+ Bye")
            return None
        if verb != "HELO":
            await s.reply("- Log in first: HELO user pwd")
            continue
        if host.mode == "stall-login":
            await stall(s)
            return None
        await host.throttle.turn(s.address)
        user = host.users.get(name) if password and len(password.split()) == 1 else None
        if user is None or not hmac.compare_digest(password.encode("latin-1"),
                                                   user.password.encode()):
            # The client opens a connection for each login; one that tries again on the same
            # connection is guessing.
            host.throttle.failed(s.address)
            s.events.append({"login": "refused"})
            await s.reply("- Wrong user name or password")
            return None
        host.throttle.succeeded(s.address)
        entries, bad = await asyncio.to_thread(scan_maildir, user.maildir)
        for entry, reason in bad:
            host.report(s, user.maildir, entry, reason)
        box = Mailbox(user.maildir, entries)
        s.events.append({"login": "accepted", "user": user.name})
        if host.mode == "no-count":
            await s.reply("# messages waiting")
        else:
            await s.reply(f"#{len(box)} messages in your mailbox")
        return user, box


def number_of(word):
    """A message number: decimal ASCII digits only (other scripts' digits are no number), 0
    when the word is none."""
    return int(word) if re.fullmatch(r"[0-9]{1,9}", word) else 0


def wire_form(data, crlf):
    data = data.replace(b"\r\n", b"\n")
    return data.replace(b"\n", b"\r\n") if crlf else data


async def next_command(s):
    """The next mailbox command as (verb in upper case, its words), or None at the end."""
    while True:
        raw = await s.line()
        if raw is None:
            return None
        if raw is not TOO_LONG:
            break
        await s.reply("- Line too long: 4096 at most")
    words = raw.decode("latin-1").split()
    return (words[0].upper() if words else ""), words


async def pop_session(s):
    login = await mailbox_login(s)
    if login is None:
        return
    user, box = login
    current = 0
    held = (None, None)  # (number, text on the wire) of the message read last

    async def text(n):
        nonlocal held
        if held[0] != n:
            held = (None, None)
            data = await asyncio.to_thread(box.text, n) if box.listed(n) else None
            held = (n, None if data is None else wire_form(data, s.host.crlf))
        return held[1]

    async def announce(n):
        data = await text(n)
        await s.reply(f"={len(data or b'')} characters in message {n}")

    while True:
        command = await next_command(s)
        if command is None:
            return
        verb, words = command
        if verb == "READ":
            if len(words) > 1:
                current = number_of(words[1])
            await announce(current)
        elif verb == "RETR":
            data = await text(current)
            if data is None:
                await s.reply("- No message to retrieve")
                continue
            if s.host.mode == "close-mid-message":
                await s.send(data[:len(data) // 2])
                return
            # Not drained here: a client that reads only the start of the message (a delete)
            # still has its ACKD heard.
            s.write(data)
        elif verb in ("ACKS", "ACKD", "NACK"):
            if verb == "ACKD":
                if not await asyncio.to_thread(box.delete, current):
                    s.events.append({"not deleted": current})
                    await s.reply(f"- Message {current} not deleted")
                    continue
                held = (None, None)
                s.events.append({"deleted": current})
            if verb != "NACK":
                current += 1
            await announce(current)
        elif verb == "FOLD":
            await s.reply(f"#{len(box)} messages in your mailbox")
        elif verb == "QUIT":
            await s.reply("+ Bye, POP2 server signing off")
            return
        else:
            await s.reply("- Unrecognized command")


class Listing:
    """The summary lines of one HEAD, newest first, then the closing '.'. They are made a
    batch ahead of the acknowledgements, the first batch of one line in a worker thread, so
    that it goes out at once, the later ones larger, in the host's summary process when it
    has one: a thread beside the loop would slow every line it sends by handing the
    interpreter to and fro."""

    def __init__(self, s, box):
        self.s, self.box = s, box
        self.numbers = list(range(len(box), 0, -1))
        self.at = 0
        self.size = 1
        self.lines = collections.deque()
        self.finished = False
        self.pending = self._start()

    def _report(self, name, reason):
        self.s.host.report(self.s, self.box.maildir, name, reason)

    def _start(self):
        batch = self.numbers[self.at:self.at + self.size]
        self.at += len(batch)
        first = self.size == 1
        self.size = min(self.size * 8, 512)
        if not batch:
            return None
        if first or not self.s.host.summarizer.ready():
            return asyncio.ensure_future(asyncio.to_thread(self.box.summaries, batch,
                                                           self._report))
        return asyncio.ensure_future(self._elsewhere(batch))

    async def _elsewhere(self, batch):
        box = self.box
        items = [(n, box.entries[n - 1][1]) for n in batch if box.listed(n)]
        results = dict(await self.s.host.summarizer.run(items))
        lines = []
        for n in batch:
            line = results.get(n)
            if line is None:  # moved, gone, or not to be listed: the slow way
                line = (await asyncio.to_thread(box.summary, n, self._report)
                        if box.listed(n) else blank_line(n, "(no longer here)"))
            elif isinstance(line, str):
                self._report(os.path.relpath(box.entries[n - 1][1], box.maildir), line)
                line = blank_line(n)
            lines.append(line)
        return lines

    async def take(self):
        """The next line to send, None after the '.'."""
        if not self.lines:
            if self.pending is None:
                if self.finished:
                    return None
                self.finished = True
                return b"." + self.s.eol
            batch = await self.pending
            self.pending = self._start()
            self.lines.extend(batch)
        return self.lines.popleft()

    def cancel(self):
        if self.pending is not None:
            self.pending.cancel()


async def vesk_session(s):
    login = await mailbox_login(s)
    if login is None:
        return
    user, box = login
    listing = None
    try:
        while True:
            command = await next_command(s)
            if command is None:
                return
            verb, words = command
            if verb == "HEAD":
                if listing:
                    listing.cancel()
                listing = s.listing = Listing(s, box)
                await s.send(await listing.take())
            elif verb == "ACK":
                # One line per acknowledgement; the ones after the closing '.' get no answer.
                line = await listing.take() if listing else None
                if line is not None:
                    await s.send(line)
            elif verb == "MDFY":
                position = number_of(words[1]) if len(words) > 1 else 0
                number = len(box) - position + 1
                if 1 <= position <= len(box) and await asyncio.to_thread(box.mark, number):
                    s.events.append({"opened": number})
                    await s.reply(f"+ Message {number} marked opened")
                else:
                    await s.reply("- No such message")
            elif verb == "QUIT":
                await s.reply("+ Bye, vesk server signing off")
                return
            else:
                await s.reply("- Unrecognized command")
    finally:
        s.listing = None
        if listing:
            listing.cancel()


async def stall(s):
    """Reads and answers nothing, until the client goes or stays silent too long."""
    while True:
        s.waiting = s.loop.time()
        if not await s.reader.read(65536):
            return


# ---------------------------------------------------------------- the host

class Host:
    def __init__(self, users, log, crlf, mode, idle=IDLE_TIMEOUT, per_address=MAX_PER_ADDRESS,
                 login_failures=LOGIN_FAILURES):
        self.users, self.log, self.crlf, self.mode = users, log, crlf, mode
        self.idle, self.per_address = idle, per_address
        self.throttle = Throttle(login_failures)
        self.name = socket.gethostname()
        self.open = collections.Counter()  # connections by client address
        self.summarizer = Summarizer()
        self.reported = set()

    def report(self, s, maildir, name, reason):
        """Notes an entry of a Maildir that is no readable message, in the log record of
        the first session to meet it."""
        if (maildir, name, reason) not in self.reported:
            self.reported.add((maildir, name, reason))
            s.events.append({"passed over": name, "reason": reason})

    def handler(self, service):
        async def handle(reader, writer):
            s = Session(self, service, reader, writer)
            protocol = writer.transport.get_protocol()
            if isinstance(protocol, LineProtocol):
                protocol.session = s
            self.open[s.address] += 1
            watchdog = Watchdog(s, asyncio.current_task(), self.idle)
            try:
                if self.open[s.address] > self.per_address:
                    s.events.append({"connection": "refused, too many from this address"})
                    s.write(b"421 " + self.name.encode() + b" Too many connections from your "
                            b"address\r\n" if service == "smtp" else
                            b"- Too many connections, later" +
                            s.eol)
                    return
                if self.mode == "close":
                    return
                if self.mode == "stall":
                    await stall(s)
                    return
                await {"smtp": smtp_session, "pop": pop_session, "vesk": vesk_session}[service](s)
            except asyncio.CancelledError:
                if not watchdog.fired:
                    raise
                asyncio.current_task().uncancel()  # so that the time-out of the close works
                s.events.append({"connection": "idle"})
                if self.mode not in ("stall", "stall-login"):
                    s.write(b"421 " + self.name.encode() + b" Idle too long, closing connection"
                            b"\r\n" if service == "smtp" else
                            b"- Idle too long: disconnected" + s.eol)
            except (ConnectionError, asyncio.IncompleteReadError):
                s.events.append({"connection": "lost"})
            except Exception as e:
                s.events.append({"error": repr(e)})
                traceback.print_exc()
            finally:
                watchdog.stop()
                self.open[s.address] -= 1
                if not self.open[s.address]:
                    del self.open[s.address]
                self.log.write(s.record())
                await close(writer, self.idle)
        return handle


class Summarizer:
    """A process of the host's own ("mailhost.py summarize") that makes summary lines
    beside the loop, started at the first listing that needs it. Requests and answers are
    JSON lines on its standard input and output; it ends when its input closes, so also
    when the host is gone. Until it has started, or when it breaks, the lines are made in
    threads."""

    def __init__(self):
        self.process = None
        self.starting = None
        self.broken = False
        self.waiting = {}
        self.count = 0

    def ready(self):
        if self.broken:
            return False
        if self.process is None and self.starting is None:
            self.starting = asyncio.ensure_future(self._start())
        return self.process is not None

    async def _start(self):
        try:
            process = await asyncio.create_subprocess_exec(
                sys.executable, os.path.abspath(__file__), "summarize",
                stdin=asyncio.subprocess.PIPE, stdout=asyncio.subprocess.PIPE, limit=1 << 26)
            if await process.stdout.readline() != b"ready\n":
                raise OSError("the summary process did not start")
            self.process = process
            asyncio.ensure_future(self._answers())
        except OSError as e:
            self._fail(e)

    def _fail(self, reason):
        if not self.broken:
            print(f"mailhost: summaries in threads from now on ({reason})", file=sys.stderr)
        self.broken = True
        for future in self.waiting.values():
            if not future.done():
                future.set_exception(OSError("the summary process ended"))
        self.waiting.clear()

    async def _answers(self):
        try:
            while True:
                line = await self.process.stdout.readline()
                if not line:
                    break
                answer = json.loads(line)
                future = self.waiting.pop(answer["id"], None)
                if future is not None and not future.done():
                    future.set_result([(n, value.encode("latin-1") if kind == "line" else value)
                                       for n, kind, value in answer["lines"]])
        except (OSError, ValueError) as e:
            self._fail(e)
        self._fail("it ended")

    async def run(self, items):
        """summaries_of(items), made in the process."""
        if not self.broken:
            self.count += 1
            number = self.count
            future = asyncio.get_running_loop().create_future()
            self.waiting[number] = future
            try:
                self.process.stdin.write(json.dumps({"id": number, "items": items})
                                         .encode() + b"\n")
                await self.process.stdin.drain()
                return await future
            except (OSError, ConnectionError) as e:
                self._fail(e)
            finally:
                self.waiting.pop(number, None)
        return await asyncio.to_thread(summaries_of, items)

    async def close(self):
        if self.process is not None:
            self.process.stdin.close()
            try:
                async with asyncio.timeout(5):
                    await self.process.wait()
            except TimeoutError:
                self.process.kill()


def summarize_requests():
    """The summary process: one answer line for each request line, until the input ends."""
    signal.signal(signal.SIGINT, signal.SIG_IGN)  # the host ends it, not the terminal
    out = sys.stdout.buffer
    out.write(b"ready\n")
    out.flush()
    for line in sys.stdin.buffer:
        request = json.loads(line)
        lines = []
        for n, value in summaries_of([tuple(item) for item in request["items"]]):
            if isinstance(value, bytes):
                lines.append([n, "line", value.decode("latin-1")])
            else:
                lines.append([n, "error" if value else "gone", value])
        out.write(json.dumps({"id": request["id"], "lines": lines}).encode() + b"\n")
        out.flush()


class LineProtocol(asyncio.StreamReaderProtocol):
    """The stream protocol of a connection, giving its session a look at what arrives
    before its reader does (see Session.quick)."""

    session = None

    def data_received(self, data):
        s = self.session
        if s is None or not s.quick(data):
            if s is not None:
                s.reading = False  # the session wakes for this data: nothing may pass it
            super().data_received(data)


class Watchdog:
    """Cancels a session that has waited for its client longer than `idle` seconds. One
    timer a session, looking a few times in each time-out, costs less than a time-out of its
    own for every line."""

    def __init__(self, s, task, idle):
        self.s, self.task, self.idle = s, task, idle
        self.interval = max(idle / 8, 0.01)
        self.fired = False
        self.timer = s.loop.call_later(self.interval, self.check)

    def check(self):
        since = self.s.waiting
        if since is not None and self.s.loop.time() - since >= self.idle:
            self.fired = True
            self.task.cancel()
        else:
            self.timer = self.s.loop.call_later(self.interval, self.check)

    def stop(self):
        self.timer.cancel()


async def close(writer, wait):
    """Closes a connection; one whose client takes none of what is left to send is cut."""
    writer.close()
    try:
        async with asyncio.timeout(min(wait, 10)):
            await writer.wait_closed()
    except TimeoutError:
        writer.transport.abort()
    except ConnectionError:
        pass


def free_port(address):
    """A port on which nothing listens (bound once, then released)."""
    with socket.socket() as sock:
        sock.bind((address, 0))
        return sock.getsockname()[1]


def warn(log, texts):
    """Warnings about the setup, on the standard error and in the log."""
    for text in texts:
        print(f"mailhost: warning: {text}", file=sys.stderr, flush=True)
        log.write({"time": time.time(), "warning": text})


def reload_users(host, path):
    """The users file read again (SIGHUP): a corrected file needs no restart. A file that
    cannot be read leaves the users as they were."""
    try:
        users = load_users(path)
    except (OSError, ValueError) as e:
        warn(host.log, [f"users file not read again, the old one stays: {e}"])
        return
    host.users = users
    warn(host.log, user_warnings(users))
    print(f"mailhost: {len(users)} users read again from {path}", file=sys.stderr, flush=True)


def write_services(path, ports):
    temp = path + ".tmp"
    with open(temp, "w") as f:
        f.write("# ports of the local mail host\n")
        for name in ("smtp", "pop", "vesk"):
            f.write(f"{name}\t{ports[name]}/tcp\n")
    os.replace(temp, path)


async def serve(args):
    log = Log(args.log, args.log_limit)
    users = load_users(args.users)
    warn(log, user_warnings(users))
    host = Host(users, log, args.crlf, args.misbehave,
                args.idle_timeout, args.max_per_address, args.login_failures)
    wanted = {"smtp": args.smtp_port, "pop": args.pop_port, "vesk": args.vesk_port}
    servers, ports = [], {}
    loop = asyncio.get_running_loop()
    for service, port in wanted.items():
        if service == "smtp" and args.no_smtp:
            ports[service] = port or SMTP_PORT
            continue
        if host.mode == "refuse":
            ports[service] = port or free_port(args.host)
            continue
        def connection(handle=host.handler(service)):
            return LineProtocol(asyncio.StreamReader(loop=loop), handle, loop=loop)
        server = await loop.create_server(connection, args.host, port, reuse_address=True)
        servers.append(server)
        ports[service] = server.sockets[0].getsockname()[1]
    write_services(args.services, ports)
    smtp = f"smtp {ports['smtp']} (another server's)" if args.no_smtp else f"smtp {ports['smtp']}"
    print(f"mailhost: {smtp}, pop {ports['pop']}, vesk {ports['vesk']} on "
          f"{args.host}; services in {args.services}", file=sys.stderr, flush=True)
    stop = asyncio.Event()
    for sig in (signal.SIGTERM, signal.SIGINT):
        # A host started in the background of a script ignores the terminal's Ctrl-C, which
        # belongs to the program in the foreground.
        if signal.getsignal(sig) != signal.SIG_IGN:
            loop.add_signal_handler(sig, stop.set)
    loop.add_signal_handler(signal.SIGHUP, reload_users, host, args.users)
    await stop.wait()
    for server in servers:
        server.close()
        await server.wait_closed()
    await host.summarizer.close()


# ---------------------------------------------------------------- seeding a Maildir

def sample_messages(user):
    who = f"{user}@localhost"
    uu = b"".join(binascii.b2a_uu(chunk) for chunk in
                  (bytes(range(i, min(i + 45, 200))) for i in range(0, 200, 45)))
    long_body = b"".join(b"Line %03d of a long message, to page through in the viewer.\n" % i
                         for i in range(1, 301))
    return [
        (b"From: Mira Olsen <mira@localhost>\nTo: " + who.encode() +
         b"\nSubject: Lunch on Friday\nDate: Mon, 14 Dec 2026 09:12:00 +0000\n\n"
         b"Hello,\n\nshall we meet at noon on Friday?\n\nMira\n", True),
        (b"From: Build Robot <builds@localhost>\nTo: " + who.encode() +
         b"\nSubject: Nightly build report, 300 lines\nDate: Tue, 15 Dec 2026 02:30:00 +0000\n\n"
         + long_body, False),
        (b"From: Print Service <printer@localhost>\nTo: " + who.encode() +
         b"\nSubject: Formatted notice\nDate: Wed, 16 Dec 2026 11:00:00 +0000\n\n"
         b"~98NOTICE OF MAINTENANCE~97The mail host goes down on Sunday.~97"
         b"~98Thank you~97~83This part is past the end of the text.\n", False),
        (b"From: Tomas Reiner <tomas@localhost>\nTo: " + who.encode() +
         b"\nSubject: The file you asked for\nDate: Thu, 17 Dec 2026 16:45:00 +0000\n\n"
         b"Here it is, uuencoded.\n\nbegin 644 sample.bin\n" + uu + b"`\nend\n", False),
        (b"Return-Path: <lena.k@localhost>\nFrom: lena@localhost (Lena Kaur)\nTo: " +
         who.encode() + b"\nSubject: Re: meeting notes\nDate: Fri, 18 Dec 2026 08:05:00 +0000\n\n"
         b"Replies go to the return path.\n\n> the notes are attached\n.\nA line of one dot "
         b"above.\n", False),
    ]


def seed(maildir, user):
    box = mailbox.Maildir(maildir, factory=None, create=True)
    base = time.time() - 86400 * 10
    for i, (data, opened) in enumerate(sample_messages(user)):
        key = box.add(data)
        path = maildir_entries(maildir)
        path = next(p for k, p in path if k == key)
        os.utime(path, (base + i * 86400, base + i * 86400))
        if opened:
            mark_seen(maildir, path)
    return len(sample_messages(user))


def positive(text):
    value = float(text)
    if not value > 0:
        raise argparse.ArgumentTypeError("must be more than 0")
    return value


def byte_count(text):
    value = int(text)
    if value <= 0:
        raise argparse.ArgumentTypeError("must be more than 0")
    return value


def main(argv=None):
    parser = argparse.ArgumentParser(prog="mailhost.py", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)
    s = commands.add_parser("serve", help="serve SMTP, POP2 and vesk")
    s.add_argument("--users", required=True)
    s.add_argument("--services", required=True)
    s.add_argument("--log")
    s.add_argument("--log-limit", type=byte_count, metavar="BYTES",
                   help="move a log past this size to LOG.1 and begin a new one")
    s.add_argument("--host", default="127.0.0.1")
    s.add_argument("--crlf", action="store_true", help="POP2 and vesk lines end with CR LF")
    s.add_argument("--misbehave", choices=MODES)
    s.add_argument("--no-smtp", action="store_true",
                   help="serve only POP2 and vesk; the services file names --smtp-port "
                   f"(default {SMTP_PORT}), where the site's own mail server listens, for smtp")
    for name in ("smtp", "pop", "vesk"):
        s.add_argument(f"--{name}-port", type=int, default=0)
    s.add_argument("--idle-timeout", type=positive, default=IDLE_TIMEOUT, metavar="SECONDS",
                   help="close a connection whose client has sent no whole line, or taken "
                   f"nothing sent, for this long (default {IDLE_TIMEOUT:g})")
    s.add_argument("--max-per-address", type=int, default=MAX_PER_ADDRESS, metavar="N",
                   help="connections one client address may hold at a time "
                   f"(default {MAX_PER_ADDRESS})")
    s.add_argument("--login-failures", type=int, default=LOGIN_FAILURES, metavar="N",
                   help="failed logins from one address before its logins are slowed down "
                   f"(default {LOGIN_FAILURES})")
    commands.add_parser("summarize", help="(started by serve) make summary lines of the "
                        "messages named on the standard input")
    d = commands.add_parser("seed", help="put sample messages into a Maildir")
    d.add_argument("maildir")
    d.add_argument("--user", default="ann")
    args = parser.parse_args(argv)
    try:
        if args.command == "summarize":
            summarize_requests()
            return 0
        if args.command == "seed":
            count = seed(args.maildir, args.user)
            print(f"mailhost: {count} sample messages in {args.maildir}")
            return 0
        asyncio.run(serve(args))
        return 0
    except (OSError, ValueError) as e:
        print(f"mailhost: {e}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
