"""Lines of a text laid out for the mail browser, which shows 78 columns and no more."""
import re
import textwrap

WIDTH = 78
QUOTE = re.compile(r"(?:> ?)*")


def unflowed(text: str, delete_space: bool = False) -> str:
    """A format=flowed text as plain paragraphs: a line that ends in a blank runs on into the
    next one of the same quote depth (the blank dropped too with DelSp=yes); the signature
    separator "-- " and space-stuffing are kept apart as the format has it."""
    out = []
    carry: tuple[int, str] | None = None  # (depth, text so far) of a paragraph that runs on
    for line in text.split("\n"):
        marks = len(line) - len(line.lstrip(">"))
        body = line[marks:]
        if body.startswith(" "):
            body = body[1:]  # stuffed
        if carry is not None and carry[0] != marks:
            out.append(_quoted(*carry))
            carry = None
        soft = body.endswith(" ") and body != "-- "
        if soft and delete_space:
            body = body[:-1]
        joined = body if carry is None else carry[1] + body
        if soft:
            carry = (marks, joined)
        else:
            out.append(_quoted(marks, joined))
            carry = None
    if carry is not None:
        out.append(_quoted(*carry))
    return "\n".join(out)


def _quoted(depth: int, text: str) -> str:
    return ">" * depth + (" " if depth and text else "") + text


def wrapped(text: str, width: int = WIDTH) -> str:
    """`text` with no line longer than `width`: a longer line is broken at blanks (a word
    longer than a line at the width), its continuation lines keeping the quote marks."""
    out = []
    for line in text.split("\n"):
        if line != "-- ":  # the signature separator keeps its blank
            line = line.rstrip()
        if len(line) <= width:
            out.append(line)
            continue
        quote = QUOTE.match(line)
        prefix = quote[0] if quote else ""
        if len(prefix) > width // 2:
            prefix = ""
        room = width - len(prefix)
        # A word longer than a line is cut here, in one pass: textwrap cuts it piece by
        # piece, copying the rest each time, which takes seconds on a megabyte without blanks.
        body = re.sub(r"\S{%d,}" % (room + 1),
                      lambda m: " ".join(m[0][i:i + room] for i in range(0, len(m[0]), room)),
                      line[len(prefix):])
        out.extend(textwrap.wrap(body, width, initial_indent=prefix, subsequent_indent=prefix,
                                 break_on_hyphens=False) or [""])
    return "\n".join(out)
