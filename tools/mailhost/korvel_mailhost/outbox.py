"""What a session has answered but not yet handed to its connection, because more than
SEND_ROOM was unsent already: the data of a RETR and the replies after it, handed over in
order as the client takes what is before them.

The session goes on reading and acting on commands meanwhile; what it holds stays bounded:
at most one RETR's data waits here (a second waits in the session, see Session.room_for),
and at most REPLIES_WAITING replies behind it. A connection that fails while data waits
ends the handing over; `broken` says so."""
from __future__ import annotations

import asyncio
import collections
from collections.abc import Callable

from .limits import SEND_ROOM
from .paced_writer import PacedWriter

REPLIES_WAITING = 1024


class Outbox:
    def __init__(self, paced: PacedWriter, write: Callable[[bytes], None]) -> None:
        self.paced, self.write = paced, write
        self.items: collections.deque[tuple[bytes, bool]] = collections.deque()  # data, bulk
        self.bulk = 0  # RETR data among the items
        self.pump: asyncio.Task[None] | None = None
        self.broken = False
        self.moved: asyncio.Future[None] | None = None  # done when items were handed over

    def __bool__(self) -> bool:
        return bool(self.items)

    def takes(self, bulk: bool) -> bool:
        """Whether one more item may wait: one RETR's data at most, and a bounded number of
        replies."""
        return self.bulk == 0 if bulk else len(self.items) - self.bulk < REPLIES_WAITING

    def add(self, data: bytes, bulk: bool) -> None:
        self.items.append((data, bulk))
        self.bulk += bulk
        if self.pump is None:
            self.pump = asyncio.ensure_future(self._hand_over())

    def progress(self) -> asyncio.Future[None]:
        """Done once items have been handed over (or the connection failed)."""
        if self.moved is None or self.moved.done():
            self.moved = asyncio.get_running_loop().create_future()
        return self.moved

    async def _hand_over(self) -> None:
        try:
            while self.items:
                await self.paced.room(SEND_ROOM)
                if self.paced.transport.is_closing():
                    raise ConnectionResetError("connection closed while data waited")
                data, bulk = self.items.popleft()
                self.bulk -= bulk
                self.write(data)
                self._moved()
        except ConnectionError:
            self.broken = True
            self._moved()
        finally:
            self.pump = None

    def _moved(self) -> None:
        if self.moved is not None and not self.moved.done():
            self.moved.set_result(None)

    def drop(self) -> int:
        """Forgets what waits, and stops handing it over; the bytes dropped."""
        if self.pump is not None:
            self.pump.cancel()
            self.pump = None
        dropped = sum(len(data) for data, _ in self.items)
        self.items.clear()
        self.bulk = 0
        return dropped
