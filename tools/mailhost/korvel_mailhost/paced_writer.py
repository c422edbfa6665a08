"""A connection's writes handed to its transport about a piece ahead of what the client
takes. asyncio's transport copies what the kernel does not take at once into a buffer of
its own; for a message of many MiB that copy costs as much as the sending itself. Here
long data waits as it is (views of it, no copy) and goes to the transport a piece at a
time, each time the transport has sent what it held; every write keeps its turn behind
the ones before it.

The protocol tells it when the transport holds past its high mark and when it has come
down again (pause and resume), when the transport has read what arrived, and when the
connection reads no more or is gone; told nothing, it hands everything over at once, as a
plain transport write would.

Read first: no piece is handed over while bytes from the client wait unread in the
kernel and the transport is reading. A client that closes with data of ours unread
resets the connection, and a write that meets the reset ends the transport at once, its
reading with it: a command the client sent just before (the ACKD of a delete that reads
only the start of a message) would be lost unread. The transport's own step that writes
follows its step that reads; these pieces, handed over from other places, wait for the
read instead.

Nothing here raises: a closing transport takes no more, and what waits for it is
dropped."""
from __future__ import annotations

import asyncio
import collections
import select

PIECE = 1024 * 1024


class PacedWriter:
    def __init__(self, transport: asyncio.WriteTransport) -> None:
        self.transport = transport
        self.waiting: collections.deque[memoryview] = collections.deque()
        self.queued = 0       # bytes waiting here
        self.paused = False   # the transport holds past its high mark
        self.reads = True     # the connection may still bring bytes to be read
        self.unread: select.poll | None = None  # tells whether the client's bytes wait
        self.moved: asyncio.Future[None] | None = None  # done at the next change
        # the side that reads, when the transport is both
        self.reader = transport if isinstance(transport, asyncio.ReadTransport) else None
        sock = transport.get_extra_info("socket")
        if sock is not None:
            self.unread = select.poll()
            self.unread.register(sock.fileno(), select.POLLIN)

    def write(self, data: bytes) -> None:
        if not self.waiting and len(data) <= PIECE:
            self.transport.write(data)
            return
        self.waiting.append(memoryview(data))
        self.queued += len(data)
        self.feed()

    def pause(self) -> None:
        self.paused = True

    def resume(self) -> None:
        """The transport has come down to its low mark: it takes more."""
        self.paused = False
        self.feed()

    def reads_ended(self) -> None:
        """The client has ended its side, or the connection is gone: nothing more will be
        read, so nothing waits for a read."""
        self.reads = False
        self.feed()

    def feed(self) -> None:
        """Pieces to the transport until it is past its high mark, the client's bytes
        wait to be read (feed is called again once they are), or nothing waits. A piece
        the kernel takes whole leaves the transport's buffer empty, so the next follows
        at once."""
        while self.waiting and not self.paused:
            if self.transport.is_closing():
                self.drop()
                break
            if (self.reads and self.unread is not None and self.reader is not None
                    and self.reader.is_reading() and self.unread.poll(0)):
                break
            view = self.waiting[0]
            piece = view[:PIECE]
            if len(view) > PIECE:
                self.waiting[0] = view[PIECE:]
            else:
                self.waiting.popleft()
            self.queued -= len(piece)
            self.transport.write(piece)  # may pause, through the protocol
        if self.moved is not None and not self.moved.done():
            self.moved.set_result(None)

    def unsent(self) -> int:
        """Bytes written and not yet taken by the kernel: the transport's and these."""
        return self.transport.get_write_buffer_size() + self.queued

    async def room(self, limit: int | None = None) -> None:
        """Waits until no more than `limit` bytes are unsent (by default the transport's
        high mark; never less), or the transport closes."""
        limit = max(limit or 0, self.transport.get_write_buffer_limits()[1])
        while self.unsent() > limit and not self.transport.is_closing():
            if self.moved is None or self.moved.done():
                self.moved = asyncio.get_running_loop().create_future()
            await asyncio.shield(self.moved)  # one waiter's end is not the others'

    def release(self) -> None:
        """Everything waiting handed to the transport at once (before it is closed, which
        sends what it holds first)."""
        if self.waiting and not self.transport.is_closing():
            self.transport.write(b"".join(self.waiting))
        self.drop()

    def drop(self) -> int:
        """Forgets what waits; the bytes dropped."""
        dropped = self.queued
        self.waiting.clear()
        self.queued = 0
        return dropped
