"""The summary lines the host has made, kept for the listings that follow. An IMAP message's
bytes and its INTERNALDATE never change under its UID while the mailbox keeps its
UIDVALIDITY, so neither does its line, but for the number at its start and the opened mark
at its end, which are put in anew each time. Shared by every session of the host."""
import threading

from .summary import SUMMARY_WIDTH

NUMBER_WIDTH = 10  # bytes of the number at a line's start
STATUS_WIDTH = 8   # bytes of the opened mark at its end
OPENED = b"OPENED  "
NOT_OPENED = b" " * STATUS_WIDTH


def numbered_line(n: int, middle: bytes, opened: bool) -> bytes:
    """A kept line with its number and its opened mark."""
    return b"%-*d%b%b" % (NUMBER_WIDTH, n, middle, OPENED if opened else NOT_OPENED)


class SummaryCache:
    LIMIT = 100_000  # lines kept (about 20 MB); past it the cache starts afresh

    def __init__(self) -> None:
        # (mailbox name, generation) -> key -> the line without its number and mark
        self._boxes: dict[tuple[str, str], dict[str, bytes]] = {}
        self._count = 0
        self._lock = threading.Lock()

    def middles(self, mailbox: tuple[str, str]) -> dict[str, bytes]:
        """The kept lines of `mailbox` (its name and its generation), by key, without
        their numbers and marks: a dict to look in, which later learning may replace."""
        with self._lock:
            return self._boxes.get(mailbox, {})

    def learn(self, mailbox: tuple[str, str], made: list[tuple[str, bytes]]) -> None:
        """Keeps the (key, line) pairs made for `mailbox`."""
        if not made:
            return
        with self._lock:
            if self._count + len(made) > self.LIMIT:
                self._boxes, self._count = {}, 0  # a new dict: lookups under way keep theirs
            box = self._boxes.setdefault(mailbox, {})
            before = len(box)
            for key, line in made:
                assert len(line) == SUMMARY_WIDTH
                box[key] = line[NUMBER_WIDTH:-STATUS_WIDTH]
            self._count += len(box) - before
