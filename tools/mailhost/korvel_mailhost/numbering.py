"""A session's message numbers, against the listing the user's last HEAD fixed.

korvel lists the mailbox once (HEAD) and then opens a connection of its own for every
fetch, mark and delete, numbering by what the listing showed. So the numbers of a listing
hold for every later login until the next HEAD: a message that arrives since gets a number
after them, one removed by another mail program keeps its number as a hole, and one deleted
through the host (ACKD) leaves the fixed listing, so the numbers above it move down by one
as POP2 has it (korvel deletes the highest number first)."""


class Numbering:
    def __init__(self, fixed: list[str], present: list[str]) -> None:
        """`fixed`: the keys of the fixed listing, oldest first; `present`: the keys now in
        the store, oldest first."""
        self.present = len(present)
        if fixed == present:  # a HEAD's own listing, and every login until the mail changes
            self.keys: list[str | None] = list(present)
            self.listed_keys = list(present)
            return
        now = set(present)
        listed = set(fixed)
        self.keys = [k if k in now else None for k in fixed]
        self.keys += [k for k in present if k not in listed]
        self.listed_keys = fixed + [k for k in present if k not in listed]

    def __len__(self) -> int:
        """The highest number, holes included."""
        return len(self.keys)

    def key(self, n: int) -> str | None:
        """The key of message n; None for a hole or a number outside the numbering."""
        return self.keys[n - 1] if 1 <= n <= len(self.keys) else None

    def listed_key(self, n: int) -> str | None:
        """The key listed under n, also for a hole."""
        return self.listed_keys[n - 1] if 1 <= n <= len(self.keys) else None

    def is_hole(self, n: int) -> bool:
        return 1 <= n <= len(self.keys) and self.keys[n - 1] is None
