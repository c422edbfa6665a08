"""A Maildir as the host reads it: its messages oldest delivery first, and the entries that
are no message."""
from __future__ import annotations

import asyncio
import errno
import os
import re
import stat
import time
from collections.abc import Callable
from typing import TYPE_CHECKING, BinaryIO, TypeVar

from .store import Deleted, Store
from .summary import blank_line, summary_line

if TYPE_CHECKING:
    from .summarizer import Summarizer

HEAD_LIMIT = 65536  # bytes of a message read for its summary
HEAD_END = re.compile(rb"\n\r?\n")
T = TypeVar("T")
Report = Callable[[str, str], None]  # (entry under the Maildir, why it is no message)


def open_message(path: str) -> BinaryIO:
    """The message file opened for reading. Anything but a regular file is refused before a
    byte is read (a pipe would block, a directory has no text); O_NONBLOCK keeps the open of
    a pipe itself from waiting for a writer."""
    fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC)
    try:
        if not stat.S_ISREG(os.fstat(fd).st_mode):
            raise OSError(errno.EINVAL, "not a regular file", path)
        return os.fdopen(fd, "rb")
    except BaseException:
        os.close(fd)
        raise


def key_of(name: str) -> str:
    return name.split(":")[0]


def scan_maildir(path: str) -> tuple[list[tuple[str, str]], list[tuple[str, str]]]:
    """The messages of a Maildir, oldest delivery first, as (key, file path) pairs, and the
    entries that are no readable message, as (name under the Maildir, reason) pairs."""
    found: list[tuple[int, str, str]] = []
    bad: list[tuple[str, str]] = []
    for sub in ("new", "cur"):
        folder = os.path.join(path, sub)
        try:
            entries = list(os.scandir(folder))
        except (FileNotFoundError, NotADirectoryError):
            continue
        for entry in entries:
            if entry.name.startswith("."):
                continue
            name = f"{sub}/{entry.name}"
            try:
                info = entry.stat()
            except FileNotFoundError:
                if entry.is_symlink():
                    bad.append((name, "a link to nothing"))
                continue  # else taken away by another session meanwhile
            except OSError as e:
                bad.append((name, e.strerror or str(e)))
                continue
            if not stat.S_ISREG(info.st_mode):
                bad.append((name, "not a regular file"))
            elif not os.access(entry.path, os.R_OK):
                bad.append((name, os.strerror(errno.EACCES)))
            else:
                found.append((info.st_mtime_ns, key_of(entry.name), entry.path))
    found.sort()
    return [(key, full) for _, key, full in found], bad


def maildir_entries(path: str) -> list[tuple[str, str]]:
    """The messages of a Maildir, oldest delivery first: (key, file path) pairs."""
    return scan_maildir(path)[0]


def flags_of(path: str) -> str:
    name = os.path.basename(path)
    return name.split(":2,", 1)[1] if ":2," in name else ""


def mark_seen(maildir: str, path: str) -> str:
    """Moves a message to cur/ with the S (seen) flag; returns the new path."""
    flags = "".join(sorted(set(flags_of(path)) | {"S"}))
    key = key_of(os.path.basename(path))
    target = os.path.join(maildir, "cur", f"{key}:2,{flags}")
    if target != path:
        os.rename(path, target)
    return target


def read_message(path: str) -> bytes:
    with open_message(path) as f:
        return f.read()


def read_head(f: BinaryIO) -> bytes:
    """The header block of a message up to and with the blank line that ends it, at most
    HEAD_LIMIT bytes: a summary needs nothing of the body, which may be very long."""
    data = b""
    while len(data) < HEAD_LIMIT:
        chunk = f.read(8192)
        if not chunk:
            break
        searched = max(0, len(data) - 2)
        data += chunk
        if data.startswith((b"\n", b"\r\n")):
            return b""
        end = HEAD_END.search(data, searched)
        if end:
            return data[:end.end()]
    return data[:HEAD_LIMIT]


class MaildirStore(Store):
    """A user's Maildir. A message is found by its key when its file has moved since the
    last look (another session marked it opened). Bad entries are reported once a session,
    through `report`. The summary lines are made in the host's summary process when it has
    one (a thread beside the loop would slow every line the loop sends by handing the
    interpreter to and fro), a single line or two in a worker thread."""

    def __init__(self, maildir: str, summarizer: Summarizer, report: Report) -> None:
        self.maildir, self.summarizer, self.report = maildir, summarizer, report
        self.paths: dict[str, str] = {}  # key -> file, as last seen
        self.seen_folders: list[int | None] | None = None

    def keys(self) -> list[str]:
        found, bad = scan_maildir(self.maildir)
        for name, reason in bad:
            self.report(name, reason)
        self.paths = dict(found)
        return [key for key, _ in found]

    def _relocate(self, key: str) -> bool:
        """Looks for the files of the messages again; False when `key` is no longer in the
        Maildir."""
        folders: list[int | None] = []
        for sub in ("new", "cur"):
            folder = os.path.join(self.maildir, sub)
            try:
                folders.append(os.stat(folder).st_mtime_ns)
            except OSError:
                folders.append(None)
        # A folder whose time has not changed since the last look holds the same names; one
        # changed in the last two seconds may change again within the clock's resolution.
        recent = time.time_ns() - 2_000_000_000
        if folders != self.seen_folders or any(t is None or t > recent for t in folders):
            where = {}
            for sub in ("new", "cur"):
                folder = os.path.join(self.maildir, sub)
                try:
                    names = os.listdir(folder)
                except OSError:
                    continue
                for name in names:
                    if not name.startswith("."):
                        where[key_of(name)] = os.path.join(folder, name)
            self.seen_folders = folders
            self.paths = where
        return key in self.paths

    def _attempt(self, key: str, action: Callable[[str], T]) -> T | None:
        """action(path) on the file of `key`, looked for again when it has moved; None when
        the message is gone."""
        for _ in range(3):
            path = self.paths.get(key)
            if path is None and not self._relocate(key):
                return None
            try:
                return action(self.paths[key])
            except FileNotFoundError:
                if not self._relocate(key):
                    return None
        return None

    def text(self, key: str) -> bytes | None:
        return self._attempt(key, read_message)

    def heads(self, keys: list[str]) -> dict[str, bytes]:
        found = {}
        for key in keys:
            try:
                head = self._attempt(key, head_of)
            except OSError:
                continue
            if head is not None:
                found[key] = head
        return found

    def summary(self, n: int, key: str | None) -> bytes:
        """The listing line of message n, looked for again when its file has moved."""
        def make(path: str) -> bytes | str:
            found = summaries_of([(n, path)])[0][1]
            if found is None:
                raise FileNotFoundError(path)
            return found
        found = self._attempt(key, make) if key is not None else None
        if isinstance(found, str):
            assert key is not None
            self.report(os.path.relpath(self.paths[key], self.maildir), found)
            return blank_line(n)
        return found if found is not None else blank_line(n, "(no longer here)")

    def _summaries_here(self, numbered: list[tuple[int, str | None]]) -> list[bytes]:
        return [self.summary(n, key) for n, key in numbered]

    async def summaries(self, numbered: list[tuple[int, str | None]]) -> list[bytes]:
        if len(numbered) <= 1 or not self.summarizer.ready():
            return await asyncio.to_thread(self._summaries_here, numbered)
        items = [(n, self.paths[key]) for n, key in numbered
                 if key is not None and key in self.paths]
        results = dict(await self.summarizer.run(items))
        lines: list[bytes] = []
        for n, key in numbered:
            line = results.get(n)
            if line is None:  # moved, gone, or not to be listed: the slow way
                line = await asyncio.to_thread(self.summary, n, key)
            elif isinstance(line, str):
                assert key is not None
                self.report(os.path.relpath(self.paths[key], self.maildir), line)
                line = blank_line(n)
            lines.append(line)
        return lines

    def delete(self, key: str) -> Deleted:
        def remove(path: str) -> bool:
            os.remove(path)
            return True
        try:
            return Deleted.YES if self._attempt(key, remove) else Deleted.GONE
        except OSError:
            return Deleted.FAILED

    def mark_opened(self, key: str) -> bool:
        def move(path: str) -> bool:
            self.paths[key] = mark_seen(self.maildir, path)
            return True
        try:
            return bool(self._attempt(key, move))
        except OSError:
            return False


def head_of(path: str) -> bytes:
    with open_message(path) as f:
        return read_head(f) or b"\n"


def summaries_of(items: list[tuple[int, str]]) -> list[tuple[int, bytes | str | None]]:
    """The listing lines of (number, file) pairs, as (number, result) pairs; the result is
    the line, None for a file that is not there, or the reason it cannot be read as text. A
    process of its own runs this beside the host's loop, with no file and no state of the
    host but the names it is given."""
    out: list[tuple[int, bytes | str | None]] = []
    for n, path in items:
        try:
            with open_message(path) as f:
                head = read_head(f)
                delivered = os.fstat(f.fileno()).st_mtime
        except FileNotFoundError:
            out.append((n, None))
            continue
        except OSError as e:
            out.append((n, e.strerror or str(e)))  # unreadable since the login
            continue
        try:
            out.append((n, summary_line(n, head, delivered, "S" in flags_of(path))))
        except Exception as e:  # one message's odd header must not end the listing
            out.append((n, f"no summary: {e!r}"))
    return out

