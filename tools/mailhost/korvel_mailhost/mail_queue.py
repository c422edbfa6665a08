"""Mail waiting to go out through the relay, kept in the state folder so that it outlives
the host.

A message is in the queue once its bytes and its record are written and synced: only then
is the client told 250. Each recipient is tried until the relay takes it (delivered), refuses
it with a 5xx reply (bounced at once) or the queue's lifetime has passed since the message
came (bounced); after a 4xx reply or no connection it waits, the waits doubling from the
first retry up to an hour.
"""
import json
import os
import time
import uuid
from dataclasses import dataclass, field
from typing import Any

from .relay import Outcome

LIFETIME = 5 * 24 * 3600.0  # seconds a message is tried before it is bounced
FIRST_RETRY = 60.0          # seconds before the first retry; each later one waits twice as long
LONGEST_WAIT = 3600.0


@dataclass
class Entry:
    id: str
    user: str                       # whose relay login sends it, and who gets the bounces
    sender: str                     # the envelope sender
    created: float
    # address -> {"attempts": tries so far, "next": when to try, "last": the last reply}
    recipients: dict[str, dict[str, Any]] = field(default_factory=dict)

    def due(self, now: float) -> list[str]:
        return [r for r, state in self.recipients.items() if state["next"] <= now]


class MailQueue:
    def __init__(self, folder: str, lifetime: float = LIFETIME,
                 first_retry: float = FIRST_RETRY) -> None:
        self.folder = folder
        self.lifetime = lifetime
        self.first_retry = first_retry
        os.makedirs(folder, mode=0o700, exist_ok=True)

    def _path(self, entry_id: str, suffix: str) -> str:
        return os.path.join(self.folder, entry_id + suffix)

    def put(self, user: str, sender: str, recipients: list[str], message: bytes,
            now: float | None = None) -> Entry:
        """Writes `message` (bytes) for `recipients` and returns its entry once it is on
        disk for good."""
        now = time.time() if now is None else now
        entry = Entry(uuid.uuid4().hex, user, sender, now,
                      {r: {"attempts": 0, "next": now, "last": ""} for r in recipients})
        self._write(self._path(entry.id, ".msg"), message)
        self._save(entry)
        return entry

    def message(self, entry: Entry) -> bytes:
        with open(self._path(entry.id, ".msg"), "rb") as f:
            return f.read()

    def entries(self) -> list[Entry]:
        """Every entry on disk, oldest first. A record without its message, or a message
        without its record (a write cut short), is no entry."""
        found: list[Entry] = []
        for name in os.listdir(self.folder):
            if not name.endswith(".json"):
                continue
            try:
                with open(os.path.join(self.folder, name), encoding="utf-8") as f:
                    record = json.load(f)
                entry = Entry(record["id"], record["user"], record["sender"],
                              record["created"], record["recipients"])
            except (OSError, ValueError, KeyError, TypeError):
                continue
            if os.path.exists(self._path(entry.id, ".msg")):
                found.append(entry)
        return sorted(found, key=lambda e: (e.created, e.id))

    def next_due(self) -> float | None:
        """The earliest time any recipient is to be tried, or None for an empty queue."""
        times = [s["next"] for e in self.entries() for s in e.recipients.values()]
        return min(times) if times else None

    def settle(self, entry: Entry, outcomes: dict[str, Outcome],
               now: float | None = None) -> list[tuple[str, str]]:
        """Takes in what one attempt gave ({recipient: Outcome}) and returns the
        (recipient, reason) pairs to bounce now. The entry changes in memory only: `save`
        writes it once the bounces are delivered, so a crash between the two bounces again
        rather than never."""
        now = time.time() if now is None else now
        bounces: list[tuple[str, str]] = []
        for recipient, outcome in outcomes.items():
            state = entry.recipients.get(recipient)
            if state is None:
                continue
            if outcome.delivered:
                del entry.recipients[recipient]
                continue
            reply = f"{outcome.code} {outcome.text}" if outcome.code else outcome.text
            if outcome.permanent:
                bounces.append((recipient, f"The relay refused it: {reply}"))
                del entry.recipients[recipient]
            elif now - entry.created >= self.lifetime:
                days = self.lifetime / 86400
                bounces.append((recipient, f"It could not be delivered for {days:g} days; "
                                           f"the last attempt gave: {reply}"))
                del entry.recipients[recipient]
            else:
                state["attempts"] += 1
                wait = min(self.first_retry * 2 ** (state["attempts"] - 1), LONGEST_WAIT)
                state["next"] = now + wait
                state["last"] = reply
        return bounces

    def save(self, entry: Entry) -> None:
        """Writes the entry as it now stands; it leaves the queue once no recipient is left."""
        if entry.recipients:
            self._save(entry)
        else:
            self.remove(entry)

    def remove(self, entry: Entry) -> None:
        for suffix in (".json", ".msg"):
            try:
                os.remove(self._path(entry.id, suffix))
            except FileNotFoundError:
                pass
        self._sync_folder()

    def _save(self, entry: Entry) -> None:
        record = {"id": entry.id, "user": entry.user, "sender": entry.sender,
                  "created": entry.created, "recipients": entry.recipients}
        self._write(self._path(entry.id, ".json"), json.dumps(record).encode())

    def _write(self, path: str, data: bytes) -> None:
        """Writes `path` whole or not at all, and syncs it and the folder."""
        temporary = path + ".tmp"
        fd = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        try:
            view = memoryview(data)
            while view:
                view = view[os.write(fd, view):]
            os.fsync(fd)
        finally:
            os.close(fd)
        os.replace(temporary, path)
        self._sync_folder()

    def _sync_folder(self) -> None:
        fd = os.open(self.folder, os.O_RDONLY | os.O_DIRECTORY)
        try:
            os.fsync(fd)
        finally:
            os.close(fd)
