"""The end-to-end tests' terminal: the real programs in an 80 by 25 pseudo-terminal.

Everything the program writes is fed to a pyte screen, so a test reads what a person would
see: the text, the colours and the boldness of each cell, by row and column counted from 0.
"""
import os
import pathlib
import shlex
import time

import pexpect
import pyte
import pytest
from pyte import graphics

SOURCE_DIR = pathlib.Path(os.environ.get("KV_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))
BUILD_DIR = pathlib.Path(os.environ.get("KV_BUILD_DIR", SOURCE_DIR / "build"))

# pyte's colour names in the order of the PC's colour numbers.
DOS_COLOURS = ["black", "blue", "green", "cyan", "red", "magenta", "brown", "white"]


def program(name):
    """Path of a built program (korvel, kvfilter, kvupdate, forj, the tools uuencode and uudecode)."""
    for candidate in (BUILD_DIR / "client" / name, BUILD_DIR / name / name, BUILD_DIR / name,
                      BUILD_DIR / "tools" / name,
                      BUILD_DIR / "tests" / "e2e" / name):
        if candidate.is_file() and os.access(candidate, os.X_OK):
            return candidate
    pytest.fail(f"{name} is not built under {BUILD_DIR}")


def base_environment(**extra):
    env = {k: v for k, v in os.environ.items() if not k.startswith("KVHOST_")}
    env.update(TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8",
               KVHOST_TIME_SCALE="0", KVHOST_QUIET="1")
    env.update(extra)
    return env


class PcScreen(pyte.Screen):
    """A pyte screen that keeps bright colours apart from bold, as a colour terminal shows them.

    pyte itself records SGR 90-97 as the plain colour plus bold, and the bold then sticks to
    every later colour; here a bright colour is its own name ("brightwhite") and bold is
    only what SGR 1 says. Blink (SGR 5) is kept as well.
    """

    def __init__(self, columns, rows):
        super().__init__(columns, rows)
        self.blink_cells = set()
        self.blinking = False

    def select_graphic_rendition(self, *attrs):
        replace = {}
        if not attrs or attrs == (0,):
            self.cursor.attrs = self.default_char
            self.blinking = False
            return
        attrs = list(reversed(attrs))
        while attrs:
            attr = attrs.pop()
            if attr == 0:
                replace.update(self.default_char._asdict())
                self.blinking = False
            elif attr in graphics.FG_ANSI:
                replace["fg"] = graphics.FG_ANSI[attr]
            elif attr in graphics.BG:
                replace["bg"] = graphics.BG_ANSI[attr]
            elif attr in (5, 25):
                self.blinking = attr == 5
            elif attr in graphics.TEXT:
                name = graphics.TEXT[attr]
                replace[name[1:]] = name.startswith("+")
            elif attr in graphics.FG_AIXTERM:
                replace["fg"] = "bright" + graphics.FG_AIXTERM[attr]
            elif attr in graphics.BG_AIXTERM:
                replace["bg"] = "bright" + graphics.BG_AIXTERM[attr]
            elif attr in (graphics.FG_256, graphics.BG_256) and len(attrs) >= 2 and attrs[-1] == 5:
                key = "fg" if attr == graphics.FG_256 else "bg"
                attrs.pop()
                number = attrs.pop()
                if number < 16:
                    replace[key] = ("bright" if number >= 8 else "") + DOS_NAMES_ANSI[number % 8]
                else:
                    replace[key] = graphics.FG_BG_256[number]
        self.cursor.attrs = self.cursor.attrs._replace(**replace)

    def erase_in_display(self, how=0, *args, **kwargs):
        # pyte erases only the cells a line already holds; a terminal erases them all in the
        # current background colour.
        if how == 0:
            rows = range(self.cursor.y + 1, self.lines)
        elif how == 1:
            rows = range(self.cursor.y)
        else:
            rows = range(self.lines)
        self.dirty.update(rows)
        for y in rows:
            line = self.buffer[y]
            for x in range(self.columns):
                line[x] = self.cursor.attrs
            self.blink_cells.difference_update({(y, x) for x in range(self.columns)})
        if how in (0, 1):
            self.erase_in_line(how)

    def scroll_up(self, count=1):
        """CSI n S: the lines within the margins move up, blank lines in the current background
        come in at the bottom (curses scrolls a part of the screen this way)."""
        self._scroll(count or 1, up=True)

    def scroll_down(self, count=1):
        """CSI n T: the same downwards."""
        self._scroll(count or 1, up=False)

    def _scroll(self, count, up):
        top, bottom = self.margins or pyte.screens.Margins(0, self.lines - 1)
        count = min(count, bottom - top + 1)
        self.dirty.update(range(top, bottom + 1))
        rows = [self.buffer[y] for y in range(top, bottom + 1)]
        blank = [{x: self.cursor.attrs for x in range(self.columns)} for _ in range(count)]
        rows = rows[count:] + blank if up else blank + rows[:-count]
        for y, line in zip(range(top, bottom + 1), rows):
            self.buffer[y] = self.buffer.default_factory()
            self.buffer[y].update(line)
        self.blink_cells = {(y, x) for y, x in self.blink_cells if not top <= y <= bottom}

    def draw(self, data):
        row, column = self.cursor.y, self.cursor.x
        super().draw(data)
        # Note which cells were written while blink was on (pyte's cells have no blink field).
        for i in range(len(data)):
            cell = (row, column + i)
            if self.blinking:
                self.blink_cells.add(cell)
            else:
                self.blink_cells.discard(cell)


class PcStream(pyte.ByteStream):
    """pyte's stream with the scroll commands a curses program sends (CSI S, CSI T)."""
    csi = dict(pyte.ByteStream.csi, S="scroll_up", T="scroll_down")


# ANSI colour numbers 0-7 by pyte's names.
DOS_NAMES_ANSI = ["black", "red", "green", "brown", "blue", "magenta", "cyan", "white"]


class Terminal:
    """A program running in a pseudo-terminal, with the screen as pyte sees it."""

    def __init__(self, argv, cwd, env=None, rows=25, columns=80):
        self.screen = PcScreen(columns, rows)
        self.stream = PcStream(self.screen)
        # pexpect splits a command given without arguments at its blanks: quoted, a path
        # with a blank stays one word.
        command = str(argv[0]) if len(argv) > 1 else shlex.quote(str(argv[0]))
        self.child = pexpect.spawn(command, [str(a) for a in argv[1:]], cwd=str(cwd),
                                   env=env or base_environment(), dimensions=(rows, columns))
        # pexpect waits 50 ms before every write by default; keys go out when they are sent.
        self.child.delaybeforesend = None
        self.output = bytearray()

    # --- reading the screen -------------------------------------------------------------
    def pump(self, seconds=0.05):
        """Takes in whatever the program wrote within the given time."""
        deadline = time.monotonic() + seconds
        while True:
            left = deadline - time.monotonic()
            try:
                data = self.child.read_nonblocking(65536, timeout=max(left, 0.01))
            except pexpect.TIMEOUT:
                data = b""
            except pexpect.EOF:
                return
            if data:
                self.output += data
                self.stream.feed(data)
            if time.monotonic() >= deadline and not data:
                return

    def text(self, row, column=0, length=None):
        line = self.screen.display[row]
        return line[column:] if length is None else line[column:column + length]

    def contents(self):
        return "\n".join(self.screen.display)

    def cell(self, row, column):
        return self.screen.buffer[row][column]

    def fg(self, row, column):
        return self.cell(row, column).fg

    def bg(self, row, column):
        return self.cell(row, column).bg

    def bold(self, row, column):
        return self.cell(row, column).bold

    def attr(self, row, column):
        """The cell's colours as a PC attribute byte (bright foreground = bold in pyte)."""
        c = self.cell(row, column)

        def number(name, default):
            bright = name.startswith("bright")
            name = name[6:] if bright else name
            return DOS_COLOURS.index(name) + (8 if bright else 0) if name in DOS_COLOURS else default

        fg = number(c.fg, 7) | (8 if c.bold else 0)
        bg = number(c.bg, 0) & 7
        blink = 0x80 if (row, column) in self.screen.blink_cells else 0
        return (bg << 4) | fg | blink

    def attrs(self, row, column, length):
        return {self.attr(row, column + i) for i in range(length)}

    # The waits are long: they end as soon as what they wait for holds, and a busy machine
    # may hold the program up for many seconds. Each is for something that must come, never
    # a proof that something does not: a shorter time a test gives is raised to the least.
    LEAST_WAIT = 60.0

    def _deadline(self, timeout):
        return time.monotonic() + max(timeout, self.LEAST_WAIT)

    def wait_for(self, text, row=None, timeout=20.0):
        """Waits until the text is on the screen (on the given row, when one is given)."""
        deadline = self._deadline(timeout)
        while True:
            self.pump(0.05)
            shown = self.screen.display[row] if row is not None else self.contents()
            if text in shown:
                return
            if time.monotonic() > deadline or not self.child.isalive() and not self._more():
                raise AssertionError(f"{text!r} not shown; the screen is:\n{self.contents()}")

    def wait_until(self, predicate, timeout=20.0, what="condition"):
        deadline = self._deadline(timeout)
        while True:
            self.pump(0.05)
            if predicate():
                return
            if time.monotonic() > deadline:
                raise AssertionError(f"{what} never held; the screen is:\n{self.contents()}")

    def _more(self):
        try:
            data = self.child.read_nonblocking(65536, timeout=0)
        except (pexpect.TIMEOUT, pexpect.EOF):
            return False
        self.output += data
        self.stream.feed(data)
        return bool(data)

    # --- talking to the program ----------------------------------------------------------
    KEYS = {
        "enter": "\r", "esc": "\x1b", "tab": "\t", "backspace": "\x7f",
        # Cursor keys as an xterm sends them in its normal mode ...
        "up": "\x1b[A", "down": "\x1b[B", "right": "\x1b[C", "left": "\x1b[D",
        "home": "\x1b[H", "end": "\x1b[F", "shift-tab": "\x1b[Z",
        "pgup": "\x1b[5~", "pgdn": "\x1b[6~", "ins": "\x1b[2~", "del": "\x1b[3~",
        # ... and with the keypad switched to application mode.
        "ss3-up": "\x1bOA", "ss3-down": "\x1bOB", "ss3-right": "\x1bOC", "ss3-left": "\x1bOD",
        "shift-up": "\x1b[1;2A", "shift-down": "\x1b[1;2B",
        "shift-right": "\x1b[1;2C", "shift-left": "\x1b[1;2D",
        "f1": "\x1bOP", "f2": "\x1bOQ", "f3": "\x1bOR", "f4": "\x1bOS",
        "f5": "\x1b[15~", "f6": "\x1b[17~", "f7": "\x1b[18~", "f8": "\x1b[19~",
        "f9": "\x1b[20~", "f10": "\x1b[21~",
        "ctrl-c": "\x03", "ctrl-\\": "\x1c",
    }

    def key(self, *names, settle=0.15):
        """Presses named keys one after another (a lone Esc is given time to stand alone)."""
        for name in names:
            self.child.send(self.KEYS[name])
            self.pump(settle if name != "esc" else max(settle, 0.2))

    def type(self, text, settle=0.1):
        self.child.send(text)
        self.pump(settle)

    def resize(self, rows, columns):
        self.child.setwinsize(rows, columns)
        self.screen.resize(rows, columns)

    def wait_exit(self, timeout=20.0):
        """Waits for the program to end; returns its exit status."""
        deadline = self._deadline(timeout)
        while self.child.isalive():
            self.pump(0.05)
            if time.monotonic() > deadline:
                raise AssertionError(f"the program did not end; the screen is:\n{self.contents()}")
        self.pump(0.05)
        while self._more():
            pass
        self.child.close()
        return self.child.exitstatus if self.child.signalstatus is None else -self.child.signalstatus

    def child_pids(self):
        """The processes the program started (a shell's commands, for instance)."""
        pids = []
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    with open(f"/proc/{entry}/stat") as f:
                        fields = f.read().rsplit(")", 1)[1].split()
                except OSError:
                    continue
                if int(fields[1]) == self.child.pid:
                    pids.append(int(entry))
        return pids

    def close(self):
        if self.child.isalive():
            self.child.terminate(force=True)
        self.child.close()
