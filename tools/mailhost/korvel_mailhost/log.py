"""The log: one JSON record a line, on one descriptor kept open (a host at its descriptor
limit must still be able to write the record of a connection it refuses)."""
import json
import os
from typing import IO, Any


class Log:
    def __init__(self, path: str | None, limit: int | None = None) -> None:
        self.path, self.limit = path, limit
        self.file: IO[str] | None = None

    def write(self, record: dict[str, Any]) -> None:
        if not self.path:
            return
        if self.file is None:
            self.file = open(self.path, "a", encoding="utf-8")
        self.file.write(json.dumps(record) + "\n")
        self.file.flush()
        # Whole records only: the log is moved aside between two of them.
        if self.limit and self.file.tell() >= self.limit:
            self.file.close()
            self.file = None
            os.replace(self.path, self.path + ".1")
