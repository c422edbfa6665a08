"""Failed logins by client address, and the slow-down they earn."""
import asyncio
import time

FAILURE_MEMORY = 300.0         # seconds without a failure after which an address starts afresh
FIRST_DELAY, LAST_DELAY = 0.25, 8.0


class Throttle:
    """Failed logins by client address. Past `free` failures without a good login between,
    every login from that address waits its turn, the turns growing further apart, so that
    guessing stays slow however many connections it uses; a good login or FAILURE_MEMORY
    seconds without a failure start the address afresh."""

    def __init__(self, free: int) -> None:
        self.free = free
        # address -> [failures, time of the last, next turn]
        self.state: dict[str, list[float]] = {}

    def _get(self, address: str) -> list[float] | None:
        entry = self.state.get(address)
        if entry and time.monotonic() - entry[1] > FAILURE_MEMORY:
            del self.state[address]
            entry = None
        return entry

    async def turn(self, address: str) -> None:
        entry = self._get(address)
        if not entry or entry[0] < self.free:
            return
        step = min(LAST_DELAY, FIRST_DELAY * 2 ** min(entry[0] - self.free, 16))
        now = time.monotonic()
        entry[2] = max(now, entry[2]) + step
        await asyncio.sleep(entry[2] - now)

    def failed(self, address: str) -> None:
        entry = self._get(address)
        if entry is None:
            if len(self.state) > 10000:
                for other in list(self.state):
                    self._get(other)
            entry = self.state[address] = [0, 0.0, 0.0]
        entry[0] += 1
        entry[1] = time.monotonic()

    def succeeded(self, address: str) -> None:
        self.state.pop(address, None)
