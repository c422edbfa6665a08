#!/usr/bin/python3
"""The local mail host: SMTP, POP2 and vesk over Maildirs, on loopback.

    mailhost.py serve --users FILE --services FILE [--log FILE] [--crlf]
                      [--misbehave MODE] [--host 127.0.0.1]
                      [--smtp-port N] [--pop-port N] [--vesk-port N]
    mailhost.py seed MAILDIR [--user NAME]

serve listens on free ports (or the ones given), then writes the services file naming them
(smtp, pop, vesk), for KVHOST_SERVICES. It ends on SIGTERM or SIGINT.

The users file holds one user a line, "name:password[:maildir]"; a relative maildir is taken
from the users file's folder, and without one the user's Maildir is the folder "name" there.
Lines starting with '#' are comments.

SMTP accepts lines ended by LF alone as well as CR LF, data ended by a line holding only '.',
undoes the dot-transparency and delivers into the Maildir of every accepted local recipient.
POP2 numbers the messages oldest first; vesk lists their summaries newest first.

The log (JSON lines, one record a connection) holds the exact bytes each side sent, as
Latin-1 text; the password of a login is replaced by "<redacted>" and never written anywhere.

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
import datetime
import email.header
import email.parser
import email.policy
import email.utils
import hmac
import json
import mailbox
import os
import re
import signal
import socket
import sys
import time

MODES = ("refuse", "stall", "close", "bad-greeting", "stall-login", "no-count", "overlong",
         "close-mid-message")
LINE_LIMIT = 4096              # longest command line taken
DATA_LIMIT = 50 * 1024 * 1024  # largest message taken
SUMMARY_WIDTH = 76
LOCAL_DOMAINS = {"", "localhost", "localhost.localdomain", "127.0.0.1", "[127.0.0.1]"}


# ---------------------------------------------------------------- users and Maildirs

class User:
    def __init__(self, name, password, maildir):
        self.name, self.password, self.maildir = name, password, maildir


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
            if len(parts) < 2 or not parts[0] or any(c.isspace() for c in parts[0] + parts[1]):
                raise ValueError(f"{path}:{number}: expected name:password[:maildir]")
            folder = parts[2] if len(parts) == 3 and parts[2] else parts[0]
            users[parts[0]] = User(parts[0], parts[1], os.path.join(base, folder))
    return users


def maildir_entries(path):
    """The messages of a Maildir, oldest delivery first: (key, file path) pairs."""
    found = []
    for sub in ("new", "cur"):
        folder = os.path.join(path, sub)
        try:
            names = os.listdir(folder)
        except FileNotFoundError:
            continue
        for name in names:
            if name.startswith("."):
                continue
            full = os.path.join(folder, name)
            try:
                mtime = os.stat(full).st_mtime_ns
            except FileNotFoundError:
                continue
            found.append((mtime, name.split(":")[0], full))
    found.sort()
    return [(key, full) for _, key, full in found]


def flags_of(path):
    name = os.path.basename(path)
    return name.split(":2,", 1)[1] if ":2," in name else ""


def mark_seen(maildir, path):
    """Moves a message to cur/ with the S (seen) flag; returns the new path."""
    flags = "".join(sorted(set(flags_of(path)) | {"S"}))
    key = os.path.basename(path).split(":")[0]
    target = os.path.join(maildir, "cur", f"{key}:2,{flags}")
    if target != path:
        os.rename(path, target)
    return target


def read_message(path):
    with open(path, "rb") as f:
        return f.read()


# ---------------------------------------------------------------- summary lines

def header_text(value):
    """A header decoded from its encoded words, as one line of plain text. Raw 8-bit text in
    a header (which the parser keeps as escaped bytes) is read as UTF-8, else as Latin-1."""
    if value is None:
        return ""
    text = str(value)
    if any("\udc80" <= c <= "\udcff" for c in text):
        raw = text.encode("utf-8", "surrogateescape")
        try:
            text = raw.decode("utf-8")
        except UnicodeDecodeError:
            text = raw.decode("latin-1")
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
    clean = "".join(c if c.isprintable() else " " for c in text)
    data = clean.encode("cp437", errors="replace")[:width]
    return data.ljust(width, b" ")


def summary_line(number, data, delivered, opened):
    """One listing line of 76 bytes; byte k shows at screen column k - 4 of the list, so the
    sender starts under FROM (byte 15), the date under DATE (31), the subject under SUBJECT
    (45); byte 67 is the client's tag mark and bytes 68-75 the status under STATUS."""
    parsed = email.parser.BytesHeaderParser(policy=email.policy.compat32).parsebytes(data)
    # The raw values: the parser's own view of a header with 8-bit text has lost the text.
    headers = {}
    for key, value in parsed.raw_items():
        headers.setdefault(key.lower(), value)
    name, address = email.utils.parseaddr(header_text(headers.get("from")))
    sender = name or address or header_text(headers.get("return-path")).strip("<>")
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
        when = datetime.datetime.fromtimestamp(delivered)
    line = (fit(str(number), 10) + b" " * 5 + fit(sender, 15) + b" " +
            fit(when.strftime("%b %d %H:%M"), 13) + b" " +
            fit(header_text(headers.get("subject")), 22) + b" " +
            (b"OPENED  " if opened else b" " * 8))
    assert len(line) == SUMMARY_WIDTH
    return line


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
    def __init__(self, path):
        self.path = path

    def write(self, record):
        if not self.path:
            return
        with open(self.path, "a", encoding="utf-8") as f:
            f.write(json.dumps(record) + "\n")


# Everything after the user name up to the blanks that end the line is the password, even
# when it holds a blank of its own.
REDACT = re.compile(rb"^(\s*HELO\s+\S+\s+)(\S.*?)(\s*)$", re.IGNORECASE | re.DOTALL)


class Session:
    """One connection: its reader and writer, and the exact bytes of both directions."""

    def __init__(self, host, service, reader, writer):
        self.host, self.service = host, service
        self.reader, self.writer = reader, writer
        peer = writer.get_extra_info("peername") or ("?", 0)
        self.peer = f"{peer[0]}:{peer[1]}"
        self.received = bytearray()
        self.sent = bytearray()
        self.events = []
        self.buffer = b""
        self.eol = b"\r\n" if (host.crlf and service != "smtp") else b"\n"

    async def send(self, data):
        if self.host.mode == "overlong" and data:
            data = data.rstrip(b"\r\n").ljust(2000, b"x") + self.eol
        self.sent += data
        self.writer.write(data)
        await self.writer.drain()

    async def reply(self, text):
        await self.send(text.encode("latin-1", "replace") +
                        (b"\r\n" if self.service == "smtp" else self.eol))

    async def line(self, limit=LINE_LIMIT):
        """One line without its LF (and a CR before it); None at the end of the stream. A
        command line longer than `limit` comes back whole, for the caller to refuse."""
        while b"\n" not in self.buffer:
            if limit is not None and len(self.buffer) > limit:
                data, self.buffer = self.buffer, b""
                self.note(data)
                return data
            chunk = await self.reader.read(65536)
            if not chunk:
                if self.buffer:
                    data, self.buffer = self.buffer, b""
                    self.note(data)
                    return data
                return None
            self.buffer += chunk
        data, self.buffer = self.buffer.split(b"\n", 1)
        self.note(data + b"\n")
        return data[:-1] if data.endswith(b"\r") else data

    def note(self, raw):
        m = REDACT.match(raw) if self.service != "smtp" else None
        if m:
            raw = m.group(1) + b"<redacted>" + m.group(3)
        self.received += raw

    def record(self):
        return {"time": time.time(), "service": self.service, "peer": self.peer,
                "received": self.received.decode("latin-1"),
                "sent": self.sent.decode("latin-1"), "events": self.events}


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
        text = raw.decode("latin-1").strip()
        verb, _, rest = text.partition(" ")
        verb = verb.upper()
        rest = rest.strip()
        if len(raw) > LINE_LIMIT:
            await s.reply("500 Line too long")
        elif verb in ("HELO", "EHLO"):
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
                data = await smtp_data(s)
                if data is None:
                    return
                if len(data) > DATA_LIMIT:
                    await s.reply("552 Message too large")
                else:
                    try:
                        names = [u.name for u in recipients]
                        stored = delivered_form(data, sender, names, helo, s.peer.split(":")[0])
                        keys = [deliver(u, stored) for u in recipients]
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
    """The message up to the line holding only '.', dots undone, lines joined by LF."""
    lines = []
    size = 0
    while True:
        raw = await s.line(limit=None)
        if raw is None:
            return None
        if raw == b".":
            return b"\n".join(lines) + (b"\n" if lines else b"")
        if raw.startswith(b"."):
            raw = raw[1:]
        size += len(raw) + 1
        if size <= DATA_LIMIT + 1:
            lines.append(raw)


# ---------------------------------------------------------------- POP2 and vesk

async def mailbox_login(s):
    """Greeting and HELO. Returns the user and the message list, or None when the connection
    ended first."""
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
        words = raw.decode("latin-1").split()
        verb = words[0].upper() if words else ""
        if verb == "QUIT":
            await s.reply("+ Bye")
            return None
        if verb != "HELO":
            await s.reply("- Log in first with HELO name password")
            continue
        if host.mode == "stall-login":
            await stall(s)
            return None
        user = host.users.get(words[1]) if len(words) == 3 else None
        if user is None or not hmac.compare_digest(words[2].encode(), user.password.encode()):
            s.events.append({"login": "refused"})
            await s.reply("- Login refused: invalid user name or password")
            continue
        messages = maildir_entries(user.maildir)
        s.events.append({"login": "accepted", "user": user.name})
        if host.mode == "no-count":
            await s.reply("# messages waiting")
        else:
            await s.reply(f"#{len(messages)} messages in your mailbox")
        return user, messages


def number_of(word):
    """A message number: decimal ASCII digits only (other scripts' digits are no number), 0
    when the word is none."""
    return int(word) if re.fullmatch(r"[0-9]{1,9}", word) else 0


def wire_form(data, crlf):
    data = data.replace(b"\r\n", b"\n")
    return data.replace(b"\n", b"\r\n") if crlf else data


async def next_command(s):
    """The next mailbox command as (verb in upper case, its words), or None at the end."""
    raw = await s.line()
    if raw is None:
        return None
    words = raw.decode("latin-1").split()
    return (words[0].upper() if words else ""), words


async def pop_session(s):
    login = await mailbox_login(s)
    if login is None:
        return
    user, messages = login
    deleted = set()
    current = 0

    def valid(n):
        return 1 <= n <= len(messages) and n not in deleted and os.path.exists(messages[n - 1][1])

    def text(n):
        return wire_form(read_message(messages[n - 1][1]), s.host.crlf) if valid(n) else b""

    while True:
        command = await next_command(s)
        if command is None:
            return
        verb, words = command
        if verb == "READ":
            if len(words) > 1:
                current = number_of(words[1])
            await s.reply(f"={len(text(current))} characters in message {current}")
        elif verb == "RETR":
            if not valid(current):
                await s.reply("- No message to retrieve")
                continue
            data = text(current)
            if s.host.mode == "close-mid-message":
                data = data[:len(data) // 2]
                s.sent += data
                s.writer.write(data)
                await s.writer.drain()
                return
            # Not drained here: a client that reads only the start of the message (a delete)
            # still has its ACKD heard.
            s.sent += data
            s.writer.write(data)
        elif verb in ("ACKS", "ACKD", "NACK"):
            if verb == "ACKD" and valid(current):
                try:
                    os.remove(messages[current - 1][1])
                except FileNotFoundError:
                    pass
                deleted.add(current)
                s.events.append({"deleted": current})
            if verb != "NACK":
                current += 1
            await s.reply(f"={len(text(current))} characters in message {current}")
        elif verb == "FOLD":
            await s.reply(f"#{len(messages)} messages in your mailbox")
        elif verb == "QUIT":
            await s.reply("+ Bye, POP2 server signing off")
            return
        else:
            await s.reply("- Unrecognized command")


async def vesk_session(s):
    login = await mailbox_login(s)
    if login is None:
        return
    user, messages = login
    listing = None
    while True:
        command = await next_command(s)
        if command is None:
            return
        verb, words = command
        if verb == "HEAD":
            listing = []
            for number in range(len(messages), 0, -1):
                path = messages[number - 1][1]
                try:
                    data = read_message(path)
                    delivered = os.stat(path).st_mtime
                except FileNotFoundError:
                    continue
                listing.append(summary_line(number, data, delivered, "S" in flags_of(path)))
            listing.append(b"." + s.eol)
            await s.send(listing.pop(0))
        elif verb == "ACK":
            # One line per acknowledgement; the ones after the closing '.' get no answer.
            if listing:
                await s.send(listing.pop(0))
        elif verb == "MDFY":
            position = number_of(words[1]) if len(words) > 1 else 0
            number = len(messages) - position + 1
            if 1 <= position <= len(messages) and os.path.exists(messages[number - 1][1]):
                key, path = messages[number - 1]
                messages[number - 1] = (key, mark_seen(user.maildir, path))
                s.events.append({"opened": number})
                await s.reply(f"+ Message {number} marked opened")
            else:
                await s.reply("- No such message")
        elif verb == "QUIT":
            await s.reply("+ Bye, vesk server signing off")
            return
        else:
            await s.reply("- Unrecognized command")


async def stall(s):
    while await s.reader.read(65536):
        pass


# ---------------------------------------------------------------- the host

class Host:
    def __init__(self, users, log, crlf, mode):
        self.users, self.log, self.crlf, self.mode = users, log, crlf, mode
        self.name = socket.gethostname()

    def handler(self, service):
        async def handle(reader, writer):
            s = Session(self, service, reader, writer)
            try:
                if self.mode == "close":
                    return
                if self.mode == "stall":
                    await stall(s)
                    return
                await {"smtp": smtp_session, "pop": pop_session, "vesk": vesk_session}[service](s)
            except (ConnectionError, asyncio.IncompleteReadError):
                s.events.append({"connection": "lost"})
            finally:
                self.log.write(s.record())
                writer.close()
                try:
                    await writer.wait_closed()
                except ConnectionError:
                    pass
        return handle


def free_port(address):
    """A port on which nothing listens (bound once, then released)."""
    with socket.socket() as sock:
        sock.bind((address, 0))
        return sock.getsockname()[1]


def write_services(path, ports):
    temp = path + ".tmp"
    with open(temp, "w") as f:
        f.write("# ports of the local mail host\n")
        for name in ("smtp", "pop", "vesk"):
            f.write(f"{name}\t{ports[name]}/tcp\n")
    os.replace(temp, path)


async def serve(args):
    users = load_users(args.users)
    host = Host(users, Log(args.log), args.crlf, args.misbehave)
    wanted = {"smtp": args.smtp_port, "pop": args.pop_port, "vesk": args.vesk_port}
    servers, ports = [], {}
    for service, port in wanted.items():
        if host.mode == "refuse":
            ports[service] = port or free_port(args.host)
            continue
        server = await asyncio.start_server(host.handler(service), args.host, port,
                                            reuse_address=True)
        servers.append(server)
        ports[service] = server.sockets[0].getsockname()[1]
    write_services(args.services, ports)
    print(f"mailhost: smtp {ports['smtp']}, pop {ports['pop']}, vesk {ports['vesk']} on "
          f"{args.host}; services in {args.services}", file=sys.stderr, flush=True)
    stop = asyncio.Event()
    loop = asyncio.get_running_loop()
    for sig in (signal.SIGTERM, signal.SIGINT):
        # A host started in the background of a script ignores the terminal's Ctrl-C, which
        # belongs to the program in the foreground.
        if signal.getsignal(sig) != signal.SIG_IGN:
            loop.add_signal_handler(sig, stop.set)
    await stop.wait()
    for server in servers:
        server.close()
        await server.wait_closed()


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


def main(argv=None):
    parser = argparse.ArgumentParser(prog="mailhost.py", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)
    s = commands.add_parser("serve", help="serve SMTP, POP2 and vesk")
    s.add_argument("--users", required=True)
    s.add_argument("--services", required=True)
    s.add_argument("--log")
    s.add_argument("--host", default="127.0.0.1")
    s.add_argument("--crlf", action="store_true", help="POP2 and vesk lines end with CR LF")
    s.add_argument("--misbehave", choices=MODES)
    for name in ("smtp", "pop", "vesk"):
        s.add_argument(f"--{name}-port", type=int, default=0)
    d = commands.add_parser("seed", help="put sample messages into a Maildir")
    d.add_argument("maildir")
    d.add_argument("--user", default="ann")
    args = parser.parse_args(argv)
    try:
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
