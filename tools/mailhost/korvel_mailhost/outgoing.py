"""A message as the client sends it, made into mail today's servers and readers take.

The client sends a Subject line, no empty line after it, the text in code page 437 (or
whatever the user's editor wrote) and a binary file as a uuencoded block. Going out through
the relay it becomes a MIME message: the head read as local delivery reads it, From the
user's address, To every recipient, Date, Message-ID and MIME-Version added, the text as
UTF-8 text/plain and each uuencoded block a base64 attachment under its own name.

Of the head only the lines a writer sets are taken (Subject, Reply-To, In-Reply-To,
References, Keywords, Comments, X-...), each once; the head ends at the first other line,
which stays text with everything after it. A forward sends the received message after its
Subject line: its Return-Path, From, Date and Subject are the forwarded message's, and are
shown in its text, not made the head of the new one.
"""
import binascii
import email.message
import email.policy
import email.utils
import mimetypes
import re
from typing import Any

HEADER_LINE = re.compile(rb"^[!-9;-~]+:")
UU_BEGIN = re.compile(r"^begin [0-7]{3,4} (\S.*?)\s*$")
WRITERS_HEADERS = {"subject", "reply-to", "in-reply-to", "references", "keywords", "comments"}
LONGEST_LINE = 998  # longer lines cannot go as 7bit


def complete_address(name: str, mail_domain: str) -> str:
    """A bare user name as an address of the mail domain; an address as it is."""
    if "@" in name or not mail_domain:
        return name
    return f"{name}@{mail_domain}"


def split_head(data: bytes) -> tuple[list[tuple[str, str]], bytes]:
    """(header fields, text): the head the client's message starts with, read as local
    delivery reads it (lines that look like header lines, and their continuations), as far as
    its lines are a writer's, and the rest. No empty line is needed between them."""
    lines = data.split(b"\n")
    count = 0
    while count < len(lines) and (HEADER_LINE.match(lines[count]) or
                                  (count > 0 and lines[count][:1] in (b" ", b"\t"))):
        count += 1
    taken: list[tuple[str, str]] = []
    end = 0
    for name, value, start, stop in _header_fields(lines[:count]):
        key = name.lower()
        if (key not in WRITERS_HEADERS and not key.startswith("x-")) or \
                any(key == n.lower() for n, _ in taken):
            break
        taken.append((name, value))
        end = stop
    text = b"\n".join(lines[end:])
    if end == count and text.startswith(b"\n"):
        text = text[1:]  # the empty line that ends the head
    return taken, text


def as_text(raw: bytes) -> str:
    """Bytes the user typed as text: valid UTF-8 is taken as it is, anything else is code
    page 437, the client's own."""
    try:
        return raw.decode("utf-8")
    except UnicodeDecodeError:
        return raw.decode("cp437")


def uuencoded_files(text: str) -> tuple[str, list[tuple[str, bytes]]]:
    """(text, files): the text without its uuencoded blocks, and (name, bytes) for each
    block. A block that does not decode stays in the text as it was."""
    lines = text.split("\n")
    kept: list[str] = []
    files: list[tuple[str, bytes]] = []
    i = 0
    while i < len(lines):
        begin = UU_BEGIN.match(lines[i])
        if begin:
            block = _block(lines, i + 1)
            if block is not None:
                files.append((begin.group(1), block[0]))
                i = block[1] + 1
                continue
        kept.append(lines[i])
        i += 1
    return "\n".join(kept), files


def _block(lines: list[str], start: int) -> tuple[bytes, int] | None:
    """(bytes, index of the end line) of the block starting at `start`, or None."""
    out: list[bytes] = []
    for j in range(start, len(lines)):
        line = lines[j].rstrip("\r")
        if line == "end":
            return b"".join(out), j
        if not line:
            continue
        try:
            out.append(binascii.a2b_uu(line.encode("latin-1")))
        except (binascii.Error, UnicodeEncodeError):
            return None
    return None


def outgoing_message(data: bytes, sender: str, recipients: list[str], mail_domain: str,
                     date: str | None = None) -> email.message.EmailMessage:
    """The MIME message (an EmailMessage) for the client's message bytes `data` (LF line
    ends, dots undone), sent by the address `sender` to the addresses `recipients`."""
    head, body = split_head(data.replace(b"\r\n", b"\n"))
    if body.endswith(b"\n\n"):
        body = body[:-1]  # the line end the client puts before its end of data
    message = email.message.EmailMessage(policy=email.policy.SMTP)
    message["From"] = sender
    message["To"] = ", ".join(recipients)
    message["Date"] = date or email.utils.formatdate(localtime=True)
    message["Message-ID"] = email.utils.make_msgid(domain=mail_domain or None)
    for name, value in head:
        try:
            message[name] = value
        except (ValueError, TypeError, IndexError):  # a value the header cannot hold
            pass
    text, files = uuencoded_files(as_text(body))
    if text.strip() or not files:
        ascii_lines = text.isascii() and all(len(ln) <= LONGEST_LINE for ln in text.split("\n"))
        message.set_content(text, subtype="plain", charset="utf-8",
                            cte="7bit" if ascii_lines else "quoted-printable")
    for name, payload in files:
        ctype = mimetypes.guess_type(name, strict=False)[0] or "application/octet-stream"
        maintype, subtype = ctype.split("/", 1)
        message.add_attachment(payload, maintype=maintype, subtype=subtype, filename=name)
    for part in message.iter_attachments():
        del part["MIME-Version"]  # the message's own is the one that counts
    if "MIME-Version" not in message:
        message["MIME-Version"] = "1.0"
    return message


def _header_fields(head: list[bytes]) -> list[tuple[str, str, int, int]]:
    """(name, value, first line, line after it) of each header, continuations joined, the
    value read as text with its line breaks taken out (a header never carries one on)."""
    fields: list[tuple[str, str, int, int]] = []
    for index, line in enumerate(head):
        text = as_text(line).rstrip("\r")
        if text[:1] in (" ", "\t") and fields:
            name, value, start, _ = fields[-1]
            fields[-1] = (name, value + " " + text.strip(), start, index + 1)
        else:
            name, _, value = text.partition(":")
            fields.append((name.strip(), value.strip(), index, index + 1))
    return [(n, " ".join(v.split()), start, stop) for n, v, start, stop in fields]
