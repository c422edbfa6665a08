"""The mail host under clients that do not play fair: odd separators in a login, huge
mailboxes and lines, idle floods, bad Maildir entries, sessions that get in each other's
way, password guessing. Every loop here is bounded and runs on loopback."""
import mailbox
import os
import select
import socket
import subprocess
import threading
import time

import pytest

from conftest import MAILHOST, PYTHON
from korvel_mailhost.limits import DATA_LINE_LIMIT
from korvel_mailhost.summary import summary_line

REFUSED = b"- Wrong user name or password\n"


def until_closed(peer, timeout):
    """Everything the host sends until it closes the connection, within `timeout` seconds."""
    peer.sock.settimeout(timeout)
    data = b""
    while True:
        chunk = peer.read(65536)
        if not chunk:
            return data
        data += chunk


def listing(peer):
    lines = [peer.ask(b"HEAD \n")]
    while not lines[-1].startswith(b"."):
        lines.append(peer.ask(b"ACK \n"))
    return lines[:-1]


def add(maildir, text, when):
    box = mailbox.Maildir(maildir, factory=None, create=True)
    key = box.add(text)
    path = os.path.join(maildir, "new", key)
    os.utime(path, (when, when))
    return path


# Every byte that splits the words of a login, as the login reads the line.
SEPARATORS = [b" ", b"\t", b"\x0b", b"\x0c", b"\x1c", b"\x1d", b"\x1e", b"\x1f", b"\x85",
              b"\xa0"]


@pytest.mark.parametrize("service", ["pop", "vesk"])
def test_no_password_reaches_the_log_whatever_the_separator(start_host, service):
    host = start_host()
    for sep in SEPARATORS:
        for password, reply in ((b"secret", b"#0 "), (b"s3cr3t", b"- ")):
            peer = host.connect(service)
            assert peer.read().startswith(b"+")
            line = b"HELO" + sep + b"ann" + sep + password + sep + b"\n"
            assert peer.ask(line).startswith(reply), (sep, password)
            peer.close()
    records = host.records(2 * len(SEPARATORS))
    assert len(records) == 2 * len(SEPARATORS)
    for record, sep in zip(records[::2], SEPARATORS):
        s = sep.decode("latin-1")
        assert record["received"].startswith(f"HELO{s}ann{s}<redacted>{s}\n"), repr(sep)
    with open(host.log, "rb") as f:
        text = f.read()
    assert b"secret" not in text and b"s3cr3t" not in text


def test_head_reads_only_the_heads_and_holds_up_no_other_client(start_host, tmp_path):
    # Twenty messages of 10 MB each (one file, linked under twenty names).
    maildir = str(tmp_path / "Maildir")
    for sub in ("new", "cur", "tmp"):
        os.makedirs(os.path.join(maildir, sub))
    body = tmp_path / "big"
    with open(body, "wb") as f:
        f.write(b"From: Big Sender <big@x>\nSubject: Large\n\n")
        f.write(b"A line of a long body that nobody listing the mailbox needs to read.\n"
                * 150_000)
    for i in range(20):
        os.link(body, os.path.join(maildir, "new", f"17000000{i:02d}.big"))
    host = start_host()
    peer = host.connect("vesk", timeout=30)
    assert peer.login().startswith(b"#20 ")
    before = host.bytes_read()
    peer.send(b"HEAD \n")
    # A login on another service while the listing is under way is answered in its turn.
    # How soon is the benchmark's business (bench/mailhost_bench), not a test's.
    other = host.connect("pop", timeout=30)
    assert other.read().startswith(b"+")
    assert other.ask(b"HELO ann secret \n").startswith(b"#20 ")
    first = peer.read()
    assert first[15:30] == b"Big Sender     "
    lines = [first]
    while not lines[-1].startswith(b"."):
        lines.append(peer.ask(b"ACK \n"))
    assert len(lines) == 21
    # Of the 200 MB in the mailbox only the heads were read.
    assert host.bytes_read() - before < 20 << 20
    peer.close()
    other.close()


@pytest.mark.parametrize("service, sent, farewell", [
    ("pop", b"", b"\n- Idle too long: disconnected\n"),
    ("vesk", b"HELO ann sec", b"\n- Idle too long: disconnected\n"),
    ("smtp", b"HELO vm\r\nMAIL FROM:<ann>\r\nRCPT TO:<bob>\r\nDATA\r\nhalf a line",
     b"\r\n354 Enter mail, end with \".\" on a line by itself\r\n421 "),
])
def test_idle_and_half_sent_connections_are_closed(start_host, service, sent, farewell):
    host = start_host("--idle-timeout", "0.5")
    peer = host.connect(service)
    greeting = peer.read()
    peer.send(sent)
    # A byte now and then does not keep a line that never ends alive: the host ends the
    # connection while they still come, a byte every 0.1 s for up to 10 s.
    rest = b""
    trickle = sent[-1:]
    sending = True
    for _ in range(100):
        if not sending or select.select([peer.sock], [], [], 0.1)[0]:
            try:
                chunk = peer.read(65536)
            except ConnectionResetError:
                break  # a close over bytes the host had not read comes as a reset
            if not chunk:
                break
            rest += chunk
        elif trickle:
            try:
                peer.send(trickle)
            except OSError:
                sending = False  # closed already: what it sent before is still to read
    else:
        pytest.fail("the connection was kept open")
    assert farewell in greeting + rest, rest
    assert (greeting + rest).rstrip(b"\r\n").endswith(
        (b"- Idle too long: disconnected", b"Idle too long, closing connection"))
    peer.close()
    [record] = host.records(1)
    assert {"connection": "idle"} in record["events"]


def test_one_address_holds_only_so_many_connections(start_host):
    host = start_host("--max-per-address", "3")
    flood = [host.connect("pop", source="127.0.0.2") for _ in range(3)]
    for peer in flood:
        assert peer.read().startswith(b"+")
    extra = host.connect("vesk", source="127.0.0.2")
    assert until_closed(extra, 10) == b"- Too many connections, later\n"
    extra = host.connect("smtp", source="127.0.0.2")
    assert until_closed(extra, 10).startswith(b"421 ")
    # Another client is let in, and the flooding one again once it lets go.
    other = host.connect("vesk")
    assert other.login().startswith(b"#0 ")
    other.close()
    flood.pop().close()
    deadline = time.monotonic() + 60
    while True:
        again = host.connect("pop", source="127.0.0.2")
        if again.read().startswith(b"+") or time.monotonic() > deadline:
            break
        again.close()
        time.sleep(0.02)
    assert again.ask(b"HELO ann secret \n").startswith(b"#0 ")
    for peer in flood + [again]:
        peer.close()


def at_data(host, timeout):
    """An SMTP connection from ann to bob, its DATA answered."""
    peer = host.connect("smtp", timeout=timeout)
    peer.read()
    for line in (b"HELO vm\n", b"MAIL FROM:<ann>\n", b"RCPT TO:<bob>\n", b"DATA\n"):
        peer.ask(line)
    return peer


def test_a_40_mb_line_of_message_text_is_refused_in_linear_time_and_bounded_memory(start_host):
    host = start_host()
    peer = at_data(host, 20)
    before = host.peak_memory()
    spent = host.cpu_seconds()
    chunk = b"x" * (1 << 20)
    for _ in range(40):
        peer.send(chunk)
    reply = peer.ask(b"\nthe next line\n.\n")
    # Linear: a few seconds of processor time at most, where rescanning the line as it
    # grows takes far longer.
    assert host.cpu_seconds() - spent < 5
    assert reply.startswith(b"552 ")
    assert host.peak_memory() - before < 24 << 20
    # The session goes on: a message after it is taken.
    peer.ask(b"MAIL FROM:<ann>\n")
    peer.ask(b"RCPT TO:<bob>\n")
    peer.ask(b"DATA\n")
    assert peer.ask(b"Subject: fine\n\nsmall\n.\n").startswith(b"250 ")
    peer.close()
    [message] = [m for m in os.listdir(os.path.join(host.maildir("bob"), "new"))]
    with open(os.path.join(host.maildir("bob"), "new", message), "rb") as f:
        assert b"Subject: fine" in f.read()


def test_lines_of_the_longest_length_taken_are_taken_in_linear_time(start_host):
    # Each line as long as a line may be, so that none is refused and the search for a too
    # long one must not run over more than a line's worth at a time.
    host = start_host()
    peer = at_data(host, 30)
    spent = host.cpu_seconds()
    body = b"".join(bytes([c]) * DATA_LINE_LIMIT + b"\n" for c in b"abcd")
    assert peer.ask(b"Subject: long lines\n\n" + body + b".\n").startswith(b"250 ")
    assert host.cpu_seconds() - spent < 5
    peer.close()
    [message] = os.listdir(os.path.join(host.maildir("bob"), "new"))
    with open(os.path.join(host.maildir("bob"), "new", message), "rb") as f:
        assert f.read().endswith(b"\n\n" + body)


@pytest.mark.parametrize("service, login, answer, quit", [
    ("pop", False, b"- Line too long: 4096 at most\n", b"+ Bye"),
    ("vesk", True, b"- Line too long: 4096 at most\n", b"+ Bye"),
    ("smtp", False, b"500 Line too long\r\n", b"221 "),
])
def test_an_overlong_command_line_gets_one_refusal(start_host, service, login, answer, quit):
    host = start_host()
    peer = host.connect(service, timeout=10)
    if login:
        peer.login()
    else:
        peer.read()
    spent = host.cpu_seconds()
    for _ in range(10):
        peer.send(b"HELO ann " + b"y" * (1 << 20))
    peer.send(b" \nQUIT \n")
    rest = until_closed(peer, 30)
    assert host.cpu_seconds() - spent < 5
    assert rest.startswith(answer) and rest[len(answer):].startswith(quit), rest[:200]
    peer.close()
    [record] = host.records(1)
    assert len(record["received"]) < 10_000


def test_bad_maildir_entries_are_passed_over_alike_by_head_and_pop2(start_host, tmp_path):
    maildir = str(tmp_path / "Maildir")
    base = 1_700_000_000
    add(maildir, b"From: A <a@x>\nSubject: first\n\none\n", base)
    add(maildir, b"From: B <b@x>\nSubject: second\n\ntwo\n", base + 10)
    add(maildir, b"From: C <c@x>\nSubject: third\n\nthree\n", base + 20)
    os.mkdir(os.path.join(maildir, "new", f"{base + 5}.adirectory"))
    os.mkfifo(os.path.join(maildir, "new", f"{base + 6}.apipe"))
    os.symlink("loop", os.path.join(maildir, "cur", "loop"))
    os.symlink("nothing", os.path.join(maildir, "cur", "nowhere"))
    bad = {"new/1700000005.adirectory", "new/1700000006.apipe", "cur/loop", "cur/nowhere"}
    host = start_host()
    sessions = []
    for _ in range(2):
        vesk = host.connect("vesk")
        assert vesk.login().startswith(b"#3 ")
        lines = listing(vesk)
        vesk.close()
        pop = host.connect("pop")
        assert pop.login().startswith(b"#3 ")
        texts = {}
        for line in lines:
            number = int(line[:10])
            size = int(pop.ask(b"READ %d \n" % number)[1:].split()[0])
            pop.send(b"RETR \n")
            texts[number] = pop.exactly(size)
        pop.ask(b"QUIT \n")
        pop.close()
        sessions.append((lines, texts))
    lines, texts = sessions[0]
    assert [line[45:52] for line in lines] == [b"third  ", b"second ", b"first  "]
    for line in lines:
        assert line[45:67].strip() in texts[int(line[:10])]
    # Logged once: by the first session that numbered the mailbox.
    records = host.records(4)
    passed = [[e["passed over"] for e in r["events"] if "passed over" in e] for r in records]
    assert sorted(len(p) for p in passed) == [0, 0, 0, 4]
    assert set(sum(passed, [])) == bad


def test_a_file_time_outside_the_clock_leaves_the_date_blank():
    for when in (2.0 ** 40, -2.0 ** 40):
        line = summary_line(7, b"From: Far <f@x>\nSubject: no date\n\n", when, False)
        assert line[31:44] == b" " * 13 and line[45:52] == b"no date"


def test_numbers_stay_whatever_another_session_marks_and_ackd_says_what_it_did(start_host):
    host = start_host(seed=True)
    pop = host.connect("pop")
    assert pop.login().startswith(b"#5 ")
    listed = host.connect("vesk")
    listed.login()
    # Another session marks message 3 opened (position 3 of the listing): its file moves.
    vesk = host.connect("vesk")
    vesk.login()
    assert vesk.ask(b"MDFY 3 \n").startswith(b"+ Message 3 ")
    vesk.close()
    lines = listing(listed)
    assert lines[2][:10] == b"3         " and lines[2][45:61] == b"Formatted notice"
    assert lines[2][68:] == b"OPENED  "
    listed.close()
    [moved] = [n for n in os.listdir(os.path.join(host.maildir(), "cur")) if "Formatted" in
               open(os.path.join(host.maildir(), "cur", n), "rb").read().decode()]
    with open(os.path.join(host.maildir(), "cur", moved), "rb") as f:
        expected = f.read()
    assert pop.ask(b"READ 3 \n") == b"=%d characters in message 3\n" % len(expected)
    pop.send(b"RETR \n")
    assert pop.exactly(len(expected)) == expected
    assert pop.ask(b"ACKD \n").startswith(b"=")
    assert moved not in os.listdir(os.path.join(host.maildir(), "cur"))
    # Message 2 deleted by a second session is gone for the first, which says so.
    second = host.connect("pop")
    second.login()
    size = int(second.ask(b"READ 2 \n")[1:].split()[0])
    second.send(b"RETR \n")
    second.exactly(size)
    assert second.ask(b"ACKD \n").startswith(b"=")
    second.close()
    assert pop.ask(b"READ 2 \n").startswith(b"=0 ")
    assert pop.ask(b"ACKD \n").startswith(b"- Message 2 not deleted")
    pop.ask(b"QUIT \n")
    pop.close()
    check = host.connect("pop")
    assert check.login().startswith(b"#3 ")
    check.close()


def test_a_failed_login_ends_the_connection_and_guessing_slows_down(start_host):
    host = start_host("--login-failures", "2")
    for service in ("pop", "vesk"):
        peer = host.connect(service)
        assert peer.login("ann", "guess") == REFUSED
        # Closed: the right password cannot follow on the same connection.
        assert until_closed(peer, 10) == b""
        peer.close()
    # Two failures so far from 127.0.0.1; from here each answer waits its turn, the turns
    # 0.25 s apart and doubling, whichever connection it comes on, and the right password
    # waits its turn too. A turn is never early; late it may be, on a busy machine, so what
    # is asserted of the clock beyond that keeps a margin of half a turn and more.
    def attempt(password, source="127.0.0.1"):
        peer = host.connect("pop", timeout=30, source=source)
        assert peer.read().startswith(b"+")
        start = time.monotonic()
        reply = peer.ask(f"HELO ann {password} \n".encode())
        wait = time.monotonic() - start
        peer.close()
        assert reply.startswith(b"#" if password == "secret" else b"-"), reply
        return wait

    first, second = attempt("guess"), attempt("guess")
    # Another address is not slowed by this one's failures (its next turn is 1 s away).
    for _ in range(2):
        assert attempt("guess", source="127.0.0.2") < 0.5
    third = attempt("secret")
    assert first >= 0.24 and second >= 0.49 and third >= 0.99
    assert first < 1.0  # growing, not one long wait for every login
    assert attempt("guess") < 1.0  # a good login starts the address afresh (else 2 s)


def test_a_client_that_takes_nothing_it_asked_for_is_cut_off(start_host, tmp_path):
    host = start_host("--idle-timeout", "0.5")
    add(host.maildir(), b"Subject: big\n\n" + b"z" * (40 << 20) + b"\n", 1_700_000_000)
    peer = host.connect("pop", timeout=10)
    peer.login()
    peer.ask(b"READ 1 \n")
    peer.send(b"RETR \nACKS \n")
    [record] = host.records(1, timeout=10)
    assert {"connection": "idle"} in record["events"]
    peer.close()


def test_a_message_past_the_size_limit_is_refused_not_cut(start_host):
    host = start_host()
    peer = at_data(host, 20)
    line = b"y" * 65535 + b"\n"
    for _ in range(51 * 16):  # 51 MiB of short lines
        peer.send(line)
    assert peer.ask(b".\n").startswith(b"552 ")
    peer.close()
    assert not os.path.exists(os.path.join(host.maildir("bob"), "new")) or \
        not os.listdir(os.path.join(host.maildir("bob"), "new"))
