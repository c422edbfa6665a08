"""The summary line of a message: 76 bytes under the receive screen's FROM, DATE, SUBJECT and
STATUS columns, made from the message's header block alone."""
import datetime
import email.header
import email.utils
import re

SUMMARY_WIDTH = 76
ESCAPED_BYTE = re.compile("[\udc80-\udcff]")
MONTHS = ("Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec")


def header_text(value: object) -> str:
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


def fit(text: str, width: int) -> bytes:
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


def head_headers(head: bytes) -> dict[str, str]:
    """The raw value of the first header of each name in a header block, names in lower
    case, read the way the standard parser reads a block (and gives its raw view): the block
    ends at the first line that starts no header, an mbox "From " line first is passed over,
    folded lines are joined as they are."""
    block: list[str] = []
    for line in LINE_BREAK.split(head.decode("ascii", "surrogateescape")):
        if not line:
            continue
        if not HEADER_START.match(line):
            break
        block.append(line)
    headers: dict[str, str] = {}
    name: str | None = None
    value: list[str] = []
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


def sender_of(text: str) -> str:
    match = SIMPLE_ADDRESS.fullmatch(text)
    if match:
        return match.group(1) or match.group(2) or match.group(3)
    name, address = email.utils.parseaddr(text)
    return name or address


def summary_line(number: int, data: bytes, delivered: float, opened: bool) -> bytes:
    """One listing line of 76 bytes; byte k shows at screen column k - 4 of the list, so the
    sender starts under FROM (byte 15), the date under DATE (31), the subject under SUBJECT
    (45); byte 67 is the client's tag mark and bytes 68-75 the status under STATUS. `data` is
    the message or its header block."""
    headers = head_headers(data)
    sender = (sender_of(header_text(headers.get("from"))) or
              header_text(headers.get("return-path")).strip("<>"))
    when: datetime.datetime | None = None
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

def blank_line(number: int, subject: str = "") -> bytes:
    """The listing line of a message that has no summary (it left the mailbox after the
    login, or cannot be read any more): the line keeps its place, so the lines after it keep
    their numbers."""
    return (fit(str(number), 10) + b" " * 5 + fit("", 15) + b" " + fit("", 13) + b" " +
            fit(subject, 22) + b" " + b" " * 8)

