"""The client's main screen, its menu bar and the ways out, as a person sees them."""
import os
import shlex
import signal
import subprocess
import time

import pyte
import pytest

from terminal import PcScreen, Terminal, base_environment, program

NORMAL, FIELD, TITLE, BLACK, HIGHLIGHT = 0x1F, 0x1B, 0x0F, 0x00, 0x71
BAR_COLUMNS = {"Send": 2, "Receive": 17, "Options": 32, "Help": 50, "Quit": 65}


def highlighted(term):
    return [name for name, column in BAR_COLUMNS.items()
            if term.attrs(1, column, len(name)) == {HIGHLIGHT}]


def test_main_screen_layout(korvel):
    t = korvel
    assert t.text(0, 33, 12) == "KORVEL 1.6.4"
    assert t.attrs(0, 33, 12) == {TITLE}
    assert t.attrs(0, 0, 33) == {BLACK} and t.attrs(0, 45, 35) == {BLACK}
    assert t.text(0).strip() == "KORVEL 1.6.4"
    assert t.text(1) == "  Send           Receive        Options           Help           Quit".ljust(80)
    assert highlighted(t) == ["Send"]
    assert t.attrs(1, 6, 74) == {NORMAL}
    for row in range(2, 23):
        assert t.text(row).strip() == "" and t.attrs(row, 0, 80) == {BLACK}, row
    assert t.text(23, 22, 8) == "System: " and t.text(23, 42, 6) == "User: "
    assert t.attrs(23, 0, 80) <= {NORMAL, FIELD}
    assert t.attrs(23, 0, 30) == {NORMAL}
    items = [(0, "   Help: ", NORMAL), (9, "F1", FIELD), (11, "    Select options: ", NORMAL),
             (31, "<- ->", FIELD), (36, "    Pull down menus: ", NORMAL), (57, "ENTER ", FIELD),
             (63, "    Quit: ", NORMAL), (73, "ESC", FIELD), (76, "    ", NORMAL)]
    for column, text, attribute in items:
        assert t.text(24, column, len(text)) == text, text
        assert t.attrs(24, column, len(text)) == {attribute}, text
    assert t.screen.cursor.hidden


def test_bar_moves_and_wraps(korvel):
    t = korvel
    steps = [("right", "Receive"), ("right", "Options"), ("tab", "Help"), ("right", "Quit"),
             ("right", "Send"), ("left", "Quit"), ("shift-tab", "Help"), ("left", "Options"),
             ("tab", "Help"), ("tab", "Quit"), ("tab", "Send"),
             ("ss3-left", "Quit"), ("ss3-right", "Send")]
    for key, expected in steps:
        t.key(key)
        t.wait_until(lambda: highlighted(t) == [expected], what=f"{key} -> {expected}")
        assert t.attrs(1, 0, 2) == {NORMAL}


def test_hot_key_in_lower_case_selects_its_entry(korvel):
    t = korvel
    t.type("o")  # Options: its pull-down opens; Escape brings the bar back on it
    t.wait_for("Change Profile", row=3)
    t.key("esc")
    t.wait_until(lambda: highlighted(t) == ["Options"], what="Options highlighted")
    t.type("h")
    t.wait_for("About KORVEL", row=3)
    t.key("esc")
    t.wait_until(lambda: highlighted(t) == ["Help"], what="Help highlighted")
    t.key("enter")
    t.wait_until(lambda: highlighted(t) == ["Help"], what="Help still highlighted")
    # A key that is no hot key changes nothing.
    t.type("z")
    t.pump(0.2)
    assert highlighted(t) == ["Help"]


@pytest.mark.parametrize("how", [["esc"], ["right", "right", "right", "right", "enter"], ["q"]])
def test_quit_question_yes_ends_with_a_cleared_screen(korvel, how):
    t = korvel
    for key in how:
        if key == "q":
            t.type("q")
        else:
            t.key(key)
    t.wait_for("  ARE YOU SURE (Y/N)?  ", row=10)
    assert t.text(10, 27, 23) == "  ARE YOU SURE (Y/N)?  "
    assert t.attrs(10, 27, 23) == {FIELD}
    assert t.text(8, 26, 28) == "┌" + "─" * 26 + "┐"
    assert t.text(12, 26, 28) == "└" + "─" * 26 + "┘"
    assert t.text(10, 50, 1) == "y" and t.attr(10, 50) == NORMAL
    t.key("enter")
    assert t.wait_exit() == 0
    assert t.contents().strip() == ""
    assert not t.screen.cursor.hidden


@pytest.mark.parametrize("answer", [["type:n", "enter"], ["type:x", "enter"],
                                    ["right", "backspace", "enter"], ["esc"]])
def test_quit_question_other_answers_go_back_to_the_bar(korvel, answer):
    t = korvel
    t.key("esc")
    t.wait_for("ARE YOU SURE", row=10)
    for key in answer:
        if key.startswith("type:"):
            t.type(key[5:])
        else:
            t.key(key)
    t.wait_until(lambda: "ARE YOU SURE" not in t.text(10), what="the question taken down")
    assert t.child.isalive()
    assert t.text(23, 22, 8) == "System: "
    assert highlighted(t) == ["Send"]


def test_terminal_is_back_in_normal_mode_after_quit(run_in_terminal, tmp_path):
    # The shell reports the terminal's modes once korvel has ended.
    t = run_in_terminal(["/bin/sh", "-c", f"{program('korvel')}; echo status=$?; stty -a"],
                        cwd=tmp_path)
    t.wait_for("KORVEL 1.6.4", row=0)
    t.key("esc")
    t.wait_for("ARE YOU SURE", row=10)
    t.key("enter")
    t.wait_exit()
    out = t.output.decode("utf-8", "replace")
    assert "status=0" in out
    modes = out.split("status=0", 1)[1].split()
    for mode in ("icanon", "echo", "isig", "icrnl", "ixon", "opost"):
        assert mode in modes and f"-{mode}" not in modes, mode


@pytest.mark.parametrize("key", ["ctrl-c", "ctrl-\\"])
def test_interrupt_key_ends_with_255(korvel, key):
    t = korvel
    t.child.send(Terminal.KEYS[key])
    status = t.wait_exit()
    assert status == 255
    assert t.text(24, 33, 15) == "KORVEL INTERUPT" or "KORVEL INTERUPT" in t.contents()
    assert not t.screen.cursor.hidden


def test_page_left_on_a_larger_terminal_hides_what_the_shell_had_there(run_in_terminal, tmp_path):
    # curses gives back the normal screen with the lines the shell wrote before korvel
    # started; the last page written there must not stand among them.
    t = run_in_terminal([program("korvel")], cwd=tmp_path, rows=32, columns=100)
    t.wait_for("KORVEL 1.6.4", row=0)
    t.child.send(Terminal.KEYS["ctrl-c"])
    assert t.wait_exit() == 255
    after_curses = bytes(t.output).rsplit(b"\x1b[?1049l", 1)[1]
    normal = PcScreen(100, 32)
    stream = pyte.ByteStream(normal)
    stream.feed(b"".join((b"old shell line %d " % n).ljust(99, b"x") + b"\r\n" for n in range(31)))
    stream.feed(after_curses)
    shown = "\n".join(normal.display)
    assert "old shell" not in shown and "xxxx" not in shown, shown
    assert normal.display[0][33:45] == "KORVEL 1.6.4"
    assert normal.display[24][33:48] == "KORVEL INTERUPT"
    assert all(line[80:].strip() == "" for line in normal.display), shown


def test_interrupt_inside_the_quit_question(korvel):
    t = korvel
    t.key("esc")
    t.wait_for("ARE YOU SURE", row=10)
    t.child.send(Terminal.KEYS["ctrl-c"])
    assert t.wait_exit() == 255
    assert "KORVEL INTERUPT" in t.contents()


@pytest.mark.parametrize("signal_number", [signal.SIGTERM, signal.SIGHUP, signal.SIGSEGV, signal.SIGABRT])
def test_termination_signal_restores_the_terminal(run_in_terminal, tmp_path, signal_number):
    t = run_in_terminal(["/bin/sh", "-c", f"{program('korvel')}; echo status=$?; stty -a"],
                        cwd=tmp_path)
    t.wait_for("KORVEL 1.6.4", row=0)
    t.key("right")
    (korvel_pid,) = t.child_pids()
    os.kill(korvel_pid, signal_number)
    t.wait_exit()
    assert_modes_restored(t, f"status={128 + signal_number}")
    assert not t.screen.cursor.hidden


def assert_modes_restored(t, status):
    """The terminal's modes, as `stty -a` printed them after the program's status, are the
    shell's again."""
    out = t.output.decode("utf-8", "replace")
    assert status in out, out
    modes = out.split(status, 1)[1].split()
    for mode in ("icanon", "echo", "isig", "icrnl", "ixon"):
        assert mode in modes and f"-{mode}" not in modes, mode


def running(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


# An editor still running when korvel is told to end: one that ends on SIGHUP, one that
# ignores it, and one that is a command of a '|' line's shell (a grandchild), which only
# the group's SIGHUP reaches: korvel started as an interactive shell starts it, in a process
# group of its own ("set -m"). Each editor writes its id and waits.
EDITORS = {
    "ends on SIGHUP": ("holder", "", ""),
    "ignores SIGHUP": ("holder", "trap '' HUP", ""),
    "a '|' line's command": ("holder x|cat", "", "set -m; "),
}


@pytest.mark.parametrize("signal_number", [signal.SIGTERM, signal.SIGHUP])
@pytest.mark.parametrize("kind", EDITORS)
def test_termination_signal_ends_the_running_child_first(run_in_terminal, tmp_path, kind,
                                                         signal_number):
    editor, trap, own_group = EDITORS[kind]
    (tmp_path / "holder").write_text(
        f"#!/bin/sh\n{trap}\necho $$ > holder.pid\nwhile :; do sleep 0.1; done\n")
    (tmp_path / "holder").chmod(0o755)
    (tmp_path / "korvel.pro").write_bytes(
        f"localhost\r\nann\r\nAnn\r\nLee\r\n{editor}\r\n\r\n".encode())
    (tmp_path / "korvel.snd").write_bytes(b"draft\r\n")
    env = base_environment(PATH=f"{tmp_path}:/usr/bin:/bin")
    shell_line = f"{own_group}{program('korvel')}; echo status=$?; stty -a; echo modes-end; read x"
    t = run_in_terminal(["/bin/sh", "-c", shell_line], cwd=tmp_path, env=env)
    t.wait_for("ESC", row=24)
    t.type("s")
    t.wait_for("Edit Mail", row=3)
    t.type("e")
    t.wait_for("PATH-FILENAME TO EDIT:", row=24)
    t.type("\r")
    t.wait_for("CLEAR THIS FILE", row=24)
    t.type("\r")
    t.wait_until(lambda: (tmp_path / "holder.pid").exists() and
                 (tmp_path / "holder.pid").read_text().strip(), what="the editor")
    holder = int((tmp_path / "holder.pid").read_text())
    (korvel_pid,) = t.child_pids()
    os.kill(korvel_pid, signal_number)
    # The shell stays, as a user's shell does: the end of its session would hang the editor up.
    t.wait_until(lambda: b"modes-end" in t.output, what="the shell after korvel")
    # Ended (an orphaned grandchild is reaped by the system, a moment later).
    deadline = time.monotonic() + 1.0
    while running(holder) and time.monotonic() < deadline:
        time.sleep(0.02)
    assert not running(holder), "the editor is still running"
    assert_modes_restored(t, f"status={128 + signal_number}")


# Starts a program under a limit on the size of files, the limit's signal at its default:
# the harness's Python ignores it, and the program would inherit that.
UNDER_FILE_SIZE_LIMIT = ("import os, resource, signal, sys; "
                         "signal.signal(signal.SIGXFSZ, signal.SIG_DFL); "
                         "resource.setrlimit(resource.RLIMIT_FSIZE, (int(sys.argv[1]),) * 2); "
                         "os.execv(sys.argv[2], sys.argv[2:])")


def test_a_file_size_limit_fails_the_write_and_korvel_goes_on(run_in_terminal, tmp_path):
    profile = b"localhost\r\nann\r\nAnn\r\nLee\r\n\r\n\r\n"
    (tmp_path / "korvel.pro").write_bytes(profile)
    limited = f"/usr/bin/python3 -c {shlex.quote(UNDER_FILE_SIZE_LIMIT)} 8 {program('korvel')}"
    t = run_in_terminal(["/bin/sh", "-c", f"{limited}; echo status=$?; stty -a"], cwd=tmp_path)
    t.wait_for("ESC", row=24)
    t.type("o")
    t.wait_for("Change Profile", row=3)
    t.type("c")
    t.wait_for("This is your first name", row=24)
    t.type("Zed\r" + "\r" * 5)
    t.wait_for("IS EVERYTHING CORRECT (Y/N)?", row=24)
    t.type("\r")
    t.wait_for("Could not write the 'korvel.pro' file", row=24)
    t.type(" ")
    t.wait_for("Please enter your <localhost> password:", row=24)  # the form goes on as it does
    t.key("esc")
    t.wait_until(lambda: t.text(24, 0, 9) == "   Help: ", what="the menu bar again")
    t.key("esc")
    t.wait_for("ARE YOU SURE (Y/N)?", row=10)
    t.key("enter")
    t.wait_exit()
    assert_modes_restored(t, "status=0")
    assert (tmp_path / "korvel.pro").read_bytes() == profile
    assert not (tmp_path / "korvel_.pro").exists()


def test_small_terminal_gets_a_notice_until_it_is_large_enough(run_in_terminal, tmp_path):
    t = run_in_terminal([program("korvel")], cwd=tmp_path, rows=20, columns=60)
    t.wait_for("80 columns and 25 rows")
    assert "KORVEL 1.6.4" not in t.contents()
    t.type("q")  # ignored while the screen is too small
    t.pump(0.3)
    t.resize(25, 80)
    t.wait_for("KORVEL 1.6.4", row=0)
    t.wait_for("ESC", row=24)
    assert "80 columns" not in t.contents()
    assert "ARE YOU SURE" not in t.contents()
    t.resize(30, 100)
    t.wait_until(lambda: t.text(0, 33, 12) == "KORVEL 1.6.4" and t.text(24, 73, 3) == "ESC",
                 what="the screen at 80 by 25 in a larger terminal")
    t.key("esc")
    t.wait_for("ARE YOU SURE", row=10)


def test_refuses_to_start_without_a_terminal(tmp_path):
    result = subprocess.run([str(program("korvel"))], cwd=tmp_path, stdin=subprocess.DEVNULL,
                            capture_output=True, env=base_environment(), timeout=10)
    assert result.returncode == 1
    lines = result.stderr.decode().splitlines()
    assert len(lines) == 1 and "terminal" in lines[0]
    assert result.stdout == b""


@pytest.mark.parametrize("term", ["dumb", None])
def test_refuses_a_terminal_it_cannot_drive(run_in_terminal, tmp_path, term):
    env = base_environment()
    if term is None:
        del env["TERM"]
    else:
        env["TERM"] = term
    t = run_in_terminal([program("korvel")], cwd=tmp_path, env=env)
    assert t.wait_exit() == 1
    out = t.output.decode("utf-8", "replace").strip()
    assert out.startswith("korvel: ") and "terminal" in out and len(out.splitlines()) == 1, out
