"""The local file actions in a terminal, with a scripted editor and viewer named in the profile:
small programs that record their arguments and what the file held, and add known text."""
import os
import shutil

import pytest

from terminal import SOURCE_DIR, base_environment, program

RECORDING_PROGRAM = """#!/bin/sh
printf '%s %s\\n' "$(basename "$0")" "$*" >> "$KV_CALLS"
cat "$1" > "$KV_CALLS.found" 2>/dev/null
printf 'written by the editor\\r\\n' >> "$1"
"""
ATTACHMENT_LINE = b"\r\n\r\nATTACHMENT FOLLOWS BELOW THE NEXT LINE...\r\n" + b"-" * 80 + b"\r\n\r\n"


def start(run_in_terminal, tmp_path, editor="scripted", viewer="", command=None, **env):
    for name in ("scripted", "viewer"):
        (tmp_path / name).write_text(RECORDING_PROGRAM)
        (tmp_path / name).chmod(0o755)
    shutil.copy(SOURCE_DIR / "help" / "kv_main.hlp", tmp_path)
    (tmp_path / "korvel.pro").write_bytes(f"localhost\r\nann\r\nAnn\r\nLee\r\n{editor}\r\n{viewer}\r\n".encode())
    env.setdefault("KV_CALLS", str(tmp_path / "calls.txt"))
    t = run_in_terminal(command or [program("korvel")], cwd=tmp_path, env=base_environment(**env))
    t.wait_for("ESC", row=24)
    t.pump(0.2)
    return t


def calls(tmp_path):
    path = tmp_path / "calls.txt"
    return path.read_text().splitlines() if path.exists() else []


def found(tmp_path):
    return (tmp_path / "calls.txt.found").read_bytes()


def choose(t, menu, entry, prompt):
    t.type(menu)
    t.wait_for("Edit Mail" if menu == "s" else "Change Profile", row=3)
    t.type(entry)
    t.wait_for(prompt, row=24)


def answer(t, text):
    """Types an answer over the offered text: a character more and a Backspace end it there."""
    t.type(text + "x")
    t.key("backspace")
    t.type("\r")


def back_on_the_menu(t, first_entry):
    t.wait_until(lambda: first_entry in t.text(3) and "Help: F1" in t.text(24), what="the menu again")


def test_edit_mail_keeps_or_clears_the_file(run_in_terminal, tmp_path):
    (tmp_path / "korvel.snd").write_bytes(b"old text\r\n")
    t = start(run_in_terminal, tmp_path)
    choose(t, "s", "e", "ENTER '?' OR PATH-FILENAME TO EDIT:")
    assert t.text(24, 40, 10) == "korvel.snd"
    t.type("\r")
    t.wait_for("CLEAR THIS FILE BEFORE EDITING (Y/N)?", row=24)
    assert t.text(24, 4, 37) == "CLEAR THIS FILE BEFORE EDITING (Y/N)?" and t.text(24, 43, 1) == "n"
    t.type("\r")
    back_on_the_menu(t, "Edit Mail")
    assert calls(tmp_path) == ["scripted korvel.snd"] and found(tmp_path) == b"old text\r\n"
    t.type("e")
    t.wait_for("ENTER '?' OR PATH-FILENAME TO EDIT:", row=24)
    t.type("\r")
    t.wait_for("CLEAR THIS FILE", row=24)
    t.type("y\r")
    back_on_the_menu(t, "Edit Mail")
    assert found(tmp_path) == b""
    assert (tmp_path / "korvel.snd").read_bytes() == b"written by the editor\r\n"


# The editor gets the file the client means, however the user spelled it: a path with a
# backslash, another case, or the short alias of a long host name.
@pytest.mark.parametrize("typed, host_file", [
    ("sub\\x.txt", "sub/x.txt"),
    ("SUB\\X.TXT", "sub/x.txt"),
    ("LONGNA~1.TXT", "Long name of a file.txt"),
])
def test_the_editor_gets_the_host_path(run_in_terminal, tmp_path, typed, host_file):
    (tmp_path / "sub").mkdir()
    (tmp_path / "sub" / "x.txt").write_bytes(b"in sub\r\n")
    (tmp_path / "Long name of a file.txt").write_bytes(b"long\r\n")
    t = start(run_in_terminal, tmp_path)
    choose(t, "s", "e", "ENTER '?' OR PATH-FILENAME TO EDIT:")
    answer(t, typed)
    t.wait_for("CLEAR THIS FILE", row=24)
    t.type("\r")
    back_on_the_menu(t, "Edit Mail")
    assert calls(tmp_path) == [f"scripted {host_file}"]
    assert (tmp_path / host_file).read_bytes().endswith(b"written by the editor\r\n")
    assert sorted(p.name for p in tmp_path.iterdir() if "\\" in p.name or p.name.upper() == typed) == []


def test_missing_editor_is_reported(run_in_terminal, tmp_path):
    t = start(run_in_terminal, tmp_path, editor="nosuchedit")
    choose(t, "s", "e", "ENTER '?' OR PATH-FILENAME TO EDIT:")
    t.type("\r")
    t.wait_for("Could not start 'nosuchedit', press any key to continue...", row=24)
    t.key("enter")
    back_on_the_menu(t, "Edit Mail")


def test_maillist_edit_creates_the_list(run_in_terminal, tmp_path):
    t = start(run_in_terminal, tmp_path)
    choose(t, "o", "m", "ENTER '?' OR MAILING LIST PATH-FILENAME:")
    assert t.text(24, 43, 10) == "korvel.lst"
    t.type("\r")
    t.wait_for("Enter each user alias on a seperate line.  Press any key to begin edit... ", row=24)
    assert (tmp_path / "korvel.lst").read_bytes() == b""
    assert calls(tmp_path) == []
    t.type(" ")
    t.wait_until(lambda: "   Help: " in t.text(24), what="the main bar")
    assert calls(tmp_path) == ["scripted korvel.lst"]


def test_view_dos_file_asks_again_then_browses(run_in_terminal, tmp_path):
    (tmp_path / "notes.txt").write_bytes(b"first line of the notes\r\nsecond\r\n")
    t = start(run_in_terminal, tmp_path)
    choose(t, "o", "v", "ENTER '?' OR PATH-FILENAME:")
    answer(t, "missing.txt")
    t.wait_for("Could not open the 'missing.txt' file,", row=24)
    t.key("enter")
    t.wait_for("ENTER '?' OR PATH-FILENAME:", row=24)
    answer(t, "notes.txt")
    t.wait_for("BROWSE MODE:", row=24)
    assert t.text(3, 0, 1) == "┌" and t.text(3, 79, 1) == "┐" and t.text(22, 0, 1) == "└"
    assert t.text(4, 1, 23) == "first line of the notes"
    t.key("esc")
    back_on_the_menu(t, "Change Profile")


def test_view_dos_file_through_the_viewer(run_in_terminal, tmp_path):
    (tmp_path / "korvel.box").write_bytes(b"box\r\n")
    t = start(run_in_terminal, tmp_path, viewer="viewer")
    choose(t, "o", "v", "ENTER '?' OR PATH-FILENAME:")
    t.type("\r")
    back_on_the_menu(t, "Change Profile")
    assert calls(tmp_path) == ["viewer korvel.box"]


@pytest.mark.parametrize("message, attachment, result", [
    (b"Hello\r\n", b"att\r\n", b"Hello\r\n" + ATTACHMENT_LINE + b"att\r\n"),
    (b"Hello", b"att", b"Hello" + ATTACHMENT_LINE + b"att"),
    (b"m\r\n", b"one\r\ntwo\r\n\x1aafter\r\n", b"m\r\n" + ATTACHMENT_LINE + b"one\r\ntwo\r\n"),
])
def test_attach_file_gives_the_exact_bytes(run_in_terminal, tmp_path, message, attachment, result):
    (tmp_path / "korvel.snd").write_bytes(message)
    (tmp_path / "att.txt").write_bytes(attachment)
    # Delays at a quarter of their length, so the closing message stays long enough to be seen.
    t = start(run_in_terminal, tmp_path, KVHOST_TIME_SCALE="0.25")
    choose(t, "s", "a", "ENTER '?' OR PATH-FILENAME TO EDIT:")
    assert t.text(24, 4, 35) == "ENTER '?' OR PATH-FILENAME TO EDIT:" and t.text(24, 41, 10) == "korvel.snd"
    t.type("\r")
    t.wait_for("ENTER '?' OR PATH-FILENAME TO ATTACH:", row=24)
    answer(t, "att.txt")
    t.wait_for("File 'att.txt' was attached to 'korvel.snd'... ", row=24)
    back_on_the_menu(t, "Edit Mail")
    assert (tmp_path / "korvel.snd").read_bytes() == result
    assert not (tmp_path / "korvel_.tmp").exists()


def test_attach_file_to_itself(run_in_terminal, tmp_path):
    (tmp_path / "korvel.snd").write_bytes(b"text\r\n")
    t = start(run_in_terminal, tmp_path)
    choose(t, "s", "a", "TO EDIT:")
    t.type("\r")
    t.wait_for("TO ATTACH:", row=24)
    answer(t, "korvel.snd")
    back_on_the_menu(t, "Edit Mail")
    assert (tmp_path / "korvel.snd").read_bytes() == b"text\r\n" + ATTACHMENT_LINE + b"text\r\n"


def test_attach_file_on_a_full_disk_keeps_the_message(run_in_terminal, tmp_path):
    # Files may grow to 2 KB here (the shell's ulimit counts 512-byte blocks), and the signal
    # of a write past that is ignored, as a full disk simply refuses the write.
    (tmp_path / "korvel.snd").write_bytes(b"the message\r\n")
    (tmp_path / "big.txt").write_bytes(b"a" * 5000)
    command = ["/bin/sh", "-c", f"trap '' XFSZ; ulimit -f 4; exec {program('korvel')}"]
    t = start(run_in_terminal, tmp_path, command=command)
    choose(t, "s", "a", "TO EDIT:")
    t.type("\r")
    t.wait_for("TO ATTACH:", row=24)
    answer(t, "big.txt")
    t.wait_for("Could not write the 'korvel_.tmp' file,", row=24)
    t.key("enter")
    back_on_the_menu(t, "Edit Mail")
    assert (tmp_path / "korvel.snd").read_bytes() == b"the message\r\n"
    assert not (tmp_path / "korvel_.tmp").exists()


@pytest.mark.skipif(os.geteuid() == 0, reason="a read-only directory does not stop root")
def test_attach_file_in_a_read_only_directory_keeps_the_message(run_in_terminal, tmp_path):
    (tmp_path / "korvel.snd").write_bytes(b"the message\r\n")
    (tmp_path / "att.txt").write_bytes(b"att\r\n")
    t = start(run_in_terminal, tmp_path)
    tmp_path.chmod(0o555)
    try:
        choose(t, "s", "a", "TO EDIT:")
        t.type("\r")
        t.wait_for("TO ATTACH:", row=24)
        answer(t, "att.txt")
        t.wait_for("Could not write the 'korvel_.tmp' file,", row=24)
        t.key("enter")
        assert (tmp_path / "korvel.snd").read_bytes() == b"the message\r\n"
    finally:
        tmp_path.chmod(0o755)


# The test directory is drive F:'s root, so the picker's answers are short and known.
def test_question_mark_opens_the_picker(run_in_terminal, tmp_path):
    (tmp_path / "mail.txt").write_bytes(b"root file\r\n")
    (tmp_path / "WORK").mkdir()
    (tmp_path / "WORK" / "memo.txt").write_bytes(b"memo\r\n")
    t = start(run_in_terminal, tmp_path, KVHOST_DRIVE_F=str(tmp_path))
    choose(t, "s", "e", "TO EDIT:")
    answer(t, "?")
    t.wait_for("DIRECTORIES:", row=24)
    assert "F:\\" in t.text(5)
    t.key("esc")  # cancels the whole action: no editor
    back_on_the_menu(t, "Edit Mail")
    assert calls(tmp_path) == []

    t.type("e")
    t.wait_for("TO EDIT:", row=24)
    assert t.text(24, 40, 10) == "korvel.snd"  # the field got its value back
    answer(t, "?")
    t.wait_for("DIRECTORIES:", row=24)
    t.wait_until(lambda: "mail     txt" in t.contents(), what="mail.txt listed")
    t.key("home", "enter")  # WORK comes first: into it
    t.wait_until(lambda: "F:\\WORK" in t.text(5), what="WORK listed")
    t.key("down", "enter")  # past ".." to memo.txt
    t.wait_for("CLEAR THIS FILE", row=24)
    t.type("\r")
    back_on_the_menu(t, "Edit Mail")
    assert calls(tmp_path)[-1] == f"scripted {tmp_path}/WORK/memo.txt"
    t.type("e")
    t.wait_for("TO EDIT:", row=24)
    assert t.text(24, 40, 17) == "F:\\WORK\\memo.txt "


def test_picked_answer_too_long_for_the_field_is_refused(run_in_terminal, tmp_path):
    deep = tmp_path / "ABCDEFGH" / "IJKLMNOP" / "QRSTUVWX"
    deep.mkdir(parents=True)
    (deep / "abcdefgh.txt").write_bytes(b"deep\r\n")
    t = start(run_in_terminal, tmp_path, KVHOST_DRIVE_F=str(tmp_path))
    choose(t, "o", "v", "ENTER '?' OR PATH-FILENAME:")
    answer(t, "?")
    t.wait_for("DIRECTORIES:", row=24)
    t.wait_until(lambda: "ABCDEFGH" in t.contents(), what="the root listed")
    for name, key in (("ABCDEFGH", "home"), ("IJKLMNOP", "end"), ("QRSTUVWX", "end")):
        t.key(key, "enter")  # the one directory at the root, then the one entry after ".."
        t.wait_until(lambda: name in t.text(5), what=name)
    t.key("end", "enter")
    t.wait_for("The picked path is longer than 40 characters, press any key to continue...", row=24)
    t.key("enter")
    back_on_the_menu(t, "Change Profile")
    assert "BROWSE" not in t.text(24)
    t.type("v")
    t.wait_for("ENTER '?' OR PATH-FILENAME:", row=24)
    assert t.text(24, 40, 11) == "korvel.box "
