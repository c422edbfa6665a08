"""scripts/demo as a new user meets it: the demo directory, its mail host and korvel there."""
import os
import signal
import time

import pytest

from terminal import BUILD_DIR, SOURCE_DIR, base_environment
from mail_session import list_row, wait_list_ready


def mailhost_pids(demo):
    """The demo's mail host processes, found by the users file they were started with."""
    users = str(demo / "mailhost" / "users")
    pids = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/cmdline", "rb") as f:
                    words = f.read().decode(errors="replace").split("\0")
            except OSError:
                continue
            if users in words:
                pids.append(int(entry))
    return pids


@pytest.fixture
def demo(tmp_path):
    folder = tmp_path / "demo"
    yield folder
    for pid in mailhost_pids(folder):  # a test that failed half-way leaves none behind
        os.kill(pid, signal.SIGKILL)


def first_start(t):
    """The two help files of a first start, then the profile form, as the demo asks for it."""
    for _ in range(2):
        t.wait_for("BROWSE MODE:", row=24)
        t.key("esc")
    t.wait_for("FIRST NAME:", row=10)
    for answer in ["Ann", "Lee", "ann", "localhost", "", ""]:
        t.type(answer + "\r")
    t.wait_for("IS EVERYTHING CORRECT (Y/N)?", row=24)
    t.type("\r")
    t.wait_for("KORVEL 1.6.4", row=0)


@pytest.mark.first_start
def test_the_demo_filters_the_formatted_notice(run_in_terminal, demo):
    t = run_in_terminal([str(SOURCE_DIR / "scripts" / "demo"), "--build-dir", str(BUILD_DIR),
                         "--demo-dir", str(demo)], env=base_environment())
    first_start(t)
    # Every program korvel starts from its directory is there.
    for name in ("kvfilter", "kvupdate", "uuencode", "uudecode", "kwi"):
        assert os.access(demo / name, os.X_OK), name

    t.type("r")
    t.wait_for("password:", row=24)
    t.type("secret\r")
    t.wait_for(" SUBJECT ", row=7, timeout=10)
    wait_list_ready(t)
    row = next(r for r in range(12) if "Formatted notice" in list_row(t, r))
    for _ in range(row):
        t.key("down")
    t.key("f7")
    t.wait_for("NOTICE OF MAINTENANCE", timeout=10)
    shown = t.contents()
    assert "Could not find" not in shown
    assert "The mail host goes down on Sunday." in shown and "Thank you" in shown
    assert "~" not in shown and "past the end" not in shown

    # Leaving korvel ends the demo and its mail host.
    t.key("esc")
    wait_list_ready(t)
    t.key("esc")
    t.wait_for("KORVEL 1.6.4", row=0)
    t.key("esc")
    t.wait_for("ARE YOU SURE", row=10)
    t.key("enter")
    assert t.wait_exit() == 0
    deadline = time.monotonic() + 60
    while mailhost_pids(demo):
        assert time.monotonic() < deadline, "the demo's mail host outlived it"
        time.sleep(0.1)
