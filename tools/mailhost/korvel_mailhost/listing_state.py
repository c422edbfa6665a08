"""The state folder: for each user, the listing their last HEAD fixed (the store's
generation and the keys in order), shared by every mail host instance of the site. A file
a user, replaced in one step under a lock, so an instance never reads half a listing and
two never lose each other's change. Beside it, the attachment entries the user deleted (a
message's key and the attachment's place in it), which every instance leaves out of its
numbering alike."""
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
        text = json.dumps({"generation": generation, "keys": keys})
        try:
            # A HEAD mostly fixes the listing already there: a file made and renamed costs
            # the file system more than reading it, above all while it is busy.
            with open(self.path, encoding="utf-8") as f:
                if f.read() == text:
                    return
        except (FileNotFoundError, UnicodeDecodeError):
            pass
        temp = f"{self.path}.{os.getpid()}.tmp"
        with open(temp, "w", encoding="utf-8") as f:
            f.write(text)  # one write
        os.replace(temp, self.path)

    def load(self) -> tuple[str, list[str]] | None:
        """(generation, keys oldest first) of the fixed listing; None when there is none."""
        with self._locked():
            return self._read()

    def fix(self, generation: str, keys: list[str]) -> None:
        with self._locked():
            self._write(generation, keys)
            self._keep_hidden(set(keys))

    def forget(self, key: str) -> None:
        """A message deleted through the host leaves the listing."""
        with self._locked():
            found = self._read()
            if found and key in found[1]:
                found[1].remove(key)
                self._write(found[0], found[1])
                self._keep_hidden(set(found[1]))

    def clear(self) -> None:
        with self._locked():
            for path in (self.path, self._hidden_path):
                try:
                    os.remove(path)
                except FileNotFoundError:
                    pass

    @property
    def _hidden_path(self) -> str:
        return self.path + ".hidden"

    def _read_hidden(self) -> set[tuple[str, int]]:
        try:
            with open(self._hidden_path, encoding="utf-8") as f:
                return {(str(key), int(index)) for key, index in json.load(f)}
        except FileNotFoundError:
            return set()
        except (ValueError, TypeError):
            return set()  # not ours: none are left out

    def hidden(self) -> set[tuple[str, int]]:
        """(message key, attachment index) of each attachment entry the user deleted."""
        with self._locked():
            return self._read_hidden()

    def hide(self, key: str, index: int) -> None:
        with self._locked():
            self._write_hidden(self._read_hidden() | {(key, index)})

    def _keep_hidden(self, keys: set[str]) -> None:
        """Forgets the deleted entries of messages no longer listed."""
        found = self._read_hidden()
        kept = {(key, index) for key, index in found if key in keys}
        if kept != found:
            self._write_hidden(kept)

    def _write_hidden(self, entries: set[tuple[str, int]]) -> None:
        temp = f"{self._hidden_path}.{os.getpid()}.tmp"
        with open(temp, "w", encoding="utf-8") as f:
            json.dump(sorted(entries), f)
        os.replace(temp, self._hidden_path)
