"""The state folder: for each user, the listing their last HEAD fixed (the store's
generation and the keys in order), shared by every mail host instance of the site. A file
a user, replaced in one step under a lock, so an instance never reads half a listing and
two never lose each other's change."""
import fcntl
import json
import os
import re
from collections.abc import Iterator
from contextlib import contextmanager

SAFE_NAME = re.compile(r"[A-Za-z0-9][A-Za-z0-9._-]{0,63}")


def state_file(folder: str, user: str) -> str:
    """The user's file in the state folder; a name that is no plain file name is written in
    hex, so no user name reaches outside the folder."""
    name = user if SAFE_NAME.fullmatch(user) else "x-" + user.encode().hex()
    return os.path.join(folder, name + ".listing")


class ListingState:
    def __init__(self, path: str) -> None:
        self.path = path

    @contextmanager
    def _locked(self) -> Iterator[None]:
        with open(self.path + ".lock", "a") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            try:
                yield
            finally:
                fcntl.flock(lock, fcntl.LOCK_UN)

    def _read(self) -> tuple[str, list[str]] | None:
        try:
            with open(self.path, encoding="utf-8") as f:
                data = json.load(f)
            return str(data["generation"]), [str(k) for k in data["keys"]]
        except FileNotFoundError:
            return None
        except (ValueError, KeyError, TypeError):
            return None  # not a listing of ours: the next HEAD writes one anew

    def _write(self, generation: str, keys: list[str]) -> None:
        temp = f"{self.path}.{os.getpid()}.tmp"
        with open(temp, "w", encoding="utf-8") as f:
            json.dump({"generation": generation, "keys": keys}, f)
        os.replace(temp, self.path)

    def load(self) -> tuple[str, list[str]] | None:
        """(generation, keys oldest first) of the fixed listing; None when there is none."""
        with self._locked():
            return self._read()

    def fix(self, generation: str, keys: list[str]) -> None:
        with self._locked():
            self._write(generation, keys)

    def forget(self, key: str) -> None:
        """A message deleted through the host leaves the listing."""
        with self._locked():
            found = self._read()
            if found and key in found[1]:
                found[1].remove(key)
                self._write(found[0], found[1])

    def clear(self) -> None:
        with self._locked():
            try:
                os.remove(self.path)
            except FileNotFoundError:
                pass
