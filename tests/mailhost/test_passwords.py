"""korvel passwords at rest: scrypt hashes in the users file, set by `passwd`."""
import os
import stat
import subprocess

import pytest

from conftest import MAILHOST, PYTHON
from korvel_mailhost.passwords import make_hash, matches, parse


def test_hashes_match_only_their_password():
    stored = make_hash(b"pw4mail")
    assert ":" not in stored and " " not in stored and stored.startswith("scrypt$16384$8$1$")
    assert matches(stored, b"pw4mail") and not matches(stored, b"pw4mai1")
    assert make_hash(b"pw4mail") != stored  # salted
    assert matches("plain", b"plain") and not matches("plain", b"plainer")


@pytest.mark.parametrize("stored", [
    "scrypt$16384$8$1$c2FsdA==", "scrypt$1000$8$1$c2FsdA==$" + "A" * 44,
    "scrypt$16384$8$1$$" + "A" * 44, "scrypt$1073741824$8$1$c2FsdA==$" + "A" * 44,
])
def test_malformed_hashes_are_refused(stored):
    with pytest.raises(ValueError):
        parse(stored)


def passwd(tmp_path, name, password):
    return subprocess.run([PYTHON, MAILHOST, "passwd", str(tmp_path / "users"), name],
                          input=password + "\n", capture_output=True, text=True, timeout=20)


def test_passwd_sets_a_hash_that_logs_in(start_host, tmp_path):
    users = tmp_path / "users"
    users.write_text("# demo users\nann:secret:Maildir\nbob:hunter2\n")
    assert passwd(tmp_path, "ann", "n3wpass").returncode == 0
    text = users.read_text()
    lines = text.splitlines()
    assert lines[0] == "# demo users" and lines[2] == "bob:hunter2"
    name, stored, store = lines[1].split(":")
    assert name == "ann" and stored.startswith("scrypt$") and store == "Maildir"
    assert stat.S_IMODE(os.stat(users).st_mode) == 0o600
    # Too long for korvel's field: refused, the file as it was.
    refused = passwd(tmp_path, "ann", "ninechars")
    assert refused.returncode == 1 and "1 to 8 characters" in refused.stderr
    assert users.read_text() == text

    host = start_host()
    started = []
    while not started or not started[-1].startswith(b"mailhost: smtp"):
        started.append(host.process.stderr.readline())
    assert any(b"the passwords of bob are kept in the clear" in line for line in started)
    for name, password, reply in [("ann", "n3wpass", b"#"), ("ann", "secret", b"-"),
                                  ("nobody", "n3wpass", b"-"), ("bob", "hunter2", b"#")]:
        peer = host.connect("pop")
        assert peer.login(name, password)[:1] == reply
        peer.close()
    host.records(4)
    with open(host.log) as f:
        assert "in the clear" not in f.read()


def test_a_hash_the_host_cannot_read_stops_it_at_start(tmp_path):
    (tmp_path / "users").write_text("ann:scrypt$16384$8$1$bad$bad:Maildir\n")
    run = subprocess.run([PYTHON, MAILHOST, "serve", "--users", str(tmp_path / "users"),
                          "--services", str(tmp_path / "services")], capture_output=True,
                         text=True, timeout=10)
    assert run.returncode == 1 and "users:1: a password hash" in run.stderr
