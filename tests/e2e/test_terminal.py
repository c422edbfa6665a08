"""The host layer's terminal: glyphs, colours and key words, through a small probe program."""
import time

import pytest

from terminal import base_environment, program

LOW_GLYPHS = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"


def expected_glyph(code):
    if code < 32:
        return LOW_GLYPHS[code]
    if code == 127:
        return "⌂"
    return bytes([code]).decode("cp437")


@pytest.fixture
def probe(run_in_terminal, tmp_path):
    term = run_in_terminal([program("terminal_probe")], cwd=tmp_path)
    term.wait_until(lambda: term.text(20, 0, 4) == "BBBB", what="the probe's screen")
    return term


def test_every_code_shows_its_glyph_and_no_control_reaches_the_terminal(probe):
    t = probe
    for code in range(256):
        row, column = 2 + code // 32, code % 32
        assert t.text(row, column, 1) == expected_glyph(code), hex(code)
    # Nothing moved: a control byte would have shifted or wrapped the rows.
    for row in range(2, 10):
        assert t.text(row, 32).strip() == "", row
    raw = bytes(t.output)
    for control in (b"\x07", b"\x08", b"\x0a\x0b", b"\x0c"):
        assert control not in raw


def test_colours_map_by_name_with_bright_foregrounds_and_blink(probe):
    t = probe
    for background in range(8):
        for foreground in range(16):
            assert t.attr(12 + background, foreground) == background << 4 | foreground, \
                (background, foreground)
    assert t.fg(12 + 1, 0) == "black" and t.bg(12 + 1, 0) == "blue"  # DOS 1 is blue
    assert t.bg(12 + 4, 0) == "red" and t.fg(12, 14) == "brightbrown"
    assert t.attrs(20, 0, 4) == {0x9E}


@pytest.mark.parametrize("term", ["xterm", "linux"])  # both with 8 colours in 64 pairs
def test_eight_colour_terminal_shows_bright_as_bold(run_in_terminal, tmp_path, term):
    t = run_in_terminal([program("terminal_probe")], cwd=tmp_path,
                        env=base_environment(TERM=term))
    t.wait_until(lambda: t.text(20, 0, 4) == "BBBB", what="the probe's screen")
    for background in range(8):
        for foreground in range(16):
            if background == 0 and foreground in (0, 8):
                continue  # 64 pairs: no pair left for black on black (checked below)
            assert t.attr(12 + background, foreground) == background << 4 | foreground, \
                (background, foreground)
    assert t.text(12, 0, 1) == " " and t.bg(12, 0) == "black"
    assert t.text(12, 8, 1) == "X" and t.bg(12, 8) == "black"
    assert t.fg(12, 15) == "white" and t.bold(12, 15)
    assert t.fg(12, 7) == "white" and not t.bold(12, 7)


KEY_WORDS = [
    ("esc", 0x011B), ("enter", 0x1C0D), ("backspace", 0x0E08), ("tab", 0x0F09),
    ("shift-tab", 0x0F00), ("f1", 0x3B00), ("f2", 0x3C00), ("f3", 0x3D00), ("f4", 0x3E00),
    ("f5", 0x3F00), ("f6", 0x4000), ("f7", 0x4100), ("f8", 0x4200), ("f9", 0x4300),
    ("f10", 0x4400), ("home", 0x4700), ("up", 0x4800), ("pgup", 0x4900), ("left", 0x4B00),
    ("right", 0x4D00), ("end", 0x4F00), ("down", 0x5000), ("pgdn", 0x5100), ("ins", 0x5200),
    ("del", 0x5300), ("shift-up", 0x4838), ("shift-left", 0x4B34), ("shift-right", 0x4D36),
    ("shift-down", 0x5032), ("ss3-up", 0x4800), ("ss3-left", 0x4B00),
]


def test_keys_give_their_bios_words(probe):
    t = probe
    for count, (name, word) in enumerate(KEY_WORDS, start=1):
        t.key(name)
        t.wait_until(lambda: t.text(0, 0, 16).strip().endswith(f"n={count}"), what=name)
        assert t.text(0, 0, 8) == f"key={word:04X}", name


def test_typed_characters_carry_their_scan_codes(probe):
    t = probe
    cases = [("a", 0x1E61), ("S", 0x1F53), ("1", 0x0231), ("!", 0x0221), (" ", 0x3920),
             ("/", 0x352F), ("\x01", 0x1E01), ("é", 0x0082)]
    for count, (text, word) in enumerate(cases, start=1):
        t.type(text)
        t.wait_until(lambda: t.text(0, 0, 16).strip().endswith(f"n={count}"), what=repr(text))
        assert t.text(0, 0, 8) == f"key={word:04X}", repr(text)


def test_escape_sequence_split_by_the_line_is_still_one_key(probe):
    # A sequence arriving in two writes a few milliseconds apart is one key, not Esc. On a
    # busy machine the test itself may be held up between the writes; such tries do not count.
    t = probe
    for attempt in range(1, 11):
        before = t.text(0, 0, 16)
        start = time.monotonic()
        t.child.send("\x1b")
        t.child.send("OB")
        gap = time.monotonic() - start
        t.wait_until(lambda: t.text(0, 0, 16) != before, what="a key")
        t.pump(0.3)
        if gap < 0.02:
            break
        t.type("\x7f")  # a marker key, so that the next try starts from a known count
        t.wait_until(lambda: t.text(0, 0, 8) == "key=0E08", what="the marker")
    else:
        pytest.skip("the machine never sent the two pieces within 20 ms")
    shown = t.text(0, 0, 16).split()
    assert shown[0] == "key=5000"
    count = int(shown[1][2:])
    t.type("x")
    t.wait_until(lambda: t.text(0, 0, 16).split()[1] == f"n={count + 1}", what="the next key")


def test_probe_ends_cleanly(probe):
    t = probe
    t.type("\x11")
    assert t.wait_exit() == 0
    assert not t.screen.cursor.hidden
