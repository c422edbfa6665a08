"""The DOS file name an attachment is offered under.

uudecode writes the file its "begin 644 NAME" line names, in the client's own directory, and
the client refuses a name that is not a plain 8.3 name or that names one of the package's own
files and programs. The names made here are lower case, of the letters, digits, '-' and '_'
alone, and never one of the refused ones, so every attachment can be decoded.
"""
import mimetypes
import re
import unicodedata

from .code_page import dos_text

# The client's rule for names a stranger's mail may write: the package's files, the
# programs it starts (with any extension) and anything a DOS shell would run.
PACKAGE_FILES = {"korvel_.tmp", "korvel_.bin", "filter_.tmp", "kvupdate.cfg", "kvupdate.mak",
                 "makefile"}
PACKAGE_PROGRAMS = {"korvel", "kvfilter", "kvupdate", "forj", "uuencode", "uudecode", "kwi",
                    "command"}
RUNNABLE = {"exe": "ex_", "com": "co_", "bat": "ba_"}
# DOS takes these for its devices whatever the extension: a file of the name cannot be made.
DEVICES = {"con", "prn", "aux", "nul", "com1", "com2", "com3", "com4", "lpt1", "lpt2", "lpt3"}

NOT_NAME_CHARACTER = re.compile(r"[^a-z0-9_-]+")
FALLBACK_BASE = "part"


def is_package_name(name: str) -> bool:
    """True for a name the client refuses to write, in any case."""
    name = name.lower()
    base, _, ext = name.partition(".")
    return (name in PACKAGE_FILES or base in PACKAGE_PROGRAMS or ext in RUNNABLE or
            (base.startswith("kv_") and ext == "hlp"))


def _clean(part: str) -> str:
    """A piece of a name in the characters a DOS name keeps: each run of others one '_'."""
    plain = "".join(c for c in unicodedata.normalize("NFKD", part)
                    if not unicodedata.combining(c))
    ascii_text = dos_text(plain, keep="").encode("ascii", "replace").decode().lower()
    return NOT_NAME_CHARACTER.sub("_", ascii_text).strip("_")


def _extension_for(content_type: str | None) -> str:
    guessed = mimetypes.guess_extension(content_type or "", strict=False) or ""
    return _clean(guessed.lstrip("."))[:3]


class AttachmentNamer:
    """Names the attachments of one message, each unlike the others."""

    def __init__(self) -> None:
        self.taken: set[str] = set()
        # (base, ext) -> the digit to try next where names collide
        self.next_number: dict[tuple[str, str], int] = {}

    def name(self, original: str | None, content_type: str | None) -> str:
        """A lower-case DOS 8.3 name for an attachment called `original` (None or empty when
        the sender gave none)."""
        name = (original or "").replace("\\", "/").rsplit("/", 1)[-1].strip().lstrip(".")
        stem, dot, ext = name.rpartition(".")
        if not dot:
            stem, ext = ext, ""
        base = _clean(stem)[:8] or FALLBACK_BASE
        ext = _clean(ext)[:3] or _extension_for(content_type)
        ext = RUNNABLE.get(ext, ext)
        if ext == "hlp" and base.startswith("kv_"):
            ext = "hl_"

        def joined(b: str) -> str:
            return b + "." + ext if ext else b

        candidate = joined(base)
        number = self.next_number.get((base, ext), 0)
        while (candidate in self.taken or is_package_name(candidate) or
               candidate.partition(".")[0] in DEVICES):
            number += 1
            tail = str(number)
            candidate = joined(base[:8 - len(tail)] + tail)
        self.next_number[(base, ext)] = number
        self.taken.add(candidate)
        return candidate
