"""KORVEL as a user gets it: installed into a prefix of its own, a directory made ready by
korvel-setup, and the installed korvel started there with nothing of the build tree about."""
import os
import re
import shlex
import shutil
import subprocess
import time
import urllib.parse

import pytest

from terminal import BUILD_DIR, SOURCE_DIR, base_environment

HELP_FILES = ["kv_main.hlp", "kv_mail.hlp", "kv_send.hlp", "kv_recv.hlp", "kv_opts.hlp"]
PROGRAMS = {"kvfilter": "bin", "kvupdate": "bin", "uuencode": "libexec/korvel",
            "uudecode": "libexec/korvel"}


# A prefix may hold a blank, and the characters that systemd and the shell give a meaning.
@pytest.fixture(scope="module", params=["my prefix", "p%x$y"])
def prefix(request, tmp_path_factory):
    prefix = tmp_path_factory.mktemp("install") / request.param
    done = subprocess.run([shutil.which("cmake"), "--install", str(BUILD_DIR), "--prefix",
                           str(prefix)], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stdout + done.stderr
    return prefix


def run_setup(prefix, directory, cwd=None, env=None):
    return subprocess.run([str(prefix / "bin" / "korvel-setup"), str(directory)], cwd=cwd,
                          env=env, capture_output=True, text=True, timeout=30)


def contents(directory):
    """Each entry: its link target, or its bytes."""
    return {p.name: ("->", os.readlink(p)) if p.is_symlink() else p.read_bytes()
            for p in directory.iterdir()}


def first_line(name):
    return (SOURCE_DIR / "help" / name).read_text(encoding="ascii").split("\n")[0][:76].rstrip()


def test_the_install_puts_each_part_in_its_place(prefix):
    for name in ("korvel", "kvfilter", "kvupdate", "forj", "kwi", "korvel-setup",
                 "korvel-mailhost"):
        assert os.access(prefix / "bin" / name, os.X_OK), name
    for name in ("uuencode", "uudecode"):
        assert os.access(prefix / "libexec" / "korvel" / name, os.X_OK), name
        assert not (prefix / "bin" / name).exists()  # the system's own stay first on PATH
    for name in HELP_FILES:
        assert (prefix / "share" / "korvel" / name).read_bytes() == \
            (SOURCE_DIR / "help" / name).read_bytes()
    assert (prefix / "share" / "doc" / "korvel" / "mailhost.md").is_file()


def without_specifiers(text):
    """A unit's text as systemd reads it: '%%' is a literal '%', and no other specifier."""
    assert re.fullmatch(r"([^%]|%%)*", text), text
    return text.replace("%%", "%")


def unit_command(unit, **settings):
    """The unit's ExecStart as systemd runs it, its Environment= settings (with the ones
    given in their place) put in: words split at blanks outside quotes; in the arguments (the
    program's path is taken as it stands) ${NAME} as one word, $NAME split at blanks, $$ a
    literal '$'."""
    text = unit.replace("\\\n", " ")
    values = dict(re.findall(r"^Environment=(\w+)=(.*)$", text, re.M))
    values.update(settings)
    [line] = re.findall(r"^ExecStart=(.*)$", text, re.M)
    program, *arguments = shlex.split(line)
    words = [without_specifiers(program)]
    for word in map(without_specifiers, arguments):
        if re.fullmatch(r"\$\w+", word):
            words += values[word[1:]].split()
        else:
            words.append(re.sub(r"\$\$|\$\{(\w+)\}",
                                lambda m: values[m.group(1)] if m.group(1) else "$", word))
    return words


def test_the_mail_host_starts_as_its_unit_says(prefix, tmp_path):
    unit = prefix / "lib" / "systemd" / "system" / "korvel-mailhost.service"
    if shutil.which("systemd-analyze"):
        check = subprocess.run(["systemd-analyze", "verify", str(unit)], capture_output=True,
                               text=True, timeout=60)
        assert check.returncode == 0, check.stdout + check.stderr
    (tmp_path / "users").write_text("ann:secret:Maildir\n")
    services = tmp_path / "services"
    command = unit_command(unit.read_text(), USERS=str(tmp_path / "users"),
                           SERVICES=str(services), LOG=str(tmp_path / "log.jsonl"),
                           OPTIONS="--host 127.0.0.1")
    assert command[0] == str(prefix / "bin" / "korvel-mailhost")
    [documentation] = re.findall(r"^Documentation=(.*)$", unit.read_text(), re.M)
    uri = without_specifiers(documentation)
    assert uri.startswith("file:") and " " not in uri
    assert urllib.parse.unquote(uri[5:]) == str(prefix / "share" / "doc" / "korvel" / "mailhost.md")
    host = subprocess.Popen(command, stderr=subprocess.PIPE, text=True)
    try:
        deadline = time.monotonic() + 60
        while not services.exists():
            assert host.poll() is None, host.stderr.read()
            assert time.monotonic() < deadline, "the mail host did not start"
            time.sleep(0.05)
        # The computer's own SMTP server on its usual port, the mail host's two services.
        names = dict(line.split() for line in services.read_text().splitlines()
                     if line and not line.startswith("#"))
        assert names["smtp"] == "25/tcp" and set(names) == {"smtp", "pop", "vesk"}
    finally:
        host.terminate()
        host.wait(timeout=10)


def test_setup_of_a_fresh_directory_and_the_installed_korvel_there(prefix, tmp_path,
                                                                   run_in_terminal):
    mail = tmp_path / "mail"  # made by the setup
    done = run_setup(prefix, mail)
    assert done.returncode == 0, done.stderr
    made = contents(mail)
    assert sorted(made) == sorted(HELP_FILES + list(PROGRAMS))
    for name in HELP_FILES:
        assert made[name] == (SOURCE_DIR / "help" / name).read_bytes()
    for name, folder in PROGRAMS.items():
        assert made[name] == ("->", str(prefix / folder / name))

    editor = tmp_path / "editor"
    editor.write_text('#!/bin/sh\nprintf "written by the user\'s editor\\r\\n" > "$1"\n')
    editor.chmod(0o755)
    env = base_environment(PATH=f"{prefix / 'bin'}:/usr/bin:/bin", VISUAL=str(editor))
    t = run_in_terminal([prefix / "bin" / "korvel"], cwd=mail, env=env)

    # The first start shows two of the help files, then the profile form (editor left empty).
    t.wait_until(lambda: t.text(4, 2, 76).rstrip() == first_line("kv_mail.hlp"), what="kv_mail.hlp")
    t.key("esc")
    t.wait_until(lambda: t.text(4, 2, 76).rstrip() == first_line("kv_main.hlp"), what="kv_main.hlp")
    t.key("esc")
    t.wait_for("FIRST NAME:", row=10)
    for answer in ["Ann", "Lee", "ann", "localhost", "", ""]:
        t.type(answer + "\r")
    t.wait_for("IS EVERYTHING CORRECT (Y/N)?", row=24)
    t.type("\r")
    t.wait_for("KORVEL 1.6.4", row=0)
    back_on_the_bar(t)

    t.key("f1")
    t.wait_for("BROWSE MODE:", row=24)
    assert t.text(4, 2, 76).rstrip() == first_line("kv_main.hlp")
    t.key("esc")
    back_on_the_bar(t)

    # Binary Send finds "uuencode.exe" and goes on to the password.
    t.type("s")
    t.wait_for("Binary Send", row=6)
    t.type("b")
    t.wait_for("Please enter your <localhost> password:", row=24)
    t.key("esc")
    back_on_the_bar(t)

    # KV-Update finds "kvupdate.exe": the installed updater runs and reports the missing
    # configuration of this directory.
    t.type("o")
    t.wait_for("KV-Update", row=7)
    t.type("k")
    t.wait_for("PRESS ANY KEY TO CONTINUE... ", row=24)
    assert b"The 'KVUPDATE.CFG' file could not be found" in t.output
    t.type("x")
    back_on_the_bar(t)

    # Edit Mail with no editor in the profile starts kwi, which starts the user's editor.
    t.type("s")
    t.wait_for("Edit Mail", row=3)
    t.type("e")
    t.wait_for("ENTER '?' OR PATH-FILENAME TO EDIT:", row=24)
    t.key("enter")
    t.wait_until(lambda: (mail / "korvel.snd").exists(), what="the editor's file")
    t.wait_for("Edit Mail", row=3)
    t.key("esc")
    back_on_the_bar(t)
    assert (mail / "korvel.snd").read_bytes() == b"written by the user's editor\r\n"


def test_setup_keeps_what_the_directory_holds(prefix, tmp_path):
    mail = tmp_path / "mail"
    mail.mkdir()
    # korvel finds names in any case, and "kvfilter.exe" or "kvfilter.com" for "kvfilter".
    own = {"KV_MAIN.HLP": b"my own help\r\n", "kv_send.hlp": b"mine as well\r\n",
           "kvfilter.exe": b"#!/bin/sh\n", "Kvupdate.COM": b"#!/bin/sh\n"}
    for name, data in own.items():
        (mail / name).write_bytes(data)
    os.symlink("/nowhere", mail / "uudecode")
    before = contents(mail)
    done = run_setup(prefix, mail)
    assert done.returncode == 0, done.stderr
    after = contents(mail)
    assert {name: after[name] for name in before} == before
    assert sorted(set(after) - set(before)) == ["kv_mail.hlp", "kv_opts.hlp", "kv_recv.hlp",
                                                "uuencode"]
    assert "kept: KV_MAIN.HLP is there" in done.stdout
    # Run again, it changes nothing.
    assert run_setup(prefix, mail).returncode == 0
    assert contents(mail) == after


@pytest.mark.parametrize("argument", ["-", "-x", "mail/sub"])
def test_a_relative_directory_is_set_up_below_the_current_one(prefix, tmp_path, argument):
    here, elsewhere = tmp_path / "here", tmp_path / "elsewhere"
    here.mkdir()
    elsewhere.mkdir()
    # "cd -" would go to OLDPWD, and a word beginning with '-' is no option here.
    done = run_setup(prefix, argument, cwd=here, env={**os.environ, "OLDPWD": str(elsewhere)})
    assert done.returncode == 0, done.stdout + done.stderr
    assert sorted(contents(here / argument)) == sorted(HELP_FILES + list(PROGRAMS))
    assert list(elsewhere.iterdir()) == []


def back_on_the_bar(t):
    t.wait_until(lambda: t.text(24, 0, 9) == "   Help: " and t.text(3).strip() == "",
                 what="main screen")
