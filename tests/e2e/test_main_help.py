"""F1 on the main menu bar: the main help file in the browser window, as a person sees it."""
import shutil

from terminal import SOURCE_DIR, base_environment, program

WINDOW, STATUS, KEYS = 0x1F, 0x1B, 0x1E
HELP_FILE = SOURCE_DIR / "help" / "kv_main.hlp"


def help_lines():
    return HELP_FILE.read_text(encoding="ascii").split("\n")


def screen_state(term):
    return [(term.text(row), [term.attr(row, c) for c in range(80)]) for row in range(25)]


def start(run_in_terminal, tmp_path, with_help=True, env=None):
    if with_help:
        shutil.copy(HELP_FILE, tmp_path / "kv_main.hlp")
    term = run_in_terminal([program("korvel")], cwd=tmp_path, env=env)
    term.wait_for("KORVEL 1.6.4", row=0)
    term.wait_for("ESC", row=24)
    term.pump(0.2)
    return term


def shown_lines(term):
    """The text rows of the help window, inside its border."""
    return [term.text(row, 2, 76).rstrip() for row in range(4, 22)]


def test_f1_shows_the_main_help_and_esc_brings_the_main_screen_back(run_in_terminal, tmp_path):
    t = start(run_in_terminal, tmp_path)
    before = screen_state(t)
    lines = help_lines()

    t.key("f1")
    t.wait_for("BROWSE MODE:", row=24)
    # The window spans rows 3 to 22 and columns 1 to 78.
    assert t.text(3, 1, 78) == "┌" + "─" * 76 + "┐"
    assert t.text(22, 1, 78) == "└" + "─" * 76 + "┘"
    for row in range(4, 22):
        assert t.text(row, 1, 1) == "│" and t.text(row, 78, 1) == "│", row
    assert t.attrs(3, 1, 78) == {WINDOW} and t.attrs(12, 2, 76) == {WINDOW}
    assert shown_lines(t) == [line[:76] for line in lines[:18]]
    # Outside the window the main screen stays as it was.
    assert t.text(0) == before[0][0] and t.text(1) == before[1][0]
    assert t.text(24) == "BROWSE MODE: F1=HELP F2=MOVE Win F3=RESIZE Win                         ESC=EXIT "
    assert t.attrs(24, 0, 12) == {KEYS} and t.attrs(24, 71, 3) == {KEYS}
    assert t.attrs(24, 15, 6) == {STATUS}
    assert (t.screen.cursor.y, t.screen.cursor.x) == (4, 2)

    # A page down, a line down and a page back up.
    t.key("pgdn")
    t.wait_until(lambda: shown_lines(t)[0] == lines[18][:76], what="second page")
    assert shown_lines(t) == [line[:76] for line in lines[18:36]]
    t.key("down", "down")
    t.wait_until(lambda: (t.screen.cursor.y, t.screen.cursor.x) == (6, 2), what="cursor two down")
    t.key("pgup")
    t.wait_until(lambda: shown_lines(t)[0] == lines[0][:76], what="first page again")

    # The browser's own help, and back.
    t.key("f1")
    t.wait_for("BROWSE HELP", row=4)
    t.key("enter")
    t.wait_until(lambda: "BROWSE HELP" not in t.text(4), what="browse help gone")
    assert shown_lines(t) == [line[:76] for line in lines[:18]]

    t.key("esc")
    t.wait_until(lambda: "BROWSE MODE" not in t.text(24), what="browser gone")
    t.wait_until(lambda: screen_state(t) == before, what="the screen as before")
    assert t.child.isalive()


def test_scrolls_to_the_end_of_the_help(run_in_terminal, tmp_path):
    t = start(run_in_terminal, tmp_path)
    lines = help_lines()  # the last one is the empty line after the final line feed
    t.key("f1")
    t.wait_for("BROWSE MODE:", row=24)
    for _ in range(len(lines) // 18 + 2):
        t.key("pgdn")
    t.pump(0.3)
    shown = [line for line in shown_lines(t)]
    last = lines[-2][:76]
    assert last in shown
    # Nothing after the file's end but blank rows.
    assert all(line == "" for line in shown[shown.index(last) + 1:])
    t.key("esc")
    t.wait_until(lambda: "BROWSE MODE" not in t.text(24), what="browser gone")


def test_missing_help_file_is_reported(run_in_terminal, tmp_path):
    t = start(run_in_terminal, tmp_path, with_help=False)
    before = screen_state(t)
    t.key("f1")
    t.wait_for("Could not open the 'kv_main.hlp' file,", row=24)
    assert "press any key to continue" in t.text(24)
    assert t.text(3) == before[3][0]  # no window was drawn
    t.key("enter")
    t.wait_until(lambda: "Could not open" not in t.text(24), what="message gone")
    t.wait_until(lambda: screen_state(t) == before, what="the screen as before")


def test_f5_in_the_browser_runs_a_shell_and_comes_back(run_in_terminal, tmp_path):
    env = base_environment(SHELL="/bin/sh")
    t = start(run_in_terminal, tmp_path, env=env)
    t.key("f1")
    t.wait_for("BROWSE MODE:", row=24)
    inside = screen_state(t)
    t.key("f5")
    # The shell starts below the hint, which stays readable while it runs.
    t.wait_for("Type 'exit' to return to Text Editor.", row=0)
    t.pump(0.5)
    t.type("echo shell-was-here\r")
    t.wait_for("shell-was-here")
    assert t.text(0).startswith("Type 'exit' to return to Text Editor.")
    assert "echo shell-was-here" in t.text(1)
    t.type("exit\r")
    t.wait_until(lambda: "BROWSE MODE" in t.text(24), what="browser back")
    t.wait_until(lambda: screen_state(t) == inside, what="the browser as before")
    t.key("esc")
    t.wait_until(lambda: "BROWSE MODE" not in t.text(24), what="browser gone")
