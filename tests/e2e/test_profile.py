"""The user profile as a person meets it: the first start, the form, and later starts."""
import shutil

import pytest

from terminal import SOURCE_DIR, program

FIELD, NORMAL = 0x1B, 0x1F
HELP_FILES = ["kv_mail.hlp", "kv_main.hlp", "kv_send.hlp", "kv_recv.hlp", "kv_opts.hlp"]
FIELD_HELP = [
    (16, "This is your first name (ie: John or Jane)..."),
    (21, "This is your last name (ie: Doe)..."),
    (15, "This is your Host System signon (ie: doe1234)..."),
    (13, "This is your Host System mail server (ie: mail.org)..."),
    (16, "This is the KORVEL editor (blank uses KWI)..."),
    (15, "This is the Mail viewer (blank uses Zepview)..."),
]


def first_line(name):
    return (SOURCE_DIR / "help" / name).read_text(encoding="ascii").split("\n")[0][:76]


def start_first_time(run_in_terminal, tmp_path):
    for name in HELP_FILES:
        shutil.copy(SOURCE_DIR / "help" / name, tmp_path / name)
    t = run_in_terminal([program("korvel")], cwd=tmp_path)
    t.wait_for("BROWSE MODE:", row=24)
    return t


@pytest.mark.first_start
def test_first_start_shows_two_help_files_then_the_empty_form(run_in_terminal, tmp_path):
    t = start_first_time(run_in_terminal, tmp_path)
    t.wait_until(lambda: t.text(4, 2, 76).rstrip() == first_line("kv_mail.hlp").rstrip(), what="kv_mail.hlp")
    t.key("esc")
    t.wait_until(lambda: t.text(4, 2, 76).rstrip() == first_line("kv_main.hlp").rstrip(), what="kv_main.hlp")
    t.key("esc")
    t.wait_for("FIRST NAME:", row=10)
    assert t.text(6, 17, 44) == "To use the KORVEL electronic mail system you"
    assert t.text(7, 17, 45) == "must enter the correct following information:"
    assert t.attrs(6, 13, 51) == {FIELD}
    labels = [(10, 25, "FIRST NAME:  "), (11, 26, "LAST NAME:  "), (12, 28, "USER ID:  "),
              (13, 29, "SYSTEM:  "), (14, 29, "EDITOR:  "), (15, 29, "VIEWER:  ")]
    for row, column, label in labels:
        assert t.text(row, column, len(label)) == label
        assert t.text(row, 38, 25).strip() == "", row  # the form starts empty
    answers = ["Ann", "Lee", "ann", "localhost", "", ""]
    for (column, help_line), answer, (row, _, _) in zip(FIELD_HELP, answers, labels):
        t.wait_until(lambda: t.text(24, column, len(help_line)) == help_line, what=help_line)
        assert t.text(24, 0, column).strip() == "" and t.attrs(24, 0, 80) == {FIELD}
        assert (t.screen.cursor.y, t.screen.cursor.x) == (row, 38)
        t.type(answer + "\r")
    t.wait_for("IS EVERYTHING CORRECT (Y/N)?", row=24)
    assert t.text(24, 25, 28) == "IS EVERYTHING CORRECT (Y/N)?" and t.text(24, 55, 1) == "y"
    t.type("\r")
    t.wait_for("ESC", row=24)
    t.wait_until(lambda: t.text(23, 30, 9) == "localhost", what="status line")
    assert (tmp_path / "korvel.pro").read_bytes() == b"localhost\r\nann\r\nAnn\r\nLee\r\n\r\n\r\n"
    assert not (tmp_path / "korvel_.pro").exists()


@pytest.mark.first_start
def test_escape_in_the_first_start_form_ends_the_program(run_in_terminal, tmp_path):
    t = start_first_time(run_in_terminal, tmp_path)
    t.key("esc")
    t.wait_for("BROWSE MODE:", row=24)
    t.key("esc")
    t.wait_for("FIRST NAME:", row=10)
    t.type("Ann\r")
    t.key("esc")
    assert t.wait_exit() == 0
    assert not (tmp_path / "korvel.pro").exists()


@pytest.mark.first_start
@pytest.mark.parametrize("contents, system, user", [
    (b"mailhost\r\nann\r\nAnn\r\nLee\r\nvi\r\nless\r\n", "mailhost", "ann"),
    (b"mailhost\r\nann\r\nAnn\r\nLee\r\n", "mailhost", "ann"),  # four lines
    # 45 characters: 38 of them for the system, the 39th dropped, the rest the user.
    (b"a" * 38 + b"BCDEFGH\r\nann\r\n", "a" * 12, "CDEFGH"),
])
def test_later_start_reads_the_profile(run_in_terminal, tmp_path, contents, system, user):
    (tmp_path / "korvel.pro").write_bytes(contents)
    t = run_in_terminal([program("korvel")], cwd=tmp_path)
    t.wait_for("ESC", row=24)
    t.wait_until(lambda: t.text(23, 48, len(user)) == user, what="user on the status line")
    assert t.text(23, 22, 8) == "System: " and t.text(23, 30, len(system)) == system
    assert t.attrs(23, 30, len(system)) == {FIELD}
    assert "BROWSE" not in t.contents()
