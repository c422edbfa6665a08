"""A mailbox as the client numbers it once MIME mail is taken apart: each message an entry,
and right below it in the listing an entry for each of its attachments.

The client lists the highest number first, so a message's attachment entries take the
numbers just under its own: message, then its first attachment, then the next. The login's
count is the count of entries. MDFY on any entry marks its message opened; ACKD of a
message's entry deletes the message (its attachment entries are then holes until the next
listing); ACKD of an attachment entry takes only that entry out of the listings that follow.
"""
import contextlib
import threading
from collections.abc import AsyncGenerator, Callable, Iterable
from typing import Any, Protocol, TypeVar

from .code_page import dos_bytes
from .dos_view import DosView, dos_view, is_mime
from .store import Deleted
from .summary import blank_line
from .wire_form import wire_form_by_piece

T = TypeVar("T")


class MessageBox(Protocol):
    """A session's mailbox numbered by message (session_mailbox.SessionMailbox). Its
    methods block, but `summaries` and `run`, which runs one of them where its store wants."""
    mailbox_id: str

    def __len__(self) -> int: ...
    def key(self, n: int) -> str | None: ...
    def listed_key(self, n: int) -> str | None: ...
    def listed(self, n: int) -> bool: ...
    def live_keys(self) -> list[str | None]: ...
    def listed_keys(self) -> list[str | None]: ...
    def is_hole(self, n: int) -> bool: ...
    def hidden_entries(self) -> set[tuple[str, int]]: ...
    def hide_entry(self, n: int, index: int) -> None: ...
    def heads(self, numbers: list[int]) -> dict[int, bytes]: ...
    def text(self, n: int) -> bytes | None: ...
    def wire_text(self, n: int, crlf: bool) -> bytes | None: ...
    def delete(self, n: int) -> Deleted: ...
    def mark(self, n: int) -> bool: ...
    def fix(self) -> None: ...
    async def summaries(self, numbers: list[int]) -> list[bytes]: ...
    def listing(self, batches: list[list[int]]) -> AsyncGenerator[list[bytes], None]: ...
    async def run(self, call: Callable[..., T], *args: Any) -> T: ...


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
    message's bytes never change under its key). Shared by every session of the host."""

    LIMIT = 100_000  # messages remembered; past it the catalog starts afresh

    def __init__(self) -> None:
        # mailbox -> message key -> facts; a dict a mailbox, so that a lookup of a whole
        # listing is one dict's gets
        self._boxes: dict[str, dict[str, MessageFacts]] = {}
        self._count = 0
        self._lock = threading.Lock()

    def _facts(self, box: MessageBox) -> dict[str, MessageFacts]:
        with self._lock:
            return self._boxes.get(box.mailbox_id, {})

    def known(self, box: MessageBox, n: int) -> MessageFacts | None:
        """The facts of message n when the catalog has them (also for a message gone since
        the listing, so its entries keep their numbers)."""
        key = box.listed_key(n)
        return self._facts(box).get(key) if key is not None else None

    def known_keys(self, box: MessageBox,
                   keys: list[str | None]) -> list[MessageFacts | None]:
        """known() of many messages at once, by their keys."""
        get = self._facts(box).get
        return [get(key) if key is not None else None for key in keys]

    def learn(self, box: MessageBox) -> None:
        """Looks at the messages of `box` the catalog does not know yet. Most mail has no
        MIME head: the header blocks, fetched together, say so; only the MIME ones are read
        whole. A message that cannot be read now is listed as it is and looked at again at
        the next login."""
        keys = box.live_keys()
        facts_of = self._facts(box)
        unknown = [n for n, key in enumerate(keys, 1) if key is not None and key not in facts_of]
        heads = box.heads(unknown) if unknown else {}
        for n, head in heads.items():
            data = box.text(n) if is_mime(head) else None
            view = dos_view(data, with_text=False) if data is not None else None
            facts = (MessageFacts(True, [a.title for a in view.attachments], view.sender,
                                  view.subject) if view else MessageFacts(False))
            with self._lock:
                if self._count >= self.LIMIT:
                    self._boxes, self._count = {}, 0  # a new dict: lookups under way keep theirs
                known = self._boxes.setdefault(box.mailbox_id, {})
                self._count += str(keys[n - 1]) not in known
                known[str(keys[n - 1])] = facts


class EntryBox:
    """A session's mailbox (`box`, numbered by message) numbered by entry. The DOS view of
    a message is made once for the connection, at its first use. Made and used as the box
    is: its methods block, but `summaries` and `run`."""

    def __init__(self, box: MessageBox, catalog: MimeCatalog) -> None:
        self.box, self.catalog = box, catalog
        self._number()

    def _number(self) -> None:
        box, catalog = self.box, self.catalog
        catalog.learn(box)
        live = box.live_keys()
        # A hole keeps the entries it was listed with, so the numbers above it stay.
        listed = [key if live[n - 1] is not None or box.is_hole(n) else None
                  for n, key in enumerate(box.listed_keys(), 1)]
        known = catalog.known_keys(box, listed)
        # entry number - 1 -> (message number, attachment index or None)
        self.slots: list[tuple[int, int | None]] = []
        self.by_message = False  # whether entry e is message e, for every e
        # ... and no message has a DOS view of its own (as the catalog knew at the login)
        self.plain = False
        self.present = 0  # entries of the messages there now: the login's count
        if not any(facts is not None and facts.titles for facts in known):
            # No attachment entries (most mailboxes): an entry a message.
            self.slots = [(n, None) for n in range(1, len(live) + 1)]
            self.by_message = True
            self.plain = not any(facts is not None and facts.mime for facts in known)
            self.present = len(live) - sum(key is None and box.is_hole(n)
                                           for n, key in enumerate(live, 1))
        else:
            # Deleted attachment entries are kept with the user's listing, so that every
            # instance of the host numbers alike and a restart forgets none.
            hidden = box.hidden_entries()
            for n, (key, facts) in enumerate(zip(live, known), 1):
                slots: list[tuple[int, int | None]] = [
                    (n, k) for k in range(len(facts.titles) - 1, -1, -1)
                    if (str(listed[n - 1]), k) not in hidden] if facts is not None else []
                slots.append((n, None))
                self.slots += slots
                if not box.is_hole(n):
                    self.present += len(slots)
        self.removed: set[int] = set()
        self._views: dict[int, DosView | None] = {}

    def __len__(self) -> int:
        return len(self.slots)

    def slot(self, e: int) -> tuple[int, int | None]:
        return self.slots[e - 1] if 1 <= e <= len(self.slots) else (0, None)

    def listed(self, e: int) -> bool:
        n, _ = self.slot(e)
        return n > 0 and e not in self.removed and self.box.listed(n)

    def is_hole(self, e: int) -> bool:
        n, _ = self.slot(e)
        return n > 0 and self.box.is_hole(n)

    async def run(self, call: Callable[..., T], *args: Any) -> T:
        return await self.box.run(call, *args)

    def fix(self) -> None:
        """HEAD: the box's listing fixed anew, and numbered by entry again."""
        self.box.fix()
        self._number()

    def _view(self, n: int) -> DosView | None:
        if n not in self._views:
            data = self.box.text(n)
            self._views[n] = dos_view(data) if data is not None else None
        return self._views[n]

    def _mime(self, n: int) -> bool:
        facts = self.catalog.known(self.box, n)
        return facts is not None and facts.mime

    def text(self, e: int) -> bytes | None:
        """The bytes RETR sends for entry e: a message's DOS view (or its stored bytes when
        it has none), an attachment's entry view; None when it is gone."""
        if not self.listed(e):
            return None
        n, k = self.slot(e)
        view = self._view(n) if k is not None or self._mime(n) else None
        if k is not None:
            return view.attachment_view(k) if view and k < len(view.attachments) else None
        if view is not None:
            return view.text
        return self.box.text(n)

    def wire_text(self, e: int, crlf: bool) -> bytes | None:
        """What text(e) gives, in the form RETR sends it. A message served as it is stored
        is put in that form by its store, which may do so while the text still comes."""
        n, k = self.slot(e)
        if not self.listed(e) or k is not None or self._mime(n):
            data = self.text(e)
            return None if data is None else wire_form_by_piece(data, crlf)
        return self.box.wire_text(n, crlf)

    async def summaries(self, numbers: list[int]) -> list[bytes]:
        """The listing lines of entries: each its message's line, numbered for the entry,
        with FROM and SUBJECT as the DOS view shows them; an attachment's SUBJECT is "Att: "
        and its name."""
        slots = [self.slot(e) for e in numbers]
        return self._entry_lines(numbers, slots, await self.box.summaries([n for n, _ in slots]))

    async def listing(self, batches: list[list[int]]) -> AsyncGenerator[list[bytes], None]:
        """summaries() of each batch of entries in turn, as the listing asks for them."""
        slots: list[list[tuple[int, int | None]]] | None = None
        messages = batches  # with an entry a message, entry e is message e
        if not self.by_message:
            every, count = self.slots, len(self.slots)
            slots = [[every[e - 1] if 1 <= e <= count else (0, None) for e in batch]
                     for batch in batches]
            messages = [[n for n, _ in s] for s in slots]
        async with contextlib.aclosing(self.box.listing(messages)) as made:
            at = 0
            async for lines in made:
                yield self._entry_lines(batches[at], slots[at] if slots else None, lines)
                at += 1

    def _entry_lines(self, numbers: list[int], slots: list[tuple[int, int | None]] | None,
                     lines: list[bytes]) -> list[bytes]:
        """The lines of the entries `numbers` (their `slots`; None when each is its message)
        from their messages' `lines`."""
        if self.plain:
            # Most mail: the store's lines as they are (a message not listed any more has its
            # blank line from the store already).
            return lines
        messages = numbers if slots is None else [n for n, _ in slots]
        known = self.catalog.known_keys(self.box, [self.box.listed_key(n) for n in messages])
        if slots is None:
            slots = [(e, None) for e in numbers]
        out = []
        for e, (n, k), line, facts in zip(numbers, slots, lines, known):
            if k is None and e == n and (facts is None or not facts.mime):
                # most mail: the store's line as it is
                out.append(line if self.box.listed(n) else blank_line(e, "(no longer here)"))
                continue
            if not self.listed(e):
                out.append(blank_line(e, "(no longer here)"))
                continue
            if e != n:
                line = with_field(line, NUMBER_FIELD, str(e))
            if facts is not None and facts.mime:
                line = with_field(with_field(line, FROM_FIELD, facts.sender), SUBJECT_FIELD,
                                  facts.subject)
                if k is not None and k < len(facts.titles):
                    line = with_field(line, SUBJECT_FIELD, "Att: " + facts.titles[k])
            out.append(line)
        return out

    def delete(self, e: int) -> Deleted:
        """Entry e's message deleted, or its attachment entry alone taken out."""
        if not self.listed(e):
            return Deleted.GONE
        n, k = self.slot(e)
        if k is None:
            return self.box.delete(n)
        self.box.hide_entry(n, k)
        self.removed.add(e)
        return Deleted.YES

    def mark(self, e: int) -> bool:
        n, _ = self.slot(e)
        return n > 0 and self.box.mark(n)
