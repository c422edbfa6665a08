"""The summary lines the host has made, kept for the listings that follow. An IMAP message's
bytes and its INTERNALDATE never change under its UID while the mailbox keeps its
UIDVALIDITY, so neither does its line, but for the number at its start and the opened mark
at its end, which are put in anew each time. Shared by every session of the host."""
import threading
from collections.abc import Iterable

from .summary import SUMMARY_WIDTH

NUMBER_WIDTH = 10  # bytes of the number at a line's start
STATUS_WIDTH = 8   # bytes of the opened mark at its end
OPENED = b"OPENED  "
NOT_OPENED = b" " * STATUS_WIDTH


class SummaryCache:
    LIMIT = 100_000  # lines kept (about 20 MB); past it the cache starts afresh

    def __init__(self) -> None:
        self._middles: dict[tuple[str, str, str], bytes] = {}
        self._lock = threading.Lock()

    def lines(self, mailbox: tuple[str, str],
              wanted: Iterable[tuple[int, str, bool]]) -> dict[str, bytes]:
        """The lines known of (number, key, opened) triples of `mailbox` (its name and its
        generation), by key; keys not known are left out."""
        name, generation = mailbox
        found: dict[str, bytes] = {}
        with self._lock:
            middles = self._middles
            for n, key, opened in wanted:
                middle = middles.get((name, generation, key))
                if middle is not None:
                    found[key] = (str(n).encode().ljust(NUMBER_WIDTH)[:NUMBER_WIDTH] + middle +
                                  (OPENED if opened else NOT_OPENED))
        return found

    def learn(self, mailbox: tuple[str, str], made: Iterable[tuple[str, bytes]]) -> None:
        """Keeps the (key, line) pairs made for `mailbox`."""
        name, generation = mailbox
        with self._lock:
            for key, line in made:
                assert len(line) == SUMMARY_WIDTH
                if len(self._middles) >= self.LIMIT:
                    self._middles.clear()
                self._middles[(name, generation, key)] = line[NUMBER_WIDTH:-STATUS_WIDTH]
