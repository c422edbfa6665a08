"""POP2 (RFC 937): the messages read, kept and deleted one at a time by number, oldest
first. One handler a verb, in a table."""
from __future__ import annotations

from collections.abc import Awaitable, Callable

from .entry_box import EntryBox
from .line_protocol import Session
from .mailbox_session import mailbox_login, next_command, number_of
from .store import Deleted


# What ACKD answers when the message stays.
REFUSED_DELETES = {Deleted.GONE: "- Message {} not deleted",
                   Deleted.FAILED: "- Message {} not deleted",
                   Deleted.REFUSED: "- Server cannot delete one message"}


class Pop2Session:
    """One logged-in POP2 connection: the current message and the text read last."""

    def __init__(self, s: Session, box: EntryBox) -> None:
        self.s, self.box = s, box
        self.current = 0
        self.held: tuple[int | None, bytes | None] = (None, None)  # number, text on the wire

    async def text(self, n: int) -> bytes | None:
        if self.held[0] != n:
            self.held = (None, None)
            # Made where the store runs, not on the loop the host's other sessions share.
            self.held = (n, await self.box.run(self.box.wire_text, n, self.s.host.crlf))
        return self.held[1]

    async def announce(self, n: int) -> None:
        data = await self.text(n)
        await self.s.reply(f"={len(data or b'')} characters in message {n}")

    async def read(self, verb: str, words: list[str]) -> bool:
        if len(words) > 1:
            self.current = number_of(words[1])
        if self.box.is_hole(self.current):
            await self.s.reply(f"- Message {self.current} is gone")
            return False
        await self.announce(self.current)
        return False

    async def retr(self, verb: str, words: list[str]) -> bool:
        s = self.s
        data = await self.text(self.current)
        if data is None:
            await s.reply("- No message to retrieve")
            return False
        if s.host.misbehave.cuts_messages():
            await s.send(data[:len(data) // 2])
            return True
        # Not drained here: a client that reads only the start of the message (a delete)
        # still has its ACKD heard, and so has one that asks again before it takes any.
        await s.send_in_turn(data, bulk=True)
        return False

    async def acknowledge(self, verb: str, words: list[str]) -> bool:
        s = self.s
        if verb == "ACKD":
            done = await self.box.run(self.box.delete, self.current)
            if done is not Deleted.YES:
                s.events.append({"not deleted": self.current, "reason": done.value})
                await s.reply(REFUSED_DELETES[done].format(self.current))
                return False
            self.held = (None, None)
            s.events.append({"deleted": self.current})
        if verb != "NACK":
            self.current += 1
        await self.announce(self.current)
        return False

    async def fold(self, verb: str, words: list[str]) -> bool:
        await self.s.reply(f"#{len(self.box)} messages in your mailbox")
        return False

    async def quit(self, verb: str, words: list[str]) -> bool:
        # Behind a RETR's data still waiting in the outbox, the goodbye would come only
        # after all of it: the session ends at once instead, what is unsent dropped.
        if self.s.outbox:
            self.s.events.append({"quit": "while data waited"})
        else:
            await self.s.reply("+ Bye, POP2 server signing off")
        return True

    async def unknown(self, verb: str, words: list[str]) -> bool:
        await self.s.reply("- Unrecognized command")
        return False


# Each handler takes the verb and the words of the command and answers True when the
# session ends.
VERBS: dict[str, Callable[[Pop2Session, str, list[str]], Awaitable[bool]]] = {
    "READ": Pop2Session.read, "RETR": Pop2Session.retr, "ACKS": Pop2Session.acknowledge,
    "ACKD": Pop2Session.acknowledge, "NACK": Pop2Session.acknowledge,
    "FOLD": Pop2Session.fold, "QUIT": Pop2Session.quit,
}


async def pop_session(s: Session) -> None:
    login = await mailbox_login(s)
    if login is None:
        return
    session = Pop2Session(s, login[1])
    while True:
        command = await next_command(s)
        if command is None:
            return
        verb, words = command
        if await VERBS.get(verb, Pop2Session.unknown)(session, verb, words):
            return
