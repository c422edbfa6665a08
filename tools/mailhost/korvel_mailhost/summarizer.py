"""The summary lines made beside the host's loop, in a process of the host's own."""
import asyncio
import json
import os
import signal
import sys
from typing import Any

from .maildir_store import summaries_of

Lines = list[tuple[int, bytes | str | None]]

# The process imports the package from where this one found it, whatever the current
# folder and the environment hold.
PACKAGE_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
START = ("import sys; sys.path.insert(0, sys.argv[1]); "
         "from korvel_mailhost.summarizer import summarize_requests; summarize_requests()")


class Summarizer:
    """A process of the host's own ("summarize") that makes summary lines
    beside the loop, started at the first listing that needs it. Requests and answers are
    JSON lines on its standard input and output; it ends when its input closes, so also
    when the host is gone. Until it has started, or when it breaks, the lines are made in
    threads."""

    def __init__(self) -> None:
        self.process: asyncio.subprocess.Process | None = None
        self.starting: asyncio.Future[None] | None = None
        self.broken = False
        self.waiting: dict[int, asyncio.Future[Lines]] = {}
        self.count = 0

    def ready(self) -> bool:
        if self.broken:
            return False
        if self.process is None and self.starting is None:
            self.starting = asyncio.ensure_future(self._start())
        return self.process is not None

    async def _start(self) -> None:
        try:
            process = await asyncio.create_subprocess_exec(
                sys.executable, "-I", "-c", START, PACKAGE_ROOT,
                stdin=asyncio.subprocess.PIPE, stdout=asyncio.subprocess.PIPE, limit=1 << 26)
            assert process.stdout is not None
            if await process.stdout.readline() != b"ready\n":
                raise OSError("the summary process did not start")
            self.process = process
            asyncio.ensure_future(self._answers())
        except OSError as e:
            self._fail(e)

    def _fail(self, reason: object) -> None:
        if not self.broken:
            print(f"mailhost: summaries in threads from now on ({reason})", file=sys.stderr)
        self.broken = True
        for future in self.waiting.values():
            if not future.done():
                future.set_exception(OSError("the summary process ended"))
        self.waiting.clear()

    async def _answers(self) -> None:
        assert self.process is not None and self.process.stdout is not None
        try:
            while True:
                line = await self.process.stdout.readline()
                if not line:
                    break
                answer = json.loads(line)
                future = self.waiting.pop(answer["id"], None)
                if future is not None and not future.done():
                    future.set_result([(n, value.encode("latin-1") if kind == "line" else value)
                                       for n, kind, value in answer["lines"]])
        except (OSError, ValueError) as e:
            self._fail(e)
        self._fail("it ended")

    async def run(self, items: list[tuple[int, str]]) -> Lines:
        """summaries_of(items), made in the process."""
        if not self.broken:
            self.count += 1
            number = self.count
            future: asyncio.Future[Lines] = asyncio.get_running_loop().create_future()
            self.waiting[number] = future
            assert self.process is not None and self.process.stdin is not None
            try:
                self.process.stdin.write(json.dumps({"id": number, "items": items})
                                         .encode() + b"\n")
                await self.process.stdin.drain()
                return await future
            except (OSError, ConnectionError) as e:
                self._fail(e)
            finally:
                self.waiting.pop(number, None)
        return await asyncio.to_thread(summaries_of, items)

    async def close(self) -> None:
        if self.process is not None and self.process.stdin is not None:
            self.process.stdin.close()
            try:
                async with asyncio.timeout(5):
                    await self.process.wait()
            except TimeoutError:
                self.process.kill()


def summarize_requests() -> None:
    """The summary process: one answer line for each request line, until the input ends."""
    signal.signal(signal.SIGINT, signal.SIG_IGN)  # the host ends it, not the terminal
    out = sys.stdout.buffer
    out.write(b"ready\n")
    out.flush()
    for line in sys.stdin.buffer:
        request = json.loads(line)
        lines: list[list[Any]] = []
        for n, value in summaries_of([(n, path) for n, path in request["items"]]):
            if isinstance(value, bytes):
                lines.append([n, "line", value.decode("latin-1")])
            else:
                lines.append([n, "error" if value else "gone", value])
        out.write(json.dumps({"id": request["id"], "lines": lines}).encode() + b"\n")
        out.flush()

