"""vesk: the summary lines of the mailbox, newest first, one for each acknowledgement, and
the "opened" marks. One handler a verb, in a table."""
from __future__ import annotations

import asyncio
import collections
import contextlib
from collections.abc import Awaitable, Callable

from .entry_box import EntryBox
from .line_protocol import Session
from .mailbox_session import mailbox_login, next_command, number_of


class Listing:
    """The summary lines of one HEAD, newest first, then the closing '.'. They are made in
    batches, the first of one line, so that it goes out at once, the later ones larger;
    each batch is started as soon as the one before it is made, while at most AHEAD made
    ones wait for their acknowledgements."""

    AHEAD = 2

    def __init__(self, s: Session, box: EntryBox) -> None:
        self.s, self.box = s, box
        self.lines: collections.deque[bytes] = collections.deque()
        self.made: asyncio.Queue[list[bytes] | Exception | None] = asyncio.Queue(
            self.AHEAD)
        self.failure: Exception | None = None
        self.finished = False
        self.queued = 0  # lines in the batches made and waiting, the '.' counted
        s.listing_open = True
        self.maker = asyncio.ensure_future(self._make(list(range(len(box), 0, -1))))

    async def _make(self, numbers: list[int]) -> None:
        batches: list[list[int]] = []
        at, size = 0, 1
        while at < len(numbers):
            batches.append(numbers[at:at + size])
            at += size
            size = min(size * 8, 512)
        try:
            async with contextlib.aclosing(self.box.listing(batches)) as made:
                async for lines in made:
                    await self.made.put(lines)
                    self.queued += len(lines)
        except Exception as e:  # the listing ends there: take() raises it
            await self.made.put(e)
            return
        await self.made.put(None)
        self.queued += 1

    def _unpack(self, item: list[bytes] | Exception | None) -> bytes | None:
        """The first line of a made batch, the rest kept; the '.' at the end."""
        if isinstance(item, Exception):
            self.failure = item
            raise item
        if item is None:
            self.queued -= 1
            self.finished = True
            self.s.listing_open = False
            return b"." + self.s.eol
        self.queued -= len(item)
        self.lines.extend(item)
        return self.lines.popleft()

    def ready_count(self) -> int:
        """How many lines take_ready() would give now, at most."""
        return len(self.lines) + self.queued

    def ready(self) -> bool:
        """Whether a next line is there without waiting for a batch."""
        return bool(self.lines) or (not self.finished and self.failure is None
                                    and not self.made.empty())

    async def take(self) -> bytes | None:
        """The next line to send, None after the '.'."""
        if self.lines:
            return self.lines.popleft()
        if self.finished:
            return None
        if self.failure is not None:
            raise self.failure
        return self._unpack(await self.made.get())

    def take_ready(self, most: int) -> list[bytes]:
        """Up to `most` of the next lines that are there without waiting for a batch (none
        once the '.' has gone, or where a failed batch stands)."""
        out: list[bytes] = []
        while len(out) < most and not self.finished and self.failure is None:
            if self.lines:
                lines = self.lines
                out += (lines.popleft() for _ in range(min(most - len(out), len(lines))))
            elif self.made.empty():
                break
            else:
                try:
                    line = self._unpack(self.made.get_nowait())
                except Exception:
                    break  # left for take(), after the lines before it have gone out
                if line is not None:
                    out.append(line)
        return out

    def cancel(self) -> None:
        self.maker.cancel()


class VeskSession:
    """One logged-in vesk connection and its listing under way."""

    def __init__(self, s: Session, box: EntryBox, count: int) -> None:
        self.s, self.box = s, box
        self.count = count  # what the login announced: korvel's MDFY counts from it
        self.listing: Listing | None = None

    async def head(self, words: list[str]) -> bool:
        if self.listing:
            self.listing.cancel()
        await self.box.run(self.box.fix)
        self.listing = self.s.listing = Listing(self.s, self.box)
        line = await self.listing.take()
        assert line is not None  # a listing ends with its '.', never before it
        await self.s.send(line)
        return False

    async def ack(self, words: list[str]) -> bool:
        # One line per acknowledgement; the ones after the closing '.' get no answer.
        # Acknowledgements already here (a client that sends them ahead) are answered in
        # the same write, as far as lines are made: the bytes are the same, the turns of
        # the loop and the system calls fewer.
        listing, s = self.listing, self.s
        line = await listing.take() if listing else None
        if line is None:
            return False
        lines = [line]
        if listing is not None and not s.host.misbehave.pads_replies():
            more = listing.take_ready(s.acks_ahead(listing.ready_count()))
            s.take_acks(len(more))
            lines += more
        await s.send(b"".join(lines))
        return False

    async def mdfy(self, words: list[str]) -> bool:
        s, box = self.s, self.box
        position = number_of(words[1]) if len(words) > 1 else 0
        number = self.count - position + 1
        if 1 <= position <= self.count and await box.run(box.mark, number):
            s.events.append({"opened": number})
            await s.reply(f"+ Message {number} marked opened")
        else:
            await s.reply("- No such message")
        return False

    async def quit(self, words: list[str]) -> bool:
        await self.s.reply("+ Bye, vesk server signing off")
        return True

    async def unknown(self, words: list[str]) -> bool:
        await self.s.reply("- Unrecognized command")
        return False


# Each handler takes the words of the command and answers True when the session ends.
VERBS: dict[str, Callable[[VeskSession, list[str]], Awaitable[bool]]] = {
    "HEAD": VeskSession.head, "ACK": VeskSession.ack, "MDFY": VeskSession.mdfy,
    "QUIT": VeskSession.quit,
}


async def vesk_session(s: Session) -> None:
    login = await mailbox_login(s)
    if login is None:
        return
    session = VeskSession(s, login[1], login[1].present)
    try:
        while True:
            command = await next_command(s)
            if command is None:
                return
            verb, words = command
            if await VERBS.get(verb, VeskSession.unknown)(session, words):
                return
    finally:
        s.listing = None
        if session.listing:
            session.listing.cancel()
