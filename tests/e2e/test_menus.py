"""The three pull-downs of the main bar and the password, as a person uses them, against the
local mail host."""
import os
import shutil
import subprocess
import time

import pytest

from terminal import SOURCE_DIR, base_environment, program

NORMAL, FIELD, HIGHLIGHT = 0x1F, 0x1B, 0x71
HELP_FILES = ["kv_mail.hlp", "kv_main.hlp", "kv_send.hlp", "kv_recv.hlp", "kv_opts.hlp"]
MENUS = {
    "s": ["Edit Mail", "Send Mail", "Mail Many", "Binary Send", "Attach File"],
    "o": ["Change Profile", "Maillist Edit", "View DOS File", "Shell to DOS", "KV-Update"],
    "h": ["About KORVEL", "How To Use", "Send", "Receive", "Options"],
}
BAR_COLUMNS = {"Send": 2, "Receive": 17, "Options": 32, "Help": 50, "Quit": 65}
MAILHOST = SOURCE_DIR / "tools" / "mailhost" / "mailhost.py"


@pytest.fixture
def mail_host(tmp_path_factory):
    """The local mail host with the user ann (password "secret"); its services file."""
    folder = tmp_path_factory.mktemp("mailhost")
    (folder / "users").write_text("ann:secret:Maildir\n")
    for sub in ("new", "cur", "tmp"):
        (folder / "Maildir" / sub).mkdir(parents=True)
    services = folder / "services"
    process = subprocess.Popen(["/usr/bin/python3", str(MAILHOST), "serve", "--users", str(folder / "users"),
                                "--services", str(services), "--log", str(folder / "log.jsonl")],
                               stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 60
    while not services.exists():
        assert process.poll() is None and time.monotonic() < deadline, "the mail host did not start"
        time.sleep(0.02)
    yield services
    process.terminate()
    process.wait()


def start(run_in_terminal, tmp_path, services=None, **env):
    for name in HELP_FILES:
        shutil.copy(SOURCE_DIR / "help" / name, tmp_path / name)
    if services:
        env["KVHOST_SERVICES"] = str(services)
    t = run_in_terminal([program("korvel")], cwd=tmp_path, env=base_environment(**env))
    t.wait_for("ESC", row=24)
    t.pump(0.2)
    return t


def highlighted_bar(t):
    return [name for name, column in BAR_COLUMNS.items() if t.attrs(1, column, len(name)) == {HIGHLIGHT}]


def open_menu(t, letter):
    t.type(letter)
    t.wait_for(MENUS[letter][0], row=3)
    t.pump(0.1)


def back_on_the_bar(t):
    t.wait_until(lambda: t.text(24, 0, 9) == "   Help: " and t.text(3).strip() == "", what="main screen")


def password_question(t):
    t.wait_for("Please enter your <localhost> password:", row=24)


def leave_the_send(t):
    """The send's first question, its file name, left with Escape."""
    t.wait_for("ENTER '?' OR PATH-FILENAME TO SEND:", row=24)
    t.key("esc")
    back_on_the_bar(t)


def test_menus_open_under_their_entries_with_their_five_entries(run_in_terminal, tmp_path):
    t = start(run_in_terminal, tmp_path)
    for letter, bar_entry in (("s", "Send"), ("o", "Options"), ("h", "Help")):
        open_menu(t, letter)
        left = t.text(2).index("┌")
        assert left == BAR_COLUMNS[bar_entry] + 1 - 1 + 1 - 1 or left <= BAR_COLUMNS[bar_entry]
        for row, entry in enumerate(MENUS[letter], start=3):
            assert t.text(row, left, len(entry) + 3) == "│ " + entry + " ", entry
        assert t.text(8, left, 1) == "└"
        assert t.attrs(3, left + 1, len(MENUS[letter][0]) + 1) == {HIGHLIGHT}
        assert t.attrs(4, left + 1, 5) == {NORMAL}
        t.key("esc")
        back_on_the_bar(t)


def test_f1_and_the_arrows_in_the_pull_downs(run_in_terminal, tmp_path):
    t = start(run_in_terminal, tmp_path)
    for letter, help_file in (("s", "kv_send.hlp"), ("o", "kv_opts.hlp")):
        open_menu(t, letter)
        t.key("f1")
        first = (tmp_path / help_file).read_text().split("\n")[0][:76].rstrip()
        t.wait_until(lambda: t.text(4, 2, 76).rstrip() == first, what=help_file)
        assert t.text(3, 1, 1) == "┌" and t.text(2).strip() == ""
        t.key("esc")
        t.wait_for(MENUS[letter][0], row=3)  # the same menu again
        t.key("esc")
        back_on_the_bar(t)
    open_menu(t, "h")
    t.key("f1")
    t.pump(0.3)
    assert "About KORVEL" in t.text(3) and "BROWSE" not in t.text(24)
    t.key("esc")
    back_on_the_bar(t)
    # Left from Send and right from Help both land on Quit; right from Options on Help.
    for letter, arrow, expected in (("s", "left", "Quit"), ("h", "right", "Quit"), ("o", "right", "Help"),
                                    ("o", "left", "Receive"), ("s", "right", "Receive")):
        open_menu(t, letter)
        t.key(arrow)
        t.wait_until(lambda: highlighted_bar(t) == [expected], what=f"{letter} {arrow} -> {expected}")
        assert t.text(3).strip() == ""


# Each entry reached by its letter in lower and upper case and by the arrows and Enter; the
# first thing each one shows, and the way back out of it.
ENTRY_SIGNS = {
    ("s", 0): ("ENTER '?' OR PATH-FILENAME TO EDIT:", ["esc", "esc"]),
    ("s", 1): ("Please enter your <localhost> password:", ["esc"]),
    ("s", 2): ("Please enter your <localhost> password:", ["esc"]),
    ("s", 3): ("Could not find the 'uuencode.exe' file,", ["enter"]),
    ("s", 4): ("ENTER '?' OR PATH-FILENAME TO EDIT:", ["esc", "esc"]),
    ("o", 0): ("This is your first name", ["esc"]),
    ("o", 1): ("ENTER '?' OR MAILING LIST PATH-FILENAME:", ["esc"]),
    ("o", 2): ("ENTER '?' OR PATH-FILENAME:", ["esc", "esc"]),
    ("o", 3): ("-Type 'EXIT' To Return>", ["exit\r"]),
    ("o", 4): ("Could not find the 'kvupdate.exe' file,", ["enter"]),
    ("h", 0): ("BROWSE MODE:", ["esc", "esc"]),
    ("h", 1): ("BROWSE MODE:", ["esc", "esc"]),
    ("h", 2): ("BROWSE MODE:", ["esc", "esc"]),
    ("h", 3): ("BROWSE MODE:", ["esc", "esc"]),
    ("h", 4): ("BROWSE MODE:", ["esc", "esc"]),
}


@pytest.mark.parametrize("how", ["lower", "upper", "enter"])
def test_every_entry_is_reached(run_in_terminal, tmp_path, how):
    t = start(run_in_terminal, tmp_path, SHELL="/bin/sh")
    for (letter, index), (sign, way_out) in ENTRY_SIGNS.items():
        open_menu(t, letter)
        entry = MENUS[letter][index]
        if how == "enter":
            t.key(*(["down"] * index), "enter")
        else:
            t.type(entry[0].lower() if how == "lower" else entry[0])
        # The shell's prompt may run on to the next row of the terminal.
        t.wait_until(lambda: sign in t.contents().replace("\n", ""), what=sign)
        for step in way_out:
            if step in t.KEYS:
                t.key(step)
            else:
                t.type(step)
        back_on_the_bar(t)


def test_help_entries_show_their_files(run_in_terminal, tmp_path):
    t = start(run_in_terminal, tmp_path)
    open_menu(t, "h")
    for entry, help_file in zip(MENUS["h"], HELP_FILES):
        t.type(entry[0])
        first = (tmp_path / help_file).read_text().split("\n")[0][:76].rstrip()
        t.wait_until(lambda: t.text(4, 2, 76).rstrip() == first, what=help_file)
        t.key("esc")
        t.wait_for("About KORVEL", row=3)
    t.key("esc")
    back_on_the_bar(t)


def test_shell_to_dos_and_back(run_in_terminal, tmp_path):
    t = start(run_in_terminal, tmp_path, SHELL="/bin/sh")
    open_menu(t, "o")
    t.type("s")
    t.wait_until(lambda: "]-Type 'EXIT' To Return>" in t.contents().replace("\n", ""), what="the prompt")
    t.type("echo shell-was-here\r")
    t.wait_for("shell-was-here")
    t.type("exit\r")
    t.wait_for("ESC", row=24)
    back_on_the_bar(t)
    assert t.child.isalive()


def test_kv_update_runs_the_program_and_waits(run_in_terminal, tmp_path):
    (tmp_path / "kvupdate").write_text("#!/bin/sh\necho ran >> kvupdate.ran\n")
    (tmp_path / "kvupdate").chmod(0o755)
    t = start(run_in_terminal, tmp_path)
    open_menu(t, "o")
    t.type("k")
    t.wait_for("PRESS ANY KEY TO CONTINUE... ", row=24)
    assert t.text(24, 26, 29) == "PRESS ANY KEY TO CONTINUE... "
    assert (tmp_path / "kvupdate.ran").read_text() == "ran\n"
    t.type("x")
    back_on_the_bar(t)


@pytest.mark.parametrize("rows, lines, top", [
    (25, 3, "report line 1"),
    # More than the page holds, on a taller terminal: the page's rows scroll as the PC's
    # screen does and the prompt comes under the last line, not into the middle of the report.
    (40, 30, "report line 7"),
])
def test_kv_update_report_stays_on_screen_under_the_prompt(run_in_terminal, tmp_path, rows, lines, top):
    (tmp_path / "kvupdate").write_text(
        f"#!/bin/sh\ni=1\nwhile [ $i -le {lines} ]; do echo \"report line $i\"; i=$((i+1)); done\n")
    (tmp_path / "kvupdate").chmod(0o755)
    for name in HELP_FILES:
        shutil.copy(SOURCE_DIR / "help" / name, tmp_path / name)
    t = run_in_terminal([program("korvel")], cwd=tmp_path, rows=rows)
    t.wait_for("ESC", row=24)
    open_menu(t, "o")
    t.type("k")
    t.wait_for("PRESS ANY KEY TO CONTINUE... ", row=24)
    t.pump(0.2)
    assert t.text(0).rstrip() == top
    assert t.text(min(lines, 24) - 1).rstrip() == f"report line {lines}"
    assert t.text(24, 0, 26).strip() == "" and t.text(24, 26, 29) == "PRESS ANY KEY TO CONTINUE... "
    assert t.attrs(24, 26, 28) == {0x0F}
    assert all(t.text(row).strip() == "" for row in range(25, rows))
    t.type("x")
    back_on_the_bar(t)
    assert "report line" not in t.contents()
    assert t.child.isalive()


def test_password_too_short_wrong_then_right_once(run_in_terminal, tmp_path, mail_host):
    t = start(run_in_terminal, tmp_path, mail_host)
    open_menu(t, "s")
    t.type("s")
    password_question(t)
    assert t.text(24, 14, 39) == "Please enter your <localhost> password:"
    t.type("ab\r")
    t.wait_for("Password must be 3 to 8 characters in length,", row=24)
    t.key("enter")
    t.wait_for("Please reenter your <localhost> password:", row=24)
    assert t.text(24, 12, 41) == "Please reenter your <localhost> password:"
    t.type("wrong1")
    assert t.text(24, 58, 8) == "******∙∙" and "wrong" not in t.contents()
    t.type("\r")
    t.wait_for("Unexpected response from <vesk> server on <localhost>,", row=23)
    t.wait_for("Msg=<", row=24)
    t.key("enter")
    back_on_the_bar(t)
    # Asked again at the next send, and after the right answer never again in this run.
    open_menu(t, "s")
    t.type("m")
    password_question(t)
    t.type("secret\r")
    leave_the_send(t)
    for entry in ("s", "m"):
        open_menu(t, "s")
        t.type(entry)
        leave_the_send(t)
        assert "password" not in t.contents()


def test_change_profile_keeps_or_checks_the_password(run_in_terminal, tmp_path, mail_host):
    t = start(run_in_terminal, tmp_path, mail_host)
    open_menu(t, "s")
    t.type("s")
    password_question(t)
    t.type("secret\r")
    leave_the_send(t)
    # Left with Escape: the password stays known.
    open_menu(t, "o")
    t.type("c")
    t.wait_for("This is your first name", row=24)
    t.key("esc")
    back_on_the_bar(t)
    open_menu(t, "s")
    t.type("s")
    leave_the_send(t)
    # Confirmed: asked for and checked at once.
    open_menu(t, "o")
    t.type("c")
    t.wait_for("This is your first name", row=24)
    t.type("\r" * 6)
    t.wait_for("IS EVERYTHING CORRECT (Y/N)?", row=24)
    t.type("\r")
    password_question(t)
    assert b"secret" not in (tmp_path / "korvel.pro").read_bytes()
    t.type("secret\r")
    back_on_the_bar(t)


def test_escape_in_last_name_keeps_the_new_first_name_in_memory_only(run_in_terminal, tmp_path):
    t = start(run_in_terminal, tmp_path)
    before = (tmp_path / "korvel.pro").read_bytes()
    open_menu(t, "o")
    t.type("c")
    t.wait_for("This is your first name", row=24)
    t.type("Zed\r")
    t.wait_for("This is your last name", row=24)
    t.key("esc")
    back_on_the_bar(t)
    assert (tmp_path / "korvel.pro").read_bytes() == before
    open_menu(t, "o")
    t.type("c")
    t.wait_for("This is your first name", row=24)
    assert t.text(10, 38, 3) == "Zed"
    t.key("esc")
    back_on_the_bar(t)


def test_change_profile_confirmed_with_a_new_user_shows_it(run_in_terminal, tmp_path):
    t = start(run_in_terminal, tmp_path)
    open_menu(t, "o")
    t.type("c")
    t.wait_for("This is your first name", row=24)
    t.type("\r\r")
    t.type("bob\r")
    t.type("\r\r\r")
    t.wait_for("IS EVERYTHING CORRECT (Y/N)?", row=24)
    t.type("n\r")
    t.wait_for("This is your first name", row=24)
    t.type("\r\r")
    t.wait_for("This is your Host System signon", row=24)
    assert t.text(12, 38, 3) == "bob"  # the form again with the new values
    t.type("\r" * 5)
    password_question(t)
    t.key("esc")
    back_on_the_bar(t)
    t.wait_until(lambda: t.text(23, 48, 3) == "bob", what="new user on the status line")
    assert (tmp_path / "korvel.pro").read_bytes() == b"localhost\r\nbob\r\nAnn\r\nLee\r\n\r\n\r\n"
