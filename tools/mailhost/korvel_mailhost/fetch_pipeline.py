"""A listing's UID FETCHes in a pipeline on one imaplib connection: a batch is sent before
the answer of the one before it is read, so that the server works on it while the host
makes the lines of the last.

imaplib keeps each command's tag until its completion is read and gathers the untagged
answers by kind, so the answers are read in the order the commands were sent, each up to
its own completion; whatever came with one answer for a later batch is kept for that batch.
Any other command on the connection must first have the pipeline read out (`read_all`), or
it would take these answers for its own.

Errors: imaplib's and the socket's exceptions pass through, as from any imaplib call (the
store makes them StoreFailure); a FETCH not answered OK raises FetchRefused. Either way the
connection is no use any more."""
from __future__ import annotations

import collections
import imaplib
import re
from typing import Any

UID = re.compile(rb"\bUID (\d+)")

# A FETCH answer by UID: (the response's own text, the literal it carries)
Answer = dict[str, tuple[bytes, bytes]]


class FetchRefused(Exception):
    """The server answered a FETCH with NO or BAD."""


def uid_set(keys: list[str]) -> str:
    """UIDs as an IMAP set, runs of consecutive numbers as ranges."""
    numbers = sorted({int(k) for k in keys})
    parts: list[str] = []
    start = prev = numbers[0]
    for n in numbers[1:] + [-1]:
        if n != prev + 1:
            parts.append(str(start) if start == prev else f"{start}:{prev}")
            start = n
        prev = n
    return ",".join(parts)


def fetched(data: list[Any]) -> Answer:
    """The FETCH responses of an imaplib reply by UID. Responses without a literal (flags
    changed by another client) are passed over."""
    found: Answer = {}
    for i, item in enumerate(data):
        if not isinstance(item, tuple):
            continue
        # Items after the literal come in the next element of the list (mostly only the
        # closing parenthesis).
        after = data[i + 1] if i + 1 < len(data) and isinstance(data[i + 1], bytes) else b""
        meta = item[0] if after == b")" else item[0] + b" " + after
        uid = UID.search(meta)
        if uid:
            found[uid.group(1).decode()] = (meta, item[1])
    return found


class Sent:
    """One FETCH sent, and its answer once read."""

    def __init__(self, uids: str, tag: Any) -> None:
        self.uids, self.tag = uids, tag
        self.answer: Answer | None = None


class FetchPipeline:
    def __init__(self, connection: imaplib.IMAP4, items: str) -> None:
        self.connection, self.items = connection, items
        self.sent: collections.deque[Sent] = collections.deque()
        self.early: Answer = {}  # responses read with an answer but asked for by a later one

    def send(self, keys: list[str]) -> None:
        """Sends the FETCH of `keys` (not empty) without reading its answer."""
        uids = uid_set(keys)
        self.sent.append(Sent(uids, self.connection._command("UID", "FETCH", uids, self.items)))

    def _read(self, sent: Sent) -> None:
        status, data = self.connection._untagged_response(
            *self.connection._command_complete("UID", sent.tag), "FETCH")
        if status != "OK":
            raise FetchRefused(f"UID FETCH answered {status}")
        sent.answer = fetched(list(data))

    def read_all(self) -> None:
        """Reads every answer not read yet, keeping each for its batch."""
        for sent in self.sent:
            if sent.answer is None:
                self._read(sent)

    def answer(self, keys: list[str], following: list[str]) -> Answer:
        """The answer for `keys` (not empty), the FETCH of `following` (when there are any)
        sent before it is read. It is the answer of the FETCH sent first when that asked for
        `keys`; when it did not (a listing that stopped left it), what was sent is read out
        and dropped, and `keys` asked for now."""
        if not self.sent or self.sent[0].uids != uid_set(keys):
            self.read_all()
            self.sent.clear()
            self.early.clear()
            self.send(keys)
        if following:
            self.send(following)
        sent = self.sent[0]
        if sent.answer is None:
            self._read(sent)
        self.sent.popleft()
        assert sent.answer is not None
        found = sent.answer
        if self.early:
            found = {**{k: self.early.pop(k) for k in keys if k in self.early}, **found}
        extra = found.keys() - set(keys)
        if extra:
            # A server may answer pipelined commands interleaved: what this one brought for
            # the batches after it is theirs.
            self.early.update((k, found.pop(k)) for k in extra)
        return found
