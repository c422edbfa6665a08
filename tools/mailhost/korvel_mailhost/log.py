"""The log: one JSON record a line."""
import json
import os
from typing import Any


class Log:
    def __init__(self, path: str | None, limit: int | None = None) -> None:
        self.path, self.limit = path, limit

    def write(self, record: dict[str, Any]) -> None:
        if not self.path:
            return
        with open(self.path, "a", encoding="utf-8") as f:
            f.write(json.dumps(record) + "\n")
            size = f.tell()
        # Whole records only: the log is moved aside between two of them.
        if self.limit and size >= self.limit:
            os.replace(self.path, self.path + ".1")
