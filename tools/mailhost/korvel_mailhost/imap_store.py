"""An IMAP account's INBOX as a store, through imaplib.

imaplib blocks, so a session's IMAP connection lives in a thread of the session's own, with
a time-out on every read. The connection is made at the first call (the login's listing of
the keys): TLS always, with the system's certificate check (or the --ca-file of the site);
imap:// requires STARTTLS, and a server without it is refused, never spoken to in the clear.
The keys are the UIDs, the generation the INBOX's UIDVALIDITY. A message is deleted by UID
STORE and UID EXPUNGE of its UID alone, which needs UIDPLUS: a plain EXPUNGE would also
remove what other clients have marked deleted, so without UIDPLUS a delete is refused.
A listing's batches are made one after another in the session's thread, each FETCH sent
before the lines of the one before it are made (fetch_pipeline).
Whatever goes wrong with the server raises StoreFailure."""
from __future__ import annotations

import asyncio
import collections
import imaplib
import re
import ssl
import time
from collections.abc import AsyncGenerator, Callable, Iterable
from concurrent.futures import ThreadPoolExecutor
from typing import Any, TypeVar

from .fetch_pipeline import UID, Answer, FetchPipeline, FetchRefused, fetched, uid_set
from .store import Deleted, Store, StoreFailure
from .summary import blank_line, summary_line
from .summary_cache import SummaryCache, numbered_line
from .wire_form import PiecewiseWireForm

T = TypeVar("T")

URL = re.compile(r"(imaps?)://([A-Za-z0-9.-]+|\[[0-9A-Fa-f:.]+\])(?::([0-9]{1,5}))?/(\S+)")
HEAD_FIELDS = "(UID FLAGS INTERNALDATE BODY.PEEK[HEADER.FIELDS (RETURN-PATH FROM DATE SUBJECT)])"
MIME_FIELDS = "(UID BODY.PEEK[HEADER.FIELDS (MIME-VERSION CONTENT-TYPE)])"
# What the server's failing, stalling or closing raises out of imaplib and the socket
# (ssl.SSLError is an OSError), and a refused FETCH of the pipeline.
SERVER_FAILURES = (imaplib.IMAP4.error, OSError, EOFError, FetchRefused)
SEEN = re.compile(rb"\bFLAGS \([^)]*\\seen", re.IGNORECASE)  # the opened mark
INTERNALDATE = re.compile(rb'INTERNALDATE "[^"]*"')


def _read_line(self: imaplib.IMAP4) -> bytes:
    """imaplib's reading of a response line, without the debugging record it keeps of every
    line (each formatted and stamped with the time: a cost on every line of a listing's
    answer). The host keeps a log of its own."""
    line = self.readline()
    if not line:
        raise self.abort("socket error: EOF")
    if not line.endswith(b"\r\n"):
        raise self.abort("socket error: unterminated line: %r" % line)
    return line[:-2]


# How much of a literal is read at once while it is put in the wire form as it comes.
WIRE_PIECE = 256 * 1024


class Imap4(imaplib.IMAP4):
    """imaplib's connection, its lines read as _read_line does, and its literals, while
    `wire_crlf` is set, read a piece at a time and kept in POP2's wire form: for a long
    message the work overlaps its transfer rather than following it. A literal cut short
    comes back short, as imaplib's own read gives it, and imaplib fails on the line that
    should follow."""
    _get_line = _read_line
    wire_crlf: bool | None = None

    def read(self, size: int) -> bytes:
        if self.wire_crlf is None:
            return super().read(size)
        form = PiecewiseWireForm(self.wire_crlf)
        while size > 0:
            piece = self.file.read(min(size, WIRE_PIECE))
            assert isinstance(piece, bytes)  # the file is made binary
            if not piece:
                break
            size -= len(piece)
            form.add(piece)
        return form.text()


class Imap4Ssl(Imap4, imaplib.IMAP4_SSL):
    pass


class ImapAccount:
    """Where a user's mail is: imaps://HOST[:PORT]/LOGIN or imap://... (STARTTLS)."""

    def __init__(self, url: str) -> None:
        match = URL.fullmatch(url)
        if not match or (match.group(3) and not 0 < int(match.group(3)) < 65536):
            raise ValueError("expected imaps://host[:port]/login or imap://host[:port]/login")
        self.url = url
        self.tls_first = match.group(1) == "imaps"
        self.host = match.group(2).strip("[]")
        self.port = int(match.group(3) or (993 if self.tls_first else 143))
        self.login = match.group(4)


class ImapStore(Store):
    def __init__(self, account: ImapAccount, password: str, ca_file: str | None,
                 timeout: float, cache: SummaryCache | None = None) -> None:
        self.account, self.password = account, password
        self.ca_file, self.timeout = ca_file, timeout
        self.cache = cache or SummaryCache()  # the host's, shared by its sessions
        self.pool = ThreadPoolExecutor(1, thread_name_prefix="imap")
        self.connection: Imap4 | None = None
        self.uidplus = False
        self.pipeline: FetchPipeline | None = None  # the listing's FETCHes

    async def run(self, call: Callable[..., T], *args: Any) -> T:
        return await asyncio.get_running_loop().run_in_executor(self.pool, call, *args)

    def _connect(self) -> Imap4:
        account = self.account
        context = ssl.create_default_context(cafile=self.ca_file)
        connection: Imap4
        if account.tls_first:
            connection = Imap4Ssl(account.host, account.port, ssl_context=context,
                                  timeout=self.timeout)
        else:
            connection = Imap4(account.host, account.port, timeout=self.timeout)
            if "STARTTLS" not in connection.capabilities:
                connection.shutdown()
                raise StoreFailure(f"{account.host} offers no STARTTLS")
            connection.starttls(ssl_context=context)
        self.connection = connection
        connection.login(account.login, self.password)
        # imaplib keeps the capabilities from before the login; a server may add some.
        _, answer = connection.capability()
        self.uidplus = b"UIDPLUS" in bytes(answer[0] or b"").upper().split()
        status, _ = connection.select("INBOX")
        if status != "OK":
            raise StoreFailure("no INBOX")
        _, validity = connection.response("UIDVALIDITY")
        self.generation = bytes(validity[0] or b"").decode()
        self.pipeline = FetchPipeline(connection, HEAD_FIELDS)
        return connection

    def _connected(self) -> Imap4:
        try:
            return self.connection or self._connect()
        except SERVER_FAILURES as e:
            raise StoreFailure(f"{self.account.host}: {e}") from e

    def _command(self, *words: str, wire_crlf: bool | None = None) -> list[Any]:
        """One UID command on the connection (made first if need be); its untagged data,
        its literals in POP2's wire form when `wire_crlf` is given."""
        connection = self._connected()
        try:
            if self.pipeline is not None:
                self.pipeline.read_all()  # its answers would be taken for this command's
            connection.wire_crlf = wire_crlf
            try:
                status, data = connection.uid(*words)
            finally:
                connection.wire_crlf = None
        except SERVER_FAILURES as e:
            raise StoreFailure(f"{self.account.host}: {e}") from e
        if status != "OK":
            raise StoreFailure(f"{self.account.host}: UID {words[0]} answered {status}")
        return list(data)

    def _fetch_heads(self, keys: list[str], following: list[str]) -> Answer:
        """The listing's FETCH of `keys`, the one of `following` sent on before it is read."""
        pipeline = self.pipeline
        if not keys or pipeline is None:
            return {}
        try:
            return pipeline.answer(keys, following)
        except SERVER_FAILURES as e:
            raise StoreFailure(f"{self.account.host}: {e}") from e

    def keys(self) -> list[str]:
        data = self._command("SEARCH", "ALL")
        return [str(n) for n in sorted(int(w) for w in bytes(data[0] or b"").split())]

    def _summaries_here(self, numbered: list[tuple[int, str | None]],
                        following: list[tuple[int, str | None]] | None = None) -> list[bytes]:
        self._connected()
        found = self._fetch_heads([key for _, key in numbered if key is not None],
                                  [key for _, key in following or () if key is not None])
        # The same FETCH every time, which tells what is still there and opened; only the
        # lines not made before are made from the header block.
        mailbox = (self.account.url, self.generation)
        middles = self.cache.middles(mailbox)
        lines: list[bytes] = []
        made: list[tuple[str, bytes]] = []
        get, kept, seen, add = found.get, middles.get, SEEN.search, lines.append
        for n, key in numbered:
            item = get(key) if key is not None else None
            if item is None or key is None:
                add(blank_line(n, "(no longer here)"))
                continue
            meta, head = item
            opened = seen(meta) is not None
            middle = kept(key)
            if middle is not None:
                add(numbered_line(n, middle, opened))
                continue
            date = INTERNALDATE.search(meta)
            when = imaplib.Internaldate2tuple(date.group(0)) if date else None
            line = summary_line(n, head, time.mktime(when) if when else 0.0, opened)
            lines.append(line)
            made.append((key, line))
        self.cache.learn(mailbox, made)
        return lines

    async def summaries(self, numbered: list[tuple[int, str | None]]) -> list[bytes]:
        return await self.run(self._summaries_here, numbered)

    BATCHES_AHEAD = 2  # batches handed to the session's thread beyond the one being sent

    async def listing(self, batches: Iterable[list[tuple[int, str | None]]]
                      ) -> AsyncGenerator[list[bytes], None]:
        # Each batch is queued for the session's thread before the one before it is done,
        # so that the thread goes from one to the next without waiting for the loop; a
        # command of the session (MDFY) takes its turn between two batches.
        loop = asyncio.get_running_loop()
        jobs: collections.deque[asyncio.Future[list[bytes]]] = collections.deque()
        later = iter(batches)
        upcoming = next(later, None)

        def queue() -> None:
            nonlocal upcoming
            batch, upcoming = upcoming, next(later, None)
            assert batch is not None
            jobs.append(loop.run_in_executor(self.pool, self._summaries_here, batch, upcoming))
        try:
            while upcoming is not None and len(jobs) <= self.BATCHES_AHEAD:
                queue()
            while jobs:
                lines = await jobs.popleft()
                if upcoming is not None:
                    queue()
                yield lines
        finally:
            for job in jobs:
                job.cancel()  # one not started yet never runs

    def heads(self, keys: list[str]) -> dict[str, bytes]:
        found: dict[str, bytes] = {}
        for at in range(0, len(keys), 500):
            batch = keys[at:at + 500]
            answer = fetched(self._command("FETCH", uid_set(batch), MIME_FIELDS))
            found.update((key, literal) for key, (_, literal) in answer.items()
                         if key in batch)
        return found

    def text(self, key: str) -> bytes | None:
        found = fetched(self._command("FETCH", key, "(UID BODY.PEEK[])"))
        return found[key][1] if key in found else None

    def wire_text(self, key: str, crlf: bool) -> bytes | None:
        found = fetched(self._command("FETCH", key, "(UID BODY.PEEK[])", wire_crlf=crlf))
        return found[key][1] if key in found else None

    def mark_opened(self, key: str) -> bool:
        return key in fetched_flags(self._command("STORE", key, "+FLAGS", "(\\Seen)"))

    def delete(self, key: str) -> Deleted:
        self._connected()
        if not self.uidplus:
            return Deleted.REFUSED
        if key not in fetched_flags(self._command("STORE", key, "+FLAGS", "(\\Deleted)")):
            return Deleted.GONE
        self._command("EXPUNGE", key)
        return Deleted.YES

    def append(self, folder: str, message: bytes) -> None:
        """Puts a copy of `message` into the account's `folder`, marked read; a folder the
        server says is missing is made first."""
        connection = self._connected()
        status = ""
        try:
            for _ in range(2):
                # (typeshed has append return a str; it gives the status and the data)
                answer: Any = connection.append(folder, "(\\Seen)",
                                                imaplib.Time2Internaldate(time.time()), message)
                status, data = answer
                if status == "OK" or b"TRYCREATE" not in bytes(data[0] or b"").upper():
                    break
                connection.create(folder)
        except SERVER_FAILURES as e:
            raise StoreFailure(f"{self.account.host}: {e}") from e
        if status != "OK":
            raise StoreFailure(f"{self.account.host}: APPEND to {folder} answered {status}")

    def _logout(self) -> None:
        if self.connection is not None:
            try:
                self.connection.logout()
            except SERVER_FAILURES:
                pass

    def close(self) -> None:
        self.pool.submit(self._logout)
        self.pool.shutdown(wait=False)


def fetched_flags(data: list[Any]) -> set[str]:
    """The UIDs a STORE answered with their new flags (none when the message is gone)."""
    return {m.group(1).decode() for item in data if isinstance(item, bytes)
            for m in [UID.search(item)] if m}
