"""The DOS view of a MIME message: what the client is served in place of the stored bytes.

The client reads plain text in code page 437 and finds a binary file only as a uuencoded
block near the top of a message. A message with MIME-Version or Content-Type is therefore
shown as a short head of decoded headers, the text (the first plain text part, else the HTML
rendered as text) in code page 437 wrapped to the browser's 78 columns, and a list of its
attachments; each attachment is an entry of its own whose view is a head and at once its
"begin 644" block. The view depends on the message's bytes alone, so every connection makes
the same one. A message without either header is served as it is stored.
"""
import binascii
import codecs
import email.errors
import email.parser
import email.policy
import email.utils
import re
import textwrap
from dataclasses import dataclass, field
from email.message import Message
from typing import Any

from .attachment_names import AttachmentNamer
from .code_page import ascii_text, dos_bytes, dos_text
from .html_text import html_as_text
from .text_layout import WIDTH, unflowed, wrapped

HEADER_LIMIT = 4096   # characters of one header value that are parsed
HEADER_SHOWN = 998    # characters of one header shown: the longest line mail may have
MAX_DEPTH = 20        # levels of nested parts taken apart; a deeper part is one attachment
MAX_ATTACHMENTS = 100  # entries listed for one message; the rest are counted in a note
UU_LINE = 45          # bytes of a file on one line of a uuencoded block

BASE64_DEFECTS = (email.errors.InvalidBase64PaddingDefect,
                  email.errors.InvalidBase64CharactersDefect,
                  email.errors.InvalidBase64LengthDefect)
MIME_HEADER = re.compile(rb"^(?:mime-version|content-type)[ \t]*:", re.I | re.M)


class _BoundedPolicy(email.policy.EmailPolicy):
    """The standard policy, but a header is parsed from its first HEADER_LIMIT characters:
    the parser of structured headers takes time far beyond the length of a long header."""

    def header_fetch_parse(self, name: str, value: str) -> Any:
        return super().header_fetch_parse(name, value[:HEADER_LIMIT])


POLICY = _BoundedPolicy()


def is_mime(data: bytes) -> bool:
    """True when the message's header block names MIME-Version or Content-Type."""
    end = re.search(rb"\r?\n\r?\n", data)
    head = data[:end.start() + 1] if end else data
    return MIME_HEADER.search(head) is not None


@dataclass
class Attachment:
    name: str           # the DOS name its block is decoded under
    title: str          # what the sender called it, as DOS text
    content_type: str
    size: int           # bytes of the decoded file
    part: Any = field(repr=False)  # the Message, or a _Body given whole
    whole: bool = False  # the part as it stands (a part nested too deep), not its payload
    decoded: bytes | None = field(default=None, repr=False)  # kept from the count of its size

    def data(self) -> bytes:
        if self.decoded is not None:
            return self.decoded
        if self.whole:
            return _flattened(self.part)
        return _payload(self.part)


@dataclass
class DosView:
    text: bytes                          # the view of the message itself
    attachments: list[Attachment]        # in the order the message has them
    sender: str                          # for the summary line's FROM: name, else address
    subject: str
    head: dict[str, str]                 # "return-path", "from", "date": the entries' head

    def attachment_view(self, index: int) -> bytes:
        """The view of attachment `index`: a short head and at once its uuencoded block."""
        item = self.attachments[index]
        lines = [f"Return-Path: {self.head['return-path']}", f"From: {self.head['from']}"]
        if self.head["date"]:
            lines.append(f"Date: {self.head['date']}")
        lines += [f"Subject: Att: {ascii_text(item.title)}", "", f"begin 644 {item.name}"]
        return dos_bytes("\n".join(lines) + "\n") + uuencoded(item.data())


# uuencoding and base64 cut the same 6-bit groups; they only write them with other
# characters. So a whole file is base64-encoded in one call and written over.
UU_ALPHABET = bytes.maketrans(
    b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=",
    bytes([0x60]) + bytes(range(0x21, 0x60)) + b"`")


def uuencoded(data: bytes) -> bytes:
    """The lines of a uuencoded block after its begin line, up to and with "end"."""
    groups = binascii.b2a_base64(data, newline=False).translate(UU_ALPHABET)
    full, rest = divmod(len(data), UU_LINE)
    encoded_line = UU_LINE // 3 * 4
    lines = [b"M" + groups[i:i + encoded_line] + b"\n"
             for i in range(0, full * encoded_line, encoded_line)]
    if rest:
        lines.append(bytes([0x20 + rest]) + groups[full * encoded_line:] + b"\n")
    return b"".join(lines) + b"`\nend\n"


def dos_view(data: bytes, with_text: bool = True) -> DosView | None:
    """The view of a stored message (bytes), or None when it is no MIME message and is
    served as it is. Without `with_text` the text is left out (its HTML, the slow part, is
    not rendered): what a listing needs, the head and the attachments, is all there."""
    if not is_mime(data):
        return None
    notes: list[str] = []
    try:
        message = email.parser.BytesParser(policy=POLICY).parsebytes(data)
        parts = _Parts(notes, with_text)
        parts.collect(message, 0)
    except Exception as e:
        # Nesting deeper than the parser can follow, or a part the email package cannot
        # take at all: the head as it is, the rest one part.
        message = email.parser.BytesParser(policy=POLICY).parsebytes(data, headersonly=True)
        why = ("are nested too deeply" if isinstance(e, RecursionError) else
               "could not be read")
        notes = [f"[The message's parts {why} to be taken apart: its body is given whole "
                 "as one attachment.]"]
        parts = _Parts(notes)
        parts.add_attachment(message, whole_body=data)
    return _assemble(message, parts, notes)


class _Parts:
    """The text and the attachments of a message, gathered part by part."""

    def __init__(self, notes: list[str], with_text: bool = True) -> None:
        self.notes = notes
        self.with_text = with_text
        self.texts: list[str] = []  # pieces of the text, in order
        self.have_text = False
        self.attachments: list[Attachment] = []
        self.left_out = 0
        self.namer = AttachmentNamer()

    def collect(self, part: Message, depth: int) -> None:
        if part.is_multipart():
            if depth >= MAX_DEPTH:
                self.notes.append(f"[Parts nested deeper than {MAX_DEPTH} levels are given "
                                  "whole as one attachment.]")
                self.add_attachment(part, whole=True)
                return
            children = part.get_payload()
            if part.get_content_type() == "message/rfc822" and children:
                self.forwarded(children[0], depth)
                return
            if part.get_content_type() == "multipart/alternative":
                children = [_preferred(children)] if children else []
            for child in children:
                self.collect(child, depth + 1)
            return
        ctype = part.get_content_type()
        inline = part.get_content_disposition() != "attachment" and not part.get_filename()
        if ctype in ("text/plain", "text/html") and inline and (
                not self.have_text or ctype == "text/plain"):
            if self.with_text:
                self.texts.append(self.text_of(part))
            self.have_text = True
            return
        self.add_attachment(part)

    def forwarded(self, inner: Message, depth: int) -> None:
        lines = ["---------- Forwarded message ----------"]
        for name in ("From", "Date", "Subject", "To"):
            value = header_value(inner, name)
            if value:
                lines.append(f"{name}: {value}")
        self.texts.append("\n".join(lines))
        had_text, self.have_text = self.have_text, False
        self.collect(inner, depth + 1)
        self.have_text = had_text or self.have_text

    def text_of(self, part: Message) -> str:
        raw = _payload(part)
        if any(isinstance(d, BASE64_DEFECTS) for d in part.defects):
            self.notes.append("[The text came damaged (its base64 is broken): what could be "
                              "read is shown.]")
        text = self.decoded(raw, part.get_content_charset())
        text = text.replace("\r\n", "\n").replace("\r", "\n")
        if part.get_content_type() == "text/html":
            text, note = html_as_text(text)
            if note:
                self.notes.append(note)
        elif _param(part, "format") == "flowed":
            text = unflowed(text, _param(part, "delsp") == "yes")
        return text

    def decoded(self, raw: bytes, charset: str | None) -> str:
        charset = (charset or "us-ascii").strip()
        known = True
        try:
            return raw.decode(codecs.lookup(charset).name)
        except LookupError:
            known = False
        except UnicodeDecodeError:
            pass
        shown = dos_text(charset, keep="")[:40]
        try:
            text = raw.decode("utf-8")
            if known and not charset.lower().replace("-", "").endswith("ascii"):
                self.notes.append(f'[The text was not in "{shown}" as it said: it is read '
                                  "as UTF-8.]")
            elif not known:
                self.notes.append(f'[The text\'s character set "{shown}" is unknown: it is '
                                  "read as UTF-8.]")
            return text
        except UnicodeDecodeError:
            self.notes.append(f'[The text is not in its character set "{shown}": it is read '
                              "as Windows Latin-1; letters may be wrong.]")
            return raw.decode("cp1252", "replace")

    def add_attachment(self, part: Message, whole: bool = False,
                       whole_body: bytes | None = None) -> None:
        if len(self.attachments) >= MAX_ATTACHMENTS:
            self.left_out += 1
            return
        data = None
        kept: Any = part
        if whole_body is not None:
            body = whole_body.split(b"\n\n", 1)[-1]
            title, ctype, size = "message body", "text/plain", len(body)
            kept = _Body(body)
        elif whole:
            title, ctype, size = "nested parts", part.get_content_type(), len(_flattened(part))
        else:
            ctype = part.get_content_type()
            title = dos_text(" ".join((part.get_filename() or "").split()), keep="")[:60]
            data = _payload(part)
            size = len(data)
            if any(isinstance(d, BASE64_DEFECTS) for d in part.defects):
                self.notes.append(f"[The attachment {title or ctype} came damaged (its base64 "
                                  "is broken): what could be read is given.]")
        name = self.namer.name(title, ctype)
        self.attachments.append(Attachment(name, title or name, ctype, size, kept,
                                           whole or whole_body is not None, data))


class _Body:
    """A body given whole: stands for a part whose flattened form is these bytes."""

    def __init__(self, data: bytes) -> None:
        self.data = data


def _preferred(children: list[Message]) -> Message:
    """The alternative to show: plain text first, else HTML, else the richest (last)."""
    for wanted in ("text/plain", "text/html"):
        for child in children:
            if child.get_content_type() == wanted:
                return child
    for child in children:
        if child.is_multipart() and any(p.get_content_type() == "text/plain"
                                        for p in child.get_payload()
                                        if not isinstance(p, str)):
            return child
    return children[-1]


def _param(part: Message, name: str) -> str:
    """A Content-Type parameter in lower case, "" when absent (an RFC 2231 value joined)."""
    value = part.get_param(name, "")
    return email.utils.collapse_rfc2231_value(value).lower() if value else ""


def _payload(part: Message) -> bytes:
    data = part.get_payload(decode=True)
    return data if isinstance(data, bytes) else b""


def _flattened(part: Any) -> bytes:
    if isinstance(part, _Body):
        return part.data
    try:
        return part.as_bytes(policy=POLICY)
    except (RecursionError, LookupError, ValueError, TypeError):
        return b""


def header_value(message: Message, name: str) -> str:
    """A header's text decoded from its encoded words, on one line, as DOS text."""
    try:
        value = message.get(name)
    except Exception:  # a header the parser cannot take: shown as it came
        value = dict((k.lower(), v) for k, v in message.raw_items()).get(name.lower())
    if value is None:
        return ""
    return dos_text(" ".join(str(value).split())[:HEADER_SHOWN], keep="")


def _addresses(message: Message, name: str) -> list[tuple[str, str]]:
    """(display name, address) pairs of an address header."""
    found: list[tuple[str, str]] = []
    try:
        header = message.get(name)
        found = [(a.display_name, a.addr_spec) for a in getattr(header, "addresses", ())]
    except Exception:
        pass
    if not found and message.get(name) is not None:
        found = email.utils.getaddresses([str(message.get(name))])
    return [(dos_text(" ".join(n.split()), keep=""), _address_text(a)) for n, a in found
            if a or n]


def _address_text(address: str) -> str:
    """An address as one word the client can take: no blank, no bracket, no control."""
    return re.sub(r"[\s<>()]", "", ascii_text(address or ""))


def _assemble(message: Message, parts: "_Parts", notes: list[str]) -> DosView:
    senders = _addresses(message, "from")
    answer = _addresses(message, "reply-to") or senders
    name, address = senders[0] if senders else ("", "")
    from_text = f"{address} ({name})" if name and address else (address or name)
    head = {"return-path": f"<{answer[0][1] if answer else ''}>", "from": from_text,
            "date": header_value(message, "date")}
    subject = header_value(message, "subject")
    lines = [f"Return-Path: {head['return-path']}", f"From: {from_text}"]
    for field_name in ("To", "Cc"):
        value = header_value(message, field_name)
        if value:
            lines.append(f"{field_name}: {value}")
    if head["date"]:
        lines.append(f"Date: {head['date']}")
    # The client takes its Reply subject only as far as printable ASCII goes.
    lines.append(f"Subject: {ascii_text(subject)}")
    body = "\n\n".join(t.strip("\n") for t in parts.texts).strip("\n")
    if parts.left_out:
        notes.append(f"[{parts.left_out} more parts are not listed.]")
    tail: list[str] = []
    if parts.attachments:
        tail.append("Attachments, each an entry of its own below this message:")
        tail += [f"  {a.name:<12}  {a.content_type}, {a.size:,} bytes"
                 + (f"  ({a.title})" if a.title != a.name else "")
                 for a in parts.attachments]
    text = "\n".join(textwrap.fill(line, WIDTH, subsequent_indent="    ",
                                   break_on_hyphens=False) for line in lines) + "\n\n"
    if body:
        text += wrapped(dos_text(body)) + "\n"
    for block in (notes, tail):
        if block:
            text += "\n" + wrapped("\n".join(block)) + "\n"
    return DosView(dos_bytes(text), parts.attachments, name or address, subject, head)
