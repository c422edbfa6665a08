"""The mailbox as one session numbers it: a store, the numbering of its login and what the
session itself did (deleted, found gone).

Its methods block, as the store's do: a session calls them through `run`, one at a time, so
they run where the store wants (worker threads for a Maildir, the session's own thread for
an IMAP account). `summaries` awaits by itself."""
from collections.abc import AsyncGenerator, Callable
from typing import Any, TypeVar

from .listing_state import ListingState
from .numbering import Numbering
from .store import Deleted, Store

T = TypeVar("T")


class SessionMailbox:
    def __init__(self, store: Store, state: ListingState, fixed: list[str],
                 present: list[str], mailbox_id: str) -> None:
        self.store, self.state = store, state
        self.mailbox_id = mailbox_id  # names the mailbox among all the host serves
        self.present = present  # the keys at the login, oldest first
        self.numbering = Numbering(fixed, present)
        self.deleted: set[int] = set()
        self.gone: set[int] = set()

    def __len__(self) -> int:
        return len(self.numbering)

    def key(self, n: int) -> str | None:
        """The store's key of message n while the session may still reach it."""
        return self.numbering.key(n) if n not in self.deleted and n not in self.gone else None

    def listed_key(self, n: int) -> str | None:
        return self.numbering.listed_key(n)

    def live_keys(self) -> list[str | None]:
        """key() of every number, 1 up."""
        keys = list(self.numbering.keys)
        for n in self.deleted | self.gone:
            if 1 <= n <= len(keys):
                keys[n - 1] = None
        return keys

    def listed_keys(self) -> list[str | None]:
        """listed_key() of every number, 1 up."""
        return list(self.numbering.listed_keys)

    def listed(self, n: int) -> bool:
        return self.key(n) is not None

    def is_hole(self, n: int) -> bool:
        """Message n was removed by another mail program since the listing was fixed."""
        return self.numbering.is_hole(n)

    async def run(self, call: Callable[..., T], *args: Any) -> T:
        return await self.store.run(call, *args)

    def heads(self, numbers: list[int]) -> dict[int, bytes]:
        keys = {key: n for n in numbers if (key := self.key(n)) is not None}
        found = self.store.heads(list(keys)) if keys else {}
        return {keys[key]: head for key, head in found.items()}

    def text(self, n: int) -> bytes | None:
        return self._found(n, self.store.text)

    def wire_text(self, n: int, crlf: bool) -> bytes | None:
        return self._found(n, lambda key: self.store.wire_text(key, crlf))

    def _found(self, n: int, read: Callable[[str], bytes | None]) -> bytes | None:
        """What `read` gives for message n's key; None, the message noted gone, when the
        store has it no more."""
        key = self.key(n)
        data = read(key) if key is not None else None
        if data is None:
            self.gone.add(n)
        return data

    def delete(self, n: int) -> Deleted:
        key = self.key(n)
        if key is None:
            return Deleted.GONE
        done = self.store.delete(key)
        if done is Deleted.YES:
            self.deleted.add(n)
            self.state.forget(key)
        elif done is Deleted.GONE:
            self.gone.add(n)
        return done

    def mark(self, n: int) -> bool:
        key = self.key(n)
        return key is not None and self.store.mark_opened(key)

    def hidden_entries(self) -> set[tuple[str, int]]:
        """The attachment entries the user deleted, as (message key, attachment index)."""
        return self.state.hidden()

    def hide_entry(self, n: int, index: int) -> None:
        key = self.numbering.listed_key(n)
        if key is not None:
            self.state.hide(key, index)

    def fix(self) -> None:
        """HEAD: the messages of the login, without holes, become the user's listing."""
        self.numbering = Numbering(self.present, self.present)
        self.deleted.clear()
        self.gone.clear()
        self.state.fix(self.store.generation, self.present)

    async def summaries(self, numbers: list[int]) -> list[bytes]:
        return await self.store.summaries([(n, self.key(n)) for n in numbers])

    def listing(self, batches: list[list[int]]) -> AsyncGenerator[list[bytes], None]:
        """summaries() of each batch in turn; the keys are those at its start (nothing a
        vesk session does while it lists changes one), each batch's looked up as the store
        comes to it."""
        keys = self.live_keys()
        count = len(keys)
        return self.store.listing([(n, keys[n - 1] if 1 <= n <= count else None)
                                   for n in batch] for batch in batches)
