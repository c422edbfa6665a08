"""uuencode and uudecode of tools/: round trips against Debian's sharutils both ways, the
line ends and losses of mail, and the refusals of uudecode, which is fed strangers' mail."""
import os
import random
import resource
import shutil
import signal
import stat
import subprocess

import pytest

from terminal import program

SHARUTILS_ENCODE = "/usr/bin/uuencode"
SHARUTILS_DECODE = "/usr/bin/uudecode"

need_sharutils = pytest.mark.skipif(
    not (os.access(SHARUTILS_ENCODE, os.X_OK) and os.access(SHARUTILS_DECODE, os.X_OK)),
    reason="Debian's sharutils is not installed (scripts/need-packages installs it)")

SIZES = [0, 1, 2, 3, 44, 45, 46, 90, 1000, 65536 + 7]


def run(argv, cwd):
    return subprocess.run([str(a) for a in argv], cwd=cwd, capture_output=True, timeout=30)


def random_file(path, size, seed):
    path.write_bytes(random.Random(seed).randbytes(size))
    path.chmod(0o644)
    return path.read_bytes()


@need_sharutils
@pytest.mark.parametrize("size", SIZES)
def test_round_trips_with_sharutils_both_ways(tmp_path, size):
    data = random_file(tmp_path / "data.bin", size, size)
    ours = run([program("uuencode"), "-suc", "data.bin", "ours.uu"], tmp_path)
    assert ours.returncode == 0, ours.stderr
    theirs = run([SHARUTILS_ENCODE, "data.bin", "data.bin"], tmp_path)
    assert (tmp_path / "ours.uu").read_bytes() == theirs.stdout

    (tmp_path / "a").mkdir()
    decoded = run([SHARUTILS_DECODE, "../ours.uu"], tmp_path / "a")
    assert decoded.returncode == 0, decoded.stderr
    assert (tmp_path / "a" / "data.bin").read_bytes() == data

    (tmp_path / "theirs.uu").write_bytes(theirs.stdout)
    (tmp_path / "b").mkdir()
    decoded = run([program("uudecode"), "-suc", "../theirs.uu"], tmp_path / "b")
    assert decoded.returncode == 0, decoded.stderr
    assert (tmp_path / "b" / "data.bin").read_bytes() == data
    assert stat.S_IMODE((tmp_path / "b" / "data.bin").stat().st_mode) & 0o111 == 0


def encoded(tmp_path, data, name="photo.jpg"):
    (tmp_path / "src").mkdir(exist_ok=True)
    (tmp_path / "src" / name).write_bytes(data)
    result = run([program("uuencode"), "src/" + name, "out.uu"], tmp_path)
    assert result.returncode == 0, result.stderr
    return (tmp_path / "out.uu").read_bytes()


def mangle_crlf(text):
    return text.replace(b"\n", b"\r\n")


def mangle_crcrlf(text):
    return text.replace(b"\n", b"\r\r\n")


def mangle_blanks(text):
    # Zero as a blank, and the trailing blanks then lost, as some mail transports do.
    lines = text.split(b"\n")
    body = [ln.replace(b"`", b" ").rstrip(b" ") if not ln.startswith(b"begin") else ln
            for ln in lines]
    return b"\n".join(body)


@pytest.mark.parametrize("mangle", [mangle_crlf, mangle_crcrlf, mangle_blanks])
def test_decodes_what_a_fetched_message_holds(tmp_path, mangle):
    data = bytes(range(256)) * 3 + b"\0" * 100
    text = encoded(tmp_path, data)
    mail = b"From: a@b\r\nSubject: Bin: x\r\n\r\nsome text first\n" + mangle(text) + b"trailer\n"
    (tmp_path / "korvel.rec").write_bytes(mail)
    (tmp_path / "out").mkdir()
    result = run([program("uudecode"), "-suc", "../korvel.rec"], tmp_path / "out")
    assert result.returncode == 0, result.stderr
    assert (tmp_path / "out" / "photo.jpg").read_bytes() == data


def test_the_begin_line_names_the_files_dos_name(tmp_path):
    text = encoded(tmp_path, b"x" * 10, name="Holiday Photo.jpeg")
    assert text.startswith(b"begin 644 HOLIDA~1.JPE\n")
    # The file named with a DOS path, a drive and backslashes, as a user types it.
    dos = "C:" + str(tmp_path / "src" / "Holiday Photo.jpeg").replace("/", "\\")
    result = run([program("uuencode"), "-suc", dos, "out2.uu"], tmp_path)
    assert result.returncode == 0, result.stderr
    assert (tmp_path / "out2.uu").read_bytes() == text
    result = run([program("uuencode"), "-suc", "SRC\\HOLIDA~1.JPE", "out3.uu"], tmp_path)
    assert result.returncode == 0, result.stderr
    assert (tmp_path / "out3.uu").read_bytes() == text


def test_uuencode_leaves_no_output_when_it_fails(tmp_path):
    (tmp_path / "korvel_.bin").write_bytes(b"an old encoding\n")
    result = run([program("uuencode"), "-suc", "missing.doc", "korvel_.bin"], tmp_path)
    assert result.returncode != 0
    assert b"missing.doc" in result.stderr
    assert not (tmp_path / "korvel_.bin").exists()
    (tmp_path / "adir").mkdir()
    result = run([program("uuencode"), "-suc", "adir", "korvel_.bin"], tmp_path)
    assert result.returncode != 0
    assert not (tmp_path / "korvel_.bin").exists()


def under_file_size_limit(limit):
    """Sets a limit on the size of files in the started program, with the limit's signal at
    its default (Python itself ignores it, and a program started from here would inherit that)."""
    def limit_files():
        signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    return limit_files


# A write past the limit fails as on a full disk: the usual message and clean-up follow, no
# work file is left and no cut output stands as a whole one; the user's file is untouched.
@pytest.mark.parametrize("tool", ["uudecode", "uuencode"])
def test_a_file_size_limit_is_a_write_error(tmp_path, tool):
    data = random_file(tmp_path / "photo.jpg", 6000, 7)
    (tmp_path / "mail.rec").write_bytes(encoded(tmp_path, data))
    (tmp_path / "photo.jpg").write_bytes(b"the user's own file")
    before = set(os.listdir(tmp_path))
    argv = ([program("uudecode"), "-suc", "mail.rec"] if tool == "uudecode"
            else [program("uuencode"), "-suc", "mail.rec", "korvel_.bin"])
    result = subprocess.run([str(a) for a in argv], cwd=tmp_path, capture_output=True,
                            timeout=30, preexec_fn=under_file_size_limit(4096))
    assert result.returncode > 0, result
    assert result.stderr.startswith(tool.encode() + b": "), result.stderr
    assert set(os.listdir(tmp_path)) == before
    assert (tmp_path / "photo.jpg").read_bytes() == b"the user's own file"


def block(name, mode="644", lines=(b"#0V%T", b"`", b"end")):
    return b"\n".join([b"begin " + mode.encode() + b" " + name.encode(), *lines]) + b"\n"


REFUSED = [
    ("name of the client's profile", block("korvel.pro")),
    ("upper-case client file", block("KORVEL.SND")),
    ("help file", block("kv_send.hlp")),
    ("program", block("kvfilter")),
    ("program with extension", block("forj.txt")),
    ("DOS program", block("setup.exe")),
    ("batch file", block("AUTOEXEC.BAT")),
    ("makefile", block("Makefile")),
    ("parent directory", block("../escape.txt")),
    ("absolute path", block("/tmp/escape.txt")),
    ("drive", block("C:\\escape.txt")),
    ("directory part", block("sub\\escape.txt")),
    ("hidden name", block(".bashrc")),
    ("long name", block("averylongname.txt")),
    ("mode 755", block("run.txt", mode="755")),
    ("mode 0644", block("run.txt", mode="0644")),
    ("malformed line", block("ok.txt", lines=(b"#0V%T", b"#0v%t", b"`", b"end"))),
    ("no end line", block("ok.txt", lines=(b"#0V%T", b"`"))),
    ("cut before the zero line", block("ok.txt", lines=(b"#0V%T",))),
    ("no block", b"just text\n"),
    ("begin line past the 99th line", b"text\n" * 99 + block("late.txt")),
]


@pytest.mark.parametrize("what,mail", REFUSED, ids=[r[0] for r in REFUSED])
def test_uudecode_refuses_and_writes_nothing(tmp_path, what, mail):
    (tmp_path / "mail.rec").write_bytes(mail)
    (tmp_path / "sub").mkdir()
    before = set(os.listdir(tmp_path))
    result = run([program("uudecode"), "-suc", "mail.rec"], tmp_path)
    assert result.returncode != 0
    assert result.stderr.startswith(b"uudecode: ")
    assert set(os.listdir(tmp_path)) == before
    assert os.listdir(tmp_path / "sub") == []


# Lines that are no begin line for the client either: uudecode passes over them, as the
# client's Decode does, and takes the block after them. Nothing of them reaches the terminal.
PASSED_OVER = [
    ("escape sequences after the name", b"begin 644 a.txt\x1b]0;TITLE\x07\x1b[2J\n"),
    ("another mode", b"begin 600 zzz\n"),
    ("a 13-character name", b"begin 644 abcdefghi.txt\n"),
    ("two blanks", b"begin 644  a.txt\n"),
    ("a word after the name", b"begin 644 a.txt more\n"),
]


@pytest.mark.parametrize("what,first", PASSED_OVER, ids=[p[0] for p in PASSED_OVER])
def test_uudecode_passes_over_what_is_no_begin_line(tmp_path, what, first):
    (tmp_path / "a.txt").write_bytes(b"mine\n")
    (tmp_path / "mail.rec").write_bytes(b"From: a@b\r\n\r\n" + first + block("good.txt"))
    result = run([program("uudecode"), "-suc", "mail.rec"], tmp_path)
    assert result.returncode == 0, result.stderr
    assert result.stderr == b""
    assert (tmp_path / "good.txt").read_bytes() == b"Cat"
    assert (tmp_path / "a.txt").read_bytes() == b"mine\n"


@pytest.mark.parametrize("prepare", ["link", "dangling link", "directory", "executable"])
def test_uudecode_never_writes_through_an_existing_entry(tmp_path, prepare):
    target = tmp_path / "target.txt"
    target.write_bytes(b"keep me\n")
    entry = tmp_path / "notes.txt"
    if prepare == "link":
        entry.symlink_to(target)
    elif prepare == "dangling link":
        entry.symlink_to(tmp_path / "nowhere.txt")
    elif prepare == "directory":
        entry.mkdir()
    else:
        entry.write_bytes(b"#!/bin/sh\n")
        entry.chmod(0o755)
    (tmp_path / "mail.rec").write_bytes(block("NOTES.TXT"))
    result = run([program("uudecode"), "-suc", "mail.rec"], tmp_path)
    assert result.returncode != 0, prepare
    assert target.read_bytes() == b"keep me\n"
    assert not (tmp_path / "nowhere.txt").exists()
    assert sorted(os.listdir(tmp_path)) == sorted(["target.txt", "notes.txt", "mail.rec"])


def test_uudecode_replaces_a_plain_file_of_any_case_and_sets_no_execute_bit(tmp_path):
    (tmp_path / "Notes.txt").write_bytes(b"old\n")
    (tmp_path / "mail.rec").write_bytes(block("NOTES.TXT"))
    env = dict(os.environ)
    result = subprocess.run(["/bin/sh", "-c", f"umask 0; exec '{program('uudecode')}' mail.rec"],
                            cwd=tmp_path, capture_output=True, env=env, timeout=30)
    assert result.returncode == 0, result.stderr
    assert (tmp_path / "Notes.txt").read_bytes() == b"Cat"
    assert stat.S_IMODE((tmp_path / "Notes.txt").stat().st_mode) == 0o644
    assert sorted(os.listdir(tmp_path)) == ["Notes.txt", "mail.rec"]

