"""A mailbox as the client numbers it once MIME mail is taken apart: each message an entry,
and right below it in the listing an entry for each of its attachments.

The client lists the highest number first, so a message's attachment entries take the
numbers just under its own: message, then its first attachment, then the next. The login's
count is the count of entries. MDFY on any entry marks its message opened; ACKD of a
message's entry deletes the message (its attachment entries are then holes until the next
listing); ACKD of an attachment entry takes only that entry out of the listings that follow.
"""
import threading
from collections.abc import Callable, Iterable
from typing import Any, Protocol

from .code_page import dos_bytes
from .dos_view import DosView, dos_view, is_mime
from .maildir_store import open_message, read_head

Report = Callable[[str, str], None]


class MessageBox(Protocol):
    """A session's mailbox numbered by message, as the stores give it."""
    maildir: str
    entries: list[list[Any]]  # [key, where] of each message, oldest first

    def __len__(self) -> int: ...
    def listed(self, n: int) -> bool: ...
    def attempt(self, n: int, action: Callable[[str], Any]) -> Any: ...
    def text(self, n: int) -> bytes | None: ...
    def summary(self, n: int, report: Report) -> bytes: ...
    def delete(self, n: int) -> bool: ...
    def mark(self, n: int) -> bool: ...

# Fields of a summary line, as bytes
NUMBER_FIELD = slice(0, 10)
FROM_FIELD = slice(15, 30)
SUBJECT_FIELD = slice(45, 67)


def field_text(text: str, field: slice) -> bytes:
    """`text` as the bytes of a summary line's field: CP437, cut or filled with blanks."""
    width = field.stop - field.start
    return dos_bytes(text, keep="")[:width].ljust(width)


def with_field(line: bytes, field: slice, text: str) -> bytes:
    return line[:field.start] + field_text(text, field) + line[field.stop:]


class MessageFacts:
    """What the listing needs of one message: whether it has a DOS view, its sender and
    subject as the view shows them, and what its attachments are called."""

    def __init__(self, mime: bool, titles: Iterable[str] = (), sender: str = "",
                 subject: str = "") -> None:
        self.mime, self.titles = mime, list(titles)
        self.sender, self.subject = sender, subject


class MimeCatalog:
    """The facts of the messages the host has looked at, by mailbox and message key (a
    message's bytes never change under its key), and the attachment entries users have
    deleted. Shared by every session of the host."""

    LIMIT = 100_000  # messages remembered; past it the catalog starts afresh

    def __init__(self) -> None:
        self._facts: dict[tuple[str, str], MessageFacts] = {}
        self._hidden: set[tuple[str, str, int]] = set()
        self._lock = threading.Lock()

    def facts(self, box: MessageBox, n: int) -> MessageFacts:
        key = (box.maildir, box.entries[n - 1][0])
        with self._lock:
            known = self._facts.get(key)
        if known is not None:
            return known
        # Most mail has no MIME head: its header block alone says so. A message that cannot
        # be read now is listed as it is and looked at again at the next login.
        try:
            head = box.attempt(n, _head_of)
            data = box.text(n) if head is not None and is_mime(head) else None
        except OSError:
            return MessageFacts(False)
        if head is None:
            return MessageFacts(False)
        view = dos_view(data) if data is not None else None
        facts = (MessageFacts(True, [a.title for a in view.attachments], view.sender,
                              view.subject) if view else MessageFacts(False))
        with self._lock:
            if len(self._facts) >= self.LIMIT:
                self._facts.clear()
            self._facts[key] = facts
        return facts

    def hide(self, box: MessageBox, n: int, index: int) -> None:
        with self._lock:
            self._hidden.add((box.maildir, box.entries[n - 1][0], index))

    def hidden(self, box: MessageBox, n: int, index: int) -> bool:
        with self._lock:
            return (box.maildir, box.entries[n - 1][0], index) in self._hidden


def _head_of(path: str) -> bytes:
    with open_message(path) as f:
        return read_head(f) or b"\n"


class EntryBox:
    """A session's mailbox (`box`, numbered by message) numbered by entry. The DOS view of
    a message is made once for the connection, at its first use."""

    def __init__(self, box: MessageBox, catalog: MimeCatalog) -> None:
        self.box, self.catalog = box, catalog
        self.maildir = box.maildir
        # entry number - 1 -> (message number, attachment index or None for the message)
        self.slots: list[tuple[int, int | None]] = []
        for n in range(1, len(box) + 1):
            facts = catalog.facts(box, n) if box.listed(n) else MessageFacts(False)
            self.slots += [(n, k) for k in range(len(facts.titles) - 1, -1, -1)
                           if not catalog.hidden(box, n, k)]
            self.slots.append((n, None))
        self.removed: set[int] = set()
        self._views: dict[int, DosView | None] = {}

    def __len__(self) -> int:
        return len(self.slots)

    def slot(self, e: int) -> tuple[int, int | None]:
        return self.slots[e - 1] if 1 <= e <= len(self.slots) else (0, None)

    def listed(self, e: int) -> bool:
        n, _ = self.slot(e)
        return n > 0 and e not in self.removed and self.box.listed(n)

    def _view(self, n: int) -> DosView | None:
        if n not in self._views:
            data = self.box.text(n)
            self._views[n] = dos_view(data) if data is not None else None
        return self._views[n]

    def text(self, e: int) -> bytes | None:
        """The bytes RETR sends for entry e: a message's DOS view (or its stored bytes when
        it has none), an attachment's entry view; None when it is gone."""
        if not self.listed(e):
            return None
        n, k = self.slot(e)
        view = self._view(n) if k is not None or self.catalog.facts(self.box, n).mime else None
        if k is not None:
            return view.attachment_view(k) if view and k < len(view.attachments) else None
        if view is not None:
            return view.text
        return self.box.text(n)

    def summary(self, e: int, report: Report) -> bytes:
        """The listing line of entry e: its message's line, numbered for the entry, with
        FROM and SUBJECT as the DOS view shows them; an attachment's SUBJECT is "Att: " and
        its name."""
        n, k = self.slot(e)
        line = with_field(self.box.summary(n, report), NUMBER_FIELD, str(e))
        facts = self.catalog.facts(self.box, n) if self.box.listed(n) else MessageFacts(False)
        if not facts.mime:
            return line
        line = with_field(with_field(line, FROM_FIELD, facts.sender), SUBJECT_FIELD,
                          facts.subject)
        if k is not None and k < len(facts.titles):
            line = with_field(line, SUBJECT_FIELD, "Att: " + facts.titles[k])
        return line

    def plain_items(self, numbers: list[int]) -> list[tuple[int, str]]:
        """(entry, file) of the entries whose summary line is their message's own: listed
        messages without a DOS view, which the host's summary process can do from the file."""
        items = []
        for e in numbers:
            n, k = self.slot(e)
            if k is None and self.listed(e) and not self.catalog.facts(self.box, n).mime:
                items.append((e, self.box.entries[n - 1][1]))
        return items

    def path_of(self, e: int) -> str:
        return str(self.box.entries[self.slot(e)[0] - 1][1])

    def summaries(self, numbers: list[int], report: Report) -> list[bytes]:
        return [self.summary(e, report) for e in numbers]

    def delete(self, e: int) -> bool:
        """True when entry e was deleted now: its message, or its attachment entry alone."""
        if not self.listed(e):
            return False
        n, k = self.slot(e)
        if k is None:
            return self.box.delete(n)
        self.catalog.hide(self.box, n, k)
        self.removed.add(e)
        return True

    def mark(self, e: int) -> bool:
        n, _ = self.slot(e)
        return n > 0 and self.box.mark(n)
