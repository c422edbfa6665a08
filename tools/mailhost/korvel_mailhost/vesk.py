"""vesk: the summary lines of the mailbox, newest first, one for each acknowledgement, and
the "opened" marks. One handler a verb, in a table."""
from __future__ import annotations

import asyncio
import collections
from collections.abc import Awaitable, Callable

from .entry_box import EntryBox
from .line_protocol import Session
from .mailbox_session import mailbox_login, next_command, number_of


class Listing:
    """The summary lines of one HEAD, newest first, then the closing '.'. They are made a
    batch ahead of the acknowledgements, the first of one line, so that it goes out at
    once, the later ones larger."""

    def __init__(self, s: Session, box: EntryBox) -> None:
        self.s, self.box = s, box
        self.numbers = list(range(len(box), 0, -1))
        self.at = 0
        self.size = 1
        self.lines: collections.deque[bytes] = collections.deque()
        self.finished = False
        s.listing_open = True
        self.pending = self._start()

    def _start(self) -> asyncio.Future[list[bytes]] | None:
        batch = self.numbers[self.at:self.at + self.size]
        self.at += len(batch)
        self.size = min(self.size * 8, 512)
        if not batch:
            return None
        return asyncio.ensure_future(self.box.summaries(batch))

    def ready(self) -> bool:
        """Whether take() has its line without waiting for a batch."""
        return bool(self.lines) or (self.pending is None and not self.finished) or (
            self.pending is not None and self.pending.done())

    async def take(self) -> bytes | None:
        """The next line to send, None after the '.'."""
        if not self.lines:
            if self.pending is None:
                if self.finished:
                    return None
                self.finished = True
                self.s.listing_open = False
                return b"." + self.s.eol
            batch = await self.pending
            self.pending = self._start()
            self.lines.extend(batch)
        return self.lines.popleft()

    def cancel(self) -> None:
        if self.pending is not None:
            self.pending.cancel()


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
        # the same write, as far as lines are ready: the bytes are the same, the turns of
        # the loop and the system calls fewer.
        listing, s = self.listing, self.s
        line = await listing.take() if listing else None
        if line is None:
            return False
        lines = [line]
        while (listing is not None and not listing.finished and listing.ready()
               and not s.host.misbehave.pads_replies() and s.take_ack()):
            line = await listing.take()
            if line is not None:
                lines.append(line)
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
