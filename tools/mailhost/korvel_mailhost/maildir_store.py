"""A Maildir as the host reads it: its messages oldest delivery first, the entries that are
no message, and a session's numbering of them."""
import errno
import os
import re
import stat
import time
from collections.abc import Callable
from typing import BinaryIO, TypeVar

from .summary import blank_line, summary_line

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


class Mailbox:
    """The messages of one session, numbered once at its login. A message is found by its
    key when its file has moved since (another session marked it opened), so its number
    stays its own for the whole session. The methods touch files and run in worker threads,
    one call of a session at a time (a listing's reads may run beside a mark: they only
    ever read the table)."""

    def __init__(self, maildir: str, entries: list[tuple[str, str]]) -> None:
        self.maildir = maildir
        self.entries = [list(e) for e in entries]
        self.deleted: set[int] = set()
        self.gone: set[int] = set()
        self.seen_folders: list[int | None] | None = None
        self.where: dict[str, str] = {}

    def __len__(self) -> int:
        return len(self.entries)

    def listed(self, n: int) -> bool:
        return 1 <= n <= len(self.entries) and n not in self.deleted and n not in self.gone

    def _relocate(self, n: int) -> bool:
        """Looks for the files of the session's messages again; False when message n is
        no longer in the Maildir."""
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
            for entry in self.entries:
                if entry[0] in where:
                    entry[1] = where[entry[0]]
            self.seen_folders = folders
            self.where = where
        if self.entries[n - 1][0] not in self.where:
            self.gone.add(n)
            return False
        self.entries[n - 1][1] = self.where[self.entries[n - 1][0]]
        return True

    def attempt(self, n: int, action: Callable[[str], T]) -> T | None:
        """action(path) on the file of message n, looked for again when it has moved; None
        when the message is gone."""
        for _ in range(3):
            if not self.listed(n):
                return None
            try:
                return action(self.entries[n - 1][1])
            except FileNotFoundError:
                if not self._relocate(n):
                    return None
        return None

    def text(self, n: int) -> bytes | None:
        return self.attempt(n, read_message)

    def summary(self, n: int, report: Report) -> bytes:
        """The listing line of message n, looked for again when its file has moved."""
        def make(path: str) -> bytes | str:
            found = summaries_of([(n, path)])[0][1]
            if found is None:
                raise FileNotFoundError(path)
            return found
        found = self.attempt(n, make)
        if isinstance(found, str):
            report(os.path.relpath(self.entries[n - 1][1], self.maildir), found)
            return blank_line(n)
        return found if found is not None else blank_line(n, "(no longer here)")

    def summaries(self, numbers: list[int], report: Report) -> list[bytes]:
        return [self.summary(n, report) for n in numbers]

    def delete(self, n: int) -> bool:
        """True when message n was deleted now."""
        def remove(path: str) -> bool:
            os.remove(path)
            return True
        try:
            done = self.attempt(n, remove)
        except OSError:
            return False
        if done:
            self.deleted.add(n)
        return bool(done)

    def mark(self, n: int) -> bool:
        """True when message n is now marked opened."""
        def move(path: str) -> bool:
            self.entries[n - 1][1] = mark_seen(self.maildir, path)
            return True
        try:
            return bool(self.attempt(n, move))
        except OSError:
            return False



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

