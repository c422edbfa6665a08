"""The line protocol under the three services: one connection's reader and writer, its
lines within their limits and the idle time-out, and the exact bytes of both directions
for the log."""
from __future__ import annotations

import asyncio
import re
import time
from typing import TYPE_CHECKING, Any

from .limits import LINE_LIMIT, LOG_LIMIT, SEND_ROOM
from .login_line import login_words
from .outbox import Outbox
from .paced_writer import PacedWriter

if TYPE_CHECKING:
    from .host import Host
    from .store import Store
    from .vesk import Listing


DOT_LINE = re.compile(rb"\n\.\r?\n")
# Acknowledgements one after another, as a client that sends them ahead writes them; any
# other form of the line goes the way of every command.
ACK_RUN = re.compile(rb"(?:[ \t]*ACK[ \t]*\r?\n)+", re.IGNORECASE)
ACK_LENGTH = 8  # bytes of an acknowledgement line as a client writes it, with room to spare


class LongRuns(dict[int, "re.Pattern[bytes]"]):
    """A pattern for a run of more than n bytes without a LF, for each n asked for."""

    def __missing__(self, n: int) -> "re.Pattern[bytes]":
        self[n] = re.compile(rb"[^\n]{%d}" % (n + 1))
        return self[n]


LONG_RUN = LongRuns()


# Bytes of commands read ahead while the session waits for room in its outbox, past which
# the reading waits too (the idle time-out then ends a client that takes nothing).
READ_AHEAD = 65536


class ClientEnded(Exception):
    """The client sent QUIT, or ended the connection, while the session waited for room in
    its outbox: the session ends at once, and what it had not sent is dropped."""


class TooLong:
    """What Session.line gives for a line longer than its limit."""


TOO_LONG = TooLong()


class Session:
    """One connection: its reader and writer, and the exact bytes of both directions."""

    def __init__(self, host: Host, service: str, reader: asyncio.StreamReader,
                 writer: asyncio.StreamWriter) -> None:
        self.host, self.service = host, service
        self.reader, self.writer = reader, writer
        peer = writer.get_extra_info("peername") or ("?", 0)
        self.address = peer[0]
        self.peer = f"{peer[0]}:{peer[1]}"
        self.received = bytearray()
        # What was sent, for the log, up to LOG_LIMIT in all: a long text as the bytes
        # object written, not a copy (a RETR's text is many MiB); short replies gathered in
        # one buffer, so that many of them cost no more than their bytes.
        self.sent: list[bytes | bytearray] = []
        self.sent_size = 0
        self.unlogged = 0
        self.unlogged_sent = 0
        self.events: list[dict[str, Any]] = []
        self.buffer = bytearray()
        self.scanned = 0  # the buffer holds no LF before this offset
        # Since when the session waits for the client (for a whole line, or for room to
        # send), on the loop's clock; None while it does not. The host's watchdog ends a
        # session that waits longer than the idle time-out.
        self.waiting: float | None = None
        self.loop = asyncio.get_running_loop()
        self.reading = False  # parked in the read of line(), nothing unread before it
        self.listing: Listing | None = None  # the HEAD listing under way
        self.listing_open = False  # between a HEAD and its '.'; a failure cuts it there
        self.store: Store | None = None  # the logged-in user's, closed with the connection
        self.eol = b"\r\n" if (host.crlf and service != "smtp") else b"\n"
        # A POP2 RETR may leave MiBs unsent: its session reads on while they go out, and
        # what it sends waits in the outbox (send_in_turn) rather than for the client.
        self.reads_on = service == "pop"
        self.last_word_waits = False  # a last reply waits in the outbox behind data
        self.paced = PacedWriter(writer.transport)
        self.outbox = Outbox(self.paced, self.write)
        protocol = writer.transport.get_protocol()
        if isinstance(protocol, LineProtocol):
            protocol.session = self

    async def send(self, data: bytes) -> None:
        if self.host.misbehave.pads_replies():
            data = self.host.misbehave.padded(data, self.eol)
        if self.reads_on:
            await self.send_in_turn(data, bulk=False)
            return
        self.write(data)
        self.waiting = self.loop.time()
        await self.paced.room()
        await self.writer.drain()
        self.waiting = None

    def write(self, data: bytes) -> None:
        """Sends without waiting for the client to take it."""
        self.paced.write(data)
        room = LOG_LIMIT - self.sent_size
        if len(data) > room:
            self.unlogged_sent += len(data) - max(room, 0)
            data = data[:max(room, 0)]
        if len(data) >= 65536:
            self.sent.append(bytes(data))  # the same object when it is bytes already
        elif data:
            if not self.sent or not isinstance(self.sent[-1], bytearray):
                self.sent.append(bytearray())
            self.sent[-1] += data
        self.sent_size += len(data)

    def unsent(self) -> int:
        """Bytes written that the kernel has not taken yet."""
        return self.paced.unsent()

    async def send_in_turn(self, data: bytes, bulk: bool) -> None:
        """Sends without waiting for the client to take it while no more than SEND_ROOM is
        unsent; beyond that the data waits in the outbox, in its turn, and the session goes
        on reading. Only a full outbox (a RETR's data, `bulk`, already waiting there, or
        many replies) makes the session wait, in room_for. A client that asks again and
        again and takes nothing holds no more of the host's memory."""
        if not self.outbox and self.unsent() <= SEND_ROOM:
            self.write(data)
            return
        await self.room_for(bulk)
        self.outbox.add(data, bulk)

    async def room_for(self, bulk: bool) -> None:
        """Waits until the outbox takes one more item (RETR data when `bulk`), reading what
        the client sends meanwhile, up to READ_AHEAD bytes, for line() to take later. A QUIT
        among it, or the end of the connection, raises ClientEnded at once."""
        self.waiting = self.loop.time()
        try:
            fresh = True  # lines in the buffer not looked at yet for a QUIT
            while not self.outbox.takes(bulk):
                if fresh and self._quit_ahead():
                    self.events.append({"quit": "while data waited"})
                    raise ClientEnded()
                fresh = False
                if self.outbox.broken:
                    raise ConnectionResetError("connection failed while data waited")
                moved = self.outbox.progress()
                reading = (asyncio.ensure_future(self.reader.read(65536))
                           if len(self.buffer) < READ_AHEAD else None)
                try:
                    await asyncio.wait([f for f in (moved, reading) if f],
                                       return_when=asyncio.FIRST_COMPLETED)
                    if moved.done():
                        self.waiting = self.loop.time()  # the client takes what is sent
                finally:
                    if reading is not None and not reading.done():
                        # Let it end before anyone reads again: the reader takes one
                        # reading at a time. Data it had not taken stays in the reader.
                        reading.cancel()
                        await asyncio.wait([reading])
                if reading is not None and not reading.cancelled():
                    chunk = reading.result()
                    if not chunk:
                        self.events.append({"connection": "ended while data waited"})
                        raise ClientEnded()
                    self.buffer += chunk
                    fresh = True
        finally:
            self.waiting = None

    def _quit_ahead(self) -> bool:
        """Whether a QUIT is among the whole lines read ahead; they are noted for the log up
        to it."""
        at = 0
        while (end := self.buffer.find(b"\n", at)) >= 0:
            words = self.buffer[at:end].decode("latin-1").split()
            if words and words[0].upper() == "QUIT":
                self.note(bytes(self.buffer[:end + 1]))
                return True
            at = end + 1
        return False

    def last_word(self, data: bytes) -> None:
        """The session's last reply (a failure, the idle text), behind whatever was sent
        before it: written at once when nothing waits in the outbox, else put there in its
        turn, which keeps the reply out of the middle of a message's text; the connection
        then stays until it is handed over (hand_over_the_rest)."""
        if not self.outbox:
            self.write(data)
        elif self.outbox.takes(False):
            self.outbox.add(data, False)
            self.last_word_waits = True

    async def hand_over_the_rest(self, idle: float) -> None:
        """Waits while the outbox hands over what waits before a last word, for as long as
        the client takes some of it within `idle` seconds each time; what it leaves is
        dropped (drop_unsent)."""
        if not self.last_word_waits:
            return
        self.waiting = None  # a time-out of its own here, not the watchdog's
        while self.outbox and not self.outbox.broken:
            try:
                async with asyncio.timeout(idle):
                    await asyncio.shield(self.outbox.progress())
            except TimeoutError:
                return

    def drop_unsent(self) -> None:
        """Ends the connection at once, with what waits to be sent, when anything waits in
        the outbox; a connection with none is left to be closed as usual."""
        if self.outbox:
            transport = self.writer.transport
            dropped = self.outbox.drop() + self.paced.drop() + transport.get_write_buffer_size()
            self.events.append({"unsent dropped": dropped})
            transport.abort()

    async def reply(self, text: str) -> None:
        await self.send(text.encode("latin-1", "replace") +
                        (b"\r\n" if self.service == "smtp" else self.eol))

    async def line(self, limit: int = LINE_LIMIT) -> bytes | TooLong | None:
        """One line without its LF (and a CR before it); None at the end of the stream;
        TOO_LONG for a line of more than `limit` bytes, which is read to its end and dropped
        as it comes, so that neither memory nor time grows with it beyond the limit. The
        whole line must come within the idle time-out."""
        dropped = 0
        self.waiting = self.loop.time()
        try:
            while True:
                at = self.buffer.find(b"\n", self.scanned)
                if at >= 0:
                    data = bytes(self.buffer[:at + 1])
                    del self.buffer[:at + 1]
                    self.scanned = 0
                    if dropped or at > limit:
                        if not dropped:
                            self.note(data[:limit])
                        self.events.append({"line too long": dropped + len(data)})
                        return TOO_LONG
                    self.note(data)
                    return data[:-2] if data.endswith(b"\r\n") else data[:-1]
                if len(self.buffer) > limit:
                    if not dropped:
                        self.note(bytes(self.buffer[:limit]))
                    dropped += len(self.buffer)
                    self.buffer.clear()
                self.scanned = len(self.buffer)
                self.reading = True
                chunk = await self.reader.read(65536)
                self.reading = False
                if not chunk:
                    if self.buffer and not dropped:
                        data, self.buffer = bytes(self.buffer), bytearray()
                        self.note(data)
                        return data
                    return None
                self.buffer += chunk
        finally:
            self.waiting = None

    async def dot_block(self, line_limit: int,
                        keep_limit: int) -> tuple[bytes | None, str | None]:
        """The text up to a line holding only '.', as it came (LF or CR LF, dots as sent),
        without that line, read in bulk rather than a line at a time; None at the end of the
        stream. With it what is wrong ("line" past `line_limit`, "size" past `keep_limit`
        bytes), in which case nothing more is kept, nor logged, while the rest is read to its
        end. Some whole line must come within the idle time-out, as for line()."""
        # Everything is read into one buffer, behind a LF of its own (the text begins as
        # after one), and looked at where it grew; once refused, only its last bytes stay,
        # where the end line may have begun.
        kept = bytearray(b"\n")
        kept += self.buffer
        self.buffer.clear()
        fault: str | None = None
        start = 1  # where what arrived last begins in kept
        run = 0    # bytes since the last LF before it
        self.waiting = self.loop.time()
        try:
            while True:
                end = DOT_LINE.search(kept, max(start - 3, 0))
                stop = end.start() + 1 if end else len(kept)  # where the '.' is, or the end
                if not fault:
                    # Only what arrived last is looked at for long lines, so that no search
                    # spans more than one read.
                    first, last = kept.find(b"\n", start, stop), kept.rfind(b"\n", start, stop)
                    if last < 0:
                        run += max(stop - start, 0)
                    else:
                        if (run + first - start > line_limit or
                                LONG_RUN[line_limit].search(kept, first, last)):
                            fault = "line"
                        run = stop - last - 1
                    if run > line_limit:
                        fault = fault or "line"
                    if not fault and stop - 1 > keep_limit:
                        fault = "size"
                    if fault:
                        self.events.append({"refused text": fault})
                if end:
                    self.buffer += memoryview(kept)[end.end():]
                    self.scanned = 0
                    if fault:
                        return b"", fault
                    self.note(memoryview(kept)[1:end.end()])
                    return bytes(memoryview(kept)[1:stop]), None
                if fault:
                    del kept[:-3]
                start = len(kept)
                self.reading = True
                chunk = await self.reader.read(1 << 20)
                self.reading = False
                if not chunk:
                    return None, None
                if b"\n" in chunk:
                    self.waiting = self.loop.time()
                kept += chunk
        finally:
            self.waiting = None

    def acks_ahead(self, most: int) -> int:
        """How many plain acknowledgement lines come next in what was read, up to `most`:
        looked for only as far as `most` lines of their usual length reach (a client that
        sends thousands ahead is not searched through again for each answer)."""
        run = ACK_RUN.match(self.buffer, 0, ACK_LENGTH * most)
        return min(most, self.buffer.count(b"\n", 0, run.end())) if run else 0

    def take_acks(self, count: int) -> None:
        """Takes `count` of the acknowledgement lines acks_ahead() counted."""
        end = 0
        for _ in range(count):
            end = self.buffer.index(b"\n", end) + 1
        if end:
            self.note(bytes(self.buffer[:end]))
            del self.buffer[:end]
            self.scanned = 0

    def quick(self, data: bytes) -> bool:
        """Answers on the spot, in the turn of the loop that reads it, the acknowledgement
        of a listing line when the next line is ready and the session waits for a command
        with nothing else unread: waking the session for it would cost as much again as
        the rest of the exchange. False when the session must see the data itself."""
        listing = self.listing
        if (listing is None or not listing.ready() or not self.reading or self.buffer or
                not data.endswith(b"\n") or data.count(b"\n") != 1 or len(data) > LINE_LIMIT
                or self.host.misbehave.pads_replies()
                or self.unsent() > 65536):
            return False
        words = data.decode("latin-1").split()
        if not words or words[0].upper() != "ACK":
            return False
        line = listing.take_ready(1)
        if not line:
            return False
        self.note(data)
        self.write(line[0])
        self.waiting = self.loop.time()  # a whole line came: the idle time starts again
        return True

    def note(self, raw: bytes | memoryview) -> None:
        if self.service != "smtp" and isinstance(raw, bytes) and b"HELO" in raw.upper():
            verb, _, password, span = login_words(raw)
            if verb == "HELO" and span is not None:
                raw = raw[:span[0]] + b"<redacted>" + raw[span[1]:]
        room = LOG_LIMIT - len(self.received)
        if len(raw) > room:
            self.unlogged += len(raw) - max(room, 0)
            raw = raw[:max(room, 0)]
        self.received += raw

    def record(self) -> dict[str, Any]:
        record: dict[str, Any] = {"time": time.time(), "service": self.service, "peer": self.peer,
                  "received": self.received.decode("latin-1"),
                  "sent": b"".join(self.sent).decode("latin-1"), "events": self.events}
        if self.unlogged:
            record["unlogged"] = self.unlogged
        if self.unlogged_sent:
            record["unlogged sent"] = self.unlogged_sent
        return record


class LineProtocol(asyncio.StreamReaderProtocol):
    """The stream protocol of a connection, giving its session a look at what arrives
    before its reader does (see Session.quick), and telling its paced writer when the
    transport takes more. The transport calls resume_writing from its own write step,
    which follows the step that reads the connection, so a command that came with it is
    read before anything more is sent."""

    session: Session | None = None

    def pause_writing(self) -> None:
        super().pause_writing()
        if self.session is not None:
            self.session.paced.pause()

    def resume_writing(self) -> None:
        super().resume_writing()
        if self.session is not None:
            self.session.paced.resume()

    def eof_received(self) -> bool:
        if self.session is not None:
            self.session.paced.reads_ended()
        return bool(super().eof_received())

    def connection_lost(self, exc: Exception | None) -> None:
        super().connection_lost(exc)
        if self.session is not None:
            self.session.paced.reads_ended()

    def data_received(self, data: bytes) -> None:
        s = self.session
        if s is None or not s.quick(data):
            if s is not None:
                s.reading = False  # the session wakes for this data: nothing may pass it
            super().data_received(data)
        if s is not None and s.paced.waiting:
            s.paced.feed()  # it waited for this read


class Watchdog:
    """Cancels a session that has waited for its client longer than `idle` seconds. One
    timer a session, looking a few times in each time-out, costs less than a time-out of its
    own for every line."""

    def __init__(self, s: Session, task: asyncio.Task[Any], idle: float) -> None:
        self.s, self.task, self.idle = s, task, idle
        self.interval = max(idle / 8, 0.01)
        self.fired = False
        self.timer = s.loop.call_later(self.interval, self.check)

    def check(self) -> None:
        since = self.s.waiting
        if since is not None and self.s.loop.time() - since >= self.idle:
            self.fired = True
            self.task.cancel()
        else:
            self.timer = self.s.loop.call_later(self.interval, self.check)

    def stop(self) -> None:
        self.timer.cancel()


async def close(s: Session, wait: float) -> None:
    """Closes a connection; one whose client takes none of what is left to send is cut."""
    writer = s.writer
    s.paced.release()
    writer.close()
    try:
        async with asyncio.timeout(min(wait, 10)):
            await writer.wait_closed()
    except TimeoutError:
        writer.transport.abort()
    except ConnectionError:
        pass

