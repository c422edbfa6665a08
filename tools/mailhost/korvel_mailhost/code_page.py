"""Text for a DOS screen: every character the client shows is one byte of code page 437.

Characters outside the code page are written the way a person would type them on a PC of
the time: typographic quotes and dashes as their plain forms, the euro sign as "EUR", an
accented letter the code page lacks as its base letter; anything else becomes "?".
Control characters never pass: the client keeps its files in DOS text mode, where a Ctrl-Z
ends a file, and the terminal must never receive one.
"""
import functools
import re
import unicodedata

SPELLED = {
    "\u2018": "'", "\u2019": "'", "\u201a": "'", "\u201b": "'", "\u2032": "'", "\u00b4": "'",
    "\u201c": '"', "\u201d": '"', "\u201e": '"', "\u201f": '"', "\u2033": '"',
    "\u2039": "<", "\u203a": ">",
    "\u2010": "-", "\u2011": "-", "\u2012": "-", "\u2013": "-", "\u2014": "--", "\u2015": "--",
    "\u2212": "-", "\u00ad": "",
    "\u2026": "...", "\u20ac": "EUR", "\u2022": "*", "\u2122": "(TM)",
    "\u00a9": "(C)", "\u00ae": "(R)", "\u00d7": "x", "\u2044": "/", "\u00b8": ",",
    "\u200b": "", "\u200c": "", "\u200d": "", "\u2060": "", "\ufeff": "",
    "\u00a0": " ", "\u2002": " ", "\u2003": " ", "\u2009": " ", "\u202f": " ",
    "\u0152": "OE", "\u0153": "oe",
    "\u00d8": "O", "\u00f8": "o", "\u0141": "L", "\u0142": "l", "\u0110": "D", "\u0111": "d",
    "\u00de": "Th", "\u00fe": "th", "\u00f0": "d",
}


@functools.lru_cache(maxsize=4096)
def _spelled(char: str) -> str:
    """The CP437 form of one character that is not plain printable ASCII."""
    if char in SPELLED:
        return SPELLED[char]
    if unicodedata.category(char)[0] == "C":
        return "?"
    try:
        char.encode("cp437")
        return char
    except UnicodeEncodeError:
        pass
    base = "".join(c for c in unicodedata.normalize("NFKD", char)
                   if not unicodedata.combining(c))
    if base and base != char:
        try:
            base.encode("cp437")
            if all(unicodedata.category(c)[0] != "C" for c in base):
                return base
        except UnicodeEncodeError:
            pass
    return "?"


def dos_text(text: str, keep: str = "\n") -> str:
    """`text` with every character the DOS screen cannot show replaced; the characters of
    `keep` (the line feed by default) are the only control characters left in. A tab is
    taken as one blank (wrapping places the text again)."""
    if text.isascii() and text.isprintable():
        return text
    return _unusual(keep).sub(lambda m: " " if m[0] == "\t" else _spelled(m[0]), text)


@functools.lru_cache(maxsize=8)
def _unusual(keep: str) -> "re.Pattern[str]":
    """Matches one character outside printable ASCII and `keep`."""
    return re.compile("[^ -~" + re.escape(keep) + "]")


# Letters whose base letter NFKD does not give.
ASCII_SPELLED = {"\u00df": "ss", "\u00e6": "ae", "\u00c6": "AE", "\u00f8": "o", "\u00d8": "O",
                 "\u0153": "oe", "\u0152": "OE", "\u0142": "l", "\u0141": "L", "\u0111": "d",
                 "\u0110": "D", "\u00fe": "th", "\u00de": "Th", "\u00f0": "d"}


def ascii_text(text: str) -> str:
    """`text` in printable ASCII alone: accented letters as their base letters, the rest as
    dos_text writes it, "?" for what has no ASCII form. The client takes a Subject or an
    address line only as far as its first character outside printable ASCII."""
    text = dos_text(text, keep="")
    if text.isascii():
        return text
    out = []
    for c in text:
        if c.isascii():
            out.append(c)
            continue
        base = ASCII_SPELLED.get(c) or "".join(
            b for b in unicodedata.normalize("NFKD", c) if not unicodedata.combining(b))
        out.append(base if base.isascii() and base.isprintable() and base else "?")
    return "".join(out)


def dos_bytes(text: str, keep: str = "\n") -> bytes:
    """`text` as the CP437 bytes the client stores and shows."""
    return dos_text(text, keep).encode("cp437")
