"""The store interface: one user's mailbox as the services see it, whatever holds it (a
Maildir on this machine, an IMAP account).

A store gives the messages of its mailbox in a stable order, oldest first, each by a key of
its own that stays the message's while the message is in the mailbox, and for a listing
the 76-byte summary line of each (summary.summary_line over its header block, its time of
delivery and whether it is opened). It reads a message's bytes as stored, marks one opened
and deletes one. `generation` changes when the store gives its keys anew (an IMAP server's
UIDVALIDITY); a numbering fixed under another generation is void.

The methods block (files, a network connection) and are called one at a time for a session,
through `run`: in worker threads for a Maildir, in the session's own thread for an IMAP
account. `summaries` is the one that awaits by itself, as a listing makes its lines in
batches beside the loop. A failure of the store itself (the IMAP server gone) raises
StoreFailure; the session then ends with the POP2 failure reply.
"""
import asyncio
import enum
from collections.abc import AsyncGenerator, Callable, Iterable
from typing import Any, TypeVar

from .wire_form import wire_form_by_piece

T = TypeVar("T")


class StoreFailure(Exception):
    """The store cannot serve the session any more (its server failed, stalled or closed)."""


class Deleted(enum.Enum):
    YES = "deleted"
    GONE = "not in the mailbox"
    FAILED = "could not be deleted"
    REFUSED = "the server cannot delete one message"


class Store:
    generation = ""

    def keys(self) -> list[str]:
        """The messages now in the mailbox, oldest first."""
        raise NotImplementedError

    async def summaries(self, numbered: list[tuple[int, str | None]]) -> list[bytes]:
        """The summary lines of (number, key) pairs, in their order; a message that is not
        there (key None, or gone since) gets a blank line that keeps its place."""
        raise NotImplementedError

    async def listing(self, batches: Iterable[list[tuple[int, str | None]]]
                      ) -> AsyncGenerator[list[bytes], None]:
        """summaries() of each batch in turn, as a listing asks for them. A store may work
        on the batches after one while it is sent."""
        for batch in batches:
            yield await self.summaries(batch)

    def heads(self, keys: list[str]) -> dict[str, bytes]:
        """The header blocks of messages (at least their MIME-Version and Content-Type
        fields), by key; a message that is gone or cannot be read is left out."""
        raise NotImplementedError

    def text(self, key: str) -> bytes | None:
        """The message as stored (LF or CR LF line ends as they are); None when gone."""
        raise NotImplementedError

    def wire_text(self, key: str, crlf: bool) -> bytes | None:
        """The message as RETR sends it (see wire_form); None when gone."""
        data = self.text(key)
        return None if data is None else wire_form_by_piece(data, crlf)

    def mark_opened(self, key: str) -> bool:
        raise NotImplementedError

    def delete(self, key: str) -> Deleted:
        raise NotImplementedError

    async def run(self, call: Callable[..., T], *args: Any) -> T:
        return await asyncio.to_thread(call, *args)

    def close(self) -> None:
        """Ends what the store holds for the session (a connection)."""
