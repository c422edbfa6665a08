"""The local mail host on its own: SMTP in both dialects, POP2 byte counts, vesk listings,
logins, the log and the misbehaving modes."""
import json
import mailbox
import os
import signal
import socket
import subprocess
import time

import pytest

from conftest import MAILHOST, PYTHON, smtp
from test_hostile_clients import add


def stored(host, user="ann"):
    box = mailbox.Maildir(host.maildir(user), factory=None, create=False)
    return [box.get_bytes(key) for key in sorted(box.keys())]


# The client's dialect (LF alone, trailing blanks, "\n.\n") and the standard one (CR LF).
DIALECTS = {
    "lf": [b"HELO vm\n", b"MAIL FROM:<ann>\n", b"RCPT TO:<bob>\n", b"DATA\n",
           b"Subject: Lunch\nHello Bob,\n..hidden dot\n..\nLast line\n\n.\n", b"QUIT \n"],
    "crlf": [b"HELO vm\r\n", b"MAIL FROM:<ann>\r\n", b"RCPT TO:<bob@localhost>\r\n",
             b"DATA\r\n", b"Subject: Lunch\r\n\r\nHello Bob,\r\n..hidden dot\r\n..\r\n"
             b"Last line\r\n\r\n.\r\n", b"QUIT\r\n"],
}


@pytest.mark.parametrize("dialect", sorted(DIALECTS))
def test_smtp_transaction_is_delivered_and_logged(start_host, dialect):
    host = start_host()
    lines = DIALECTS[dialect]
    replies = smtp(host, lines)
    assert [r[:3] for r in replies] == [b"220", b"250", b"250", b"250", b"354", b"250", b"221"]
    # Dots undone; the client's text runs straight on after its Subject line, so the host
    # closes the header block with a blank line.
    [message] = stored(host, "bob")
    headers, _, body = message.partition(b"\n\n")
    assert b"\r" not in message
    assert headers.startswith(b"Return-Path: <ann>\nReceived: from vm ")
    assert b"\nSubject: Lunch" in headers and b"\nFrom: ann\n" in headers
    assert body == b"Hello Bob,\n.hidden dot\n.\nLast line\n\n"
    [record] = host.records(1)
    assert record["service"] == "smtp"
    assert record["received"].encode("latin-1") == b"".join(lines)
    assert record["sent"].startswith("220 ")


@pytest.mark.parametrize("split", [1, 2, 3, 4, 5, 9])
def test_the_end_of_the_text_is_found_wherever_the_data_is_cut(start_host, split):
    # The text is read in bulk: its end (and a dot at a line's start) may come in two reads.
    host = start_host()
    peer = host.connect("smtp")
    peer.read()
    for line in (b"HELO vm\r\n", b"MAIL FROM:<ann>\r\n", b"RCPT TO:<bob>\r\n",
                 b"DATA\r\n"):
        peer.ask(line)
    text = b"Subject: cut\r\n\r\n..x\r\n..\r\nend\r\n.\r\n"
    peer.send(text[:-split])
    time.sleep(0.1)
    assert peer.ask(text[-split:]).startswith(b"250 ")
    peer.close()
    [message] = stored(host, "bob")
    assert message.endswith(b"\nSubject: cut\n\n.x\n.\nend\n")


def test_smtp_refusals(start_host):
    host = start_host()
    replies = smtp(host, [b"MAIL FROM:<ann>\n", b"HELO vm\n", b"RCPT TO:<bob>\n",
                          b"MAIL FROM:<ann>\n", b"RCPT TO:<nobody>\n", b"RCPT TO:<bob@far.example>\n",
                          b"DATA\n", b"RCPT TO:<<ann>>\n", b"DATA\n", b".\n",
                          b"WHAT\n", b"QUIT\n"])
    assert [r[:3] for r in replies] == [b"220", b"503", b"250", b"503", b"250", b"550", b"550",
                                        b"554", b"250", b"354", b"250", b"500", b"221"]
    assert len(stored(host, "ann")) == 1
    assert not os.path.exists(os.path.join(host.maildir("bob"), "new"))


def test_delivery_to_several_recipients_keeps_the_whole_text(start_host):
    # Some 600 KB: the file is written in several pieces.
    host = start_host()
    body = b"".join(b"line %d\n" % i for i in range(60_000))
    text = b"Subject: Both\n" + body + b"\n.\n"
    peer = host.connect("smtp")
    peer.read()
    for line in [b"HELO vm\n", b"MAIL FROM:<ann>\n", b"RCPT TO:<ann>\n", b"RCPT TO:<bob>\n",
                 b"DATA\n"]:
        peer.ask(line)
    assert peer.ask(text)[:3] == b"250"
    peer.close()
    for user in ("ann", "bob"):
        [message] = stored(host, user)
        assert message.endswith(b"Subject: Both\n\n" + body + b"\n")
        assert b"\nTo: ann, bob\n" in message


@pytest.mark.parametrize("crlf", [False, True])
def test_pop2_read_retr_acks_ackd_byte_counts(start_host, crlf):
    host = start_host(*(["--crlf"] if crlf else []), seed=True)
    eol = b"\r\n" if crlf else b"\n"
    files = sorted((os.path.getmtime(p), p) for sub in ("new", "cur")
                   for p in [os.path.join(host.maildir(), sub, n)
                             for n in os.listdir(os.path.join(host.maildir(), sub))])
    peer = host.connect("pop")
    assert peer.read() == b"+ POP2 " + socket.gethostname().encode() + b" server ready" + eol
    assert peer.ask(b"HELO ann secret \n").startswith(b"#5 ")
    for number in (1, 4):
        with open(files[number - 1][1], "rb") as f:
            expected = f.read()
        if crlf:
            expected = expected.replace(b"\n", b"\r\n")
        reply = peer.ask(b"READ %d \n" % number)
        assert reply == b"=%d characters in message %d" % (len(expected), number) + eol
        peer.send(b"RETR \n")
        assert peer.exactly(len(expected)) == expected
        assert peer.ask(b"ACKS \n").startswith(b"=%d " % 0 if number == 5 else b"=")
    assert peer.ask(b"READ 9 \n").startswith(b"=0 ")
    assert peer.ask(b"RETR \n").startswith(b"-")
    # ACKD deletes the message it follows; the numbering of this session stays.
    size = int(peer.ask(b"READ 2 \n")[1:].split()[0])
    peer.send(b"RETR \n")
    peer.exactly(size)
    assert peer.ask(b"ACKD \n").startswith(b"=")
    assert peer.ask(b"READ 2 \n").startswith(b"=0 ")
    assert peer.ask(b"QUIT \n").startswith(b"+")
    peer.close()
    peer = host.connect("pop")
    assert peer.login().startswith(b"#4 ")
    peer.close()


@pytest.mark.parametrize("size", ["seeded", "20 MB"])
def test_delete_that_reads_only_the_start_of_a_long_message(start_host, size):
    # The client's delete takes one read of the text and then sends ACKD. Past a few MiB
    # unsent, the ACKD's reply and the goodbye wait behind the text and are never sent:
    # each read still finds the text's bytes already there.
    host = start_host(seed=True)
    number = 2
    if size == "20 MB":
        add(host.maildir(), b"Subject: big\n\n" + b"a long line of text\n" * 1_000_000,
            time.time())
        number = 6
    peer = host.connect("pop")
    peer.login()
    peer.ask(b"READ %d \n" % number)
    assert len(peer.ask(b"RETR \n")) <= 1024
    peer.ask(b"ACKD \n")
    assert peer.ask(b"QUIT \n")
    peer.close()
    peer = host.connect("pop")
    assert peer.login().startswith(b"#4 " if size == "seeded" else b"#5 ")
    peer.close()


def test_a_delete_sent_at_once_behind_one_read_of_the_text_is_heard(start_host):
    # As the client deletes: one read of the text, ACKD and QUIT sent without waiting for
    # a reply, and the connection closed with the text unread, which resets it. The host
    # must have read the ACKD before its next write meets the reset. A few rounds, for the
    # moment the reset comes varies.
    host = start_host()
    rounds = 6
    for i in range(rounds):
        add(host.maildir(), b"Subject: big\n\n" + b"a long line of text\n" * 1_000_000,
            time.time() + i)
    for i in range(rounds):
        peer = host.connect("pop")
        peer.login()
        peer.ask(b"READ 1 \n")
        peer.send(b"RETR \n")
        peer.read()
        peer.send(b"ACKD \nQUIT \n")
        peer.close()
        record = host.records(i + 1)[i]
        assert {"deleted": 1} in record["events"], record["events"]
    assert not any(os.listdir(os.path.join(host.maildir(), sub)) for sub in ("new", "cur"))


def test_vesk_head_ack_mdfy(start_host):
    host = start_host(seed=True)
    peer = host.connect("vesk")
    assert peer.login() == b"#5 messages in your mailbox\n"
    lines = [peer.ask(b"HEAD \n")]
    while not lines[-1].startswith(b"."):
        lines.append(peer.ask(b"ACK \n"))
    summaries = lines[:-1]
    assert lines[-1] == b".\n"
    assert len(summaries) == 5
    assert all(len(line) == 76 for line in summaries)
    # Highest number first; fields under the receive screen's FROM, DATE, SUBJECT, STATUS.
    first, last = summaries[0], summaries[-1]
    assert first[:10] == b"5         " and last[:10] == b"1         "
    assert first[10:15] == b"     "
    assert first[15:30] == b"Lena Kaur      "
    assert first[30:31] == b" " and first[31:44] == b"Dec 18 08:05 "
    assert first[44:45] == b" " and first[45:67] == b"Re: meeting notes".ljust(22)
    assert first[67:68] == b" " and first[68:76] == b" " * 8
    assert last[68:76] == b"OPENED  "
    assert summaries[3][45:67] == b"Nightly build report, 300"[:22]
    # No answer to the acknowledgements after the '.'.
    peer.send(b"ACK \n")
    peer.send(b"ACK \n")
    peer.sock.settimeout(0.3)
    with pytest.raises(socket.timeout):
        peer.read()
    peer.sock.settimeout(10)
    # MDFY counts listing positions from 1: position 2 is message 4.
    assert peer.ask(b"MDFY 2 \n").startswith(b"+")
    assert peer.ask(b"MDFY 9 \n").startswith(b"-")
    peer.ask(b"QUIT \n")
    peer.close()
    peer = host.connect("vesk")
    peer.login()
    relisted = [peer.ask(b"HEAD \n")] + [peer.ask(b"ACK \n") for _ in range(4)]
    assert [line[68:76] for line in relisted] == [b" " * 8, b"OPENED  ", b" " * 8, b" " * 8,
                                                 b"OPENED  "]
    peer.close()


def test_acknowledgements_sent_ahead_get_the_same_listing(start_host):
    """A client that sends its ACKs without waiting gets the bytes of one line per ACK, in
    order, and none for the ACKs after the '.'; the log has every ACK."""
    host = start_host(seed=True)
    peer = host.connect("vesk")
    peer.login()
    one_by_one = [peer.ask(b"HEAD \n")]
    while not one_by_one[-1].startswith(b"."):
        one_by_one.append(peer.ask(b"ACK \n"))
    peer.close()
    peer = host.connect("vesk")
    peer.login()
    # Three lines' worth first, then the rest with two more than the listing has, and a
    # command after them that must still be answered in its turn.
    peer.send(b"HEAD \nACK \nack\nACK  extra words\n")
    ahead = peer.exactly(4 * 76)
    peer.send(b"ACK \n" * 4 + b"MDFY 9 \n")
    ahead += peer.exactly(76 + 2 + len(b"- No such message\n"))
    assert ahead == b"".join(one_by_one) + b"- No such message\n"
    peer.ask(b"QUIT \n")
    peer.close()
    received = host.records(2)[1]["received"]
    assert received.endswith("HEAD \nACK \nack\nACK  extra words\n" + "ACK \n" * 4 +
                             "MDFY 9 \nQUIT \n")


def test_empty_mailbox_lists_only_the_dot(start_host):
    host = start_host()
    peer = host.connect("vesk")
    assert peer.login().startswith(b"#0 ")
    assert peer.ask(b"HEAD \n") == b".\n"
    peer.close()


def test_summary_of_awkward_headers_stays_76_bytes(start_host, tmp_path):
    host = start_host()
    box = mailbox.Maildir(host.maildir(), factory=None, create=True)
    box.add(b"From: =?utf-8?q?J=C3=BCrgen_M=C3=BCller?= <j@x>\nSubject: tab\there\x07and a very "
            b"long subject that goes on\nDate: not a date\n\nbody\n")
    box.add(b"no headers at all\n")
    peer = host.connect("vesk")
    peer.login()
    lines = [peer.ask(b"HEAD \n"), peer.ask(b"ACK \n")]
    assert all(len(line) == 76 for line in lines)
    assert lines[1][15:30] == "Jürgen Müller  ".encode("cp437")
    assert lines[1][45:67] == b"tab here and a very lo"
    peer.close()


def test_listing_survives_raw_8bit_headers_and_dates_out_of_range(start_host):
    # Each message alone in the mailbox: its summary's sender and subject fields.
    cases = [
        ("From: Jürgen Müller <j@x>\nSubject: Grüße\n\n".encode("utf-8"),
         "Jürgen Müller", "Grüße"),
        ("From: Jürgen <j@x>\nSubject: Grüße =?utf-8?q?=C3=A9t=C3=A9?=\n\n".encode("latin-1"),
         "Jürgen", "Grüße été"),
        (b"From: Year Nine <n@x>\nSubject: far\nDate: Fri, 31 Dec 9999 23:59:00 -1200\n\n",
         "Year Nine", "far"),
        (b"From: Year One <o@x>\nSubject: early\nDate: Mon, 01 Jan 0001 00:00:00 +1400\n\n",
         "Year One", "early"),
    ]
    host = start_host()
    box = mailbox.Maildir(host.maildir(), factory=None, create=True)
    for data, sender, subject in cases:
        box.clear()
        box.add(data)
        peer = host.connect("vesk")
        peer.login()
        line = peer.ask(b"HEAD \n")
        assert len(line) == 76, data
        assert line[15:30] == sender.ljust(15).encode("cp437"), data
        assert line[45:67] == subject.ljust(22).encode("cp437"), data
        assert peer.ask(b"ACK \n") == b".\n"
        peer.close()


def test_numbers_in_other_scripts_are_no_message_numbers(start_host):
    host = start_host(seed=True)
    for service, command, answer in [("pop", "READ \u00b2 \n", b"=0 "),
                                     ("vesk", "MDFY \u00b9 \n", b"- ")]:
        peer = host.connect(service)
        peer.login()
        assert peer.ask(command.encode("latin-1")).startswith(answer)
        assert peer.ask(b"QUIT \n").startswith(b"+")
        peer.close()


def test_logins_and_the_log_keep_no_password(start_host):
    # A refused login ends its connection; the client logs in on a new one each time.
    host = start_host()
    refused = b"- Wrong user name or password\n"
    attempts = [("ann", "wrong", refused), ("nobody", "secret", refused),
                ("ann", "secret", b"#0 messages in your mailbox\n")]
    for service in ("pop", "vesk"):
        for user, password, reply in attempts:
            peer = host.connect(service)
            assert peer.login(user, password) == reply
            if reply == refused:
                assert peer.read() == b""
            else:
                assert peer.ask(b"QUIT \n").startswith(b"+")
            peer.close()
    records = host.records(6)
    assert [r["received"] for r in records] == [
        "HELO ann <redacted> \n", "HELO nobody <redacted> \n",
        "HELO ann <redacted> \nQUIT \n"] * 2
    assert [[e["login"] for e in r["events"]] for r in records] == [
        ["refused"], ["refused"], ["accepted"]] * 2
    with open(host.log) as f:
        text = f.read()
    assert "secret" not in text and "wrong" not in text


def test_password_with_a_blank_is_not_logged(start_host):
    host = start_host()
    peer = host.connect("pop")
    assert peer.login("ann", "open sesame").startswith(b"-")
    assert peer.read() == b""
    peer.close()
    [record] = host.records(1)
    assert record["received"] == "HELO ann <redacted> \n"


def test_misbehaving_modes(start_host, tmp_path):
    cases = {
        "bad-greeting": lambda p: p.read().startswith(b"* "),
        "close": lambda p: p.read() == b"",
        "stall": lambda p: timed_out(p),
        "stall-login": lambda p: p.read().startswith(b"+") and timed_out(p, b"HELO ann secret \n"),
        "no-count": lambda p: p.login() == b"# messages waiting\n",
        "overlong": lambda p: len(p.read(4096)) > 1024,
    }
    for mode, check in cases.items():
        host = start_host("--misbehave", mode)
        peer = host.connect("pop")
        assert check(peer), mode
        peer.close()
        host.stop()

    host = start_host("--misbehave", "refuse")
    with pytest.raises(ConnectionRefusedError):
        host.connect("vesk")
    host.stop()

    subprocess.run([PYTHON, MAILHOST, "seed", host.maildir()], check=True,
                   stdout=subprocess.DEVNULL)
    host = start_host("--misbehave", "close-mid-message")
    peer = host.connect("pop")
    peer.login()
    size = int(peer.ask(b"READ 2 \n")[1:].split()[0])
    peer.send(b"RETR \n")
    assert 0 < len(peer.exactly(size)) < size
    peer.close()


def timed_out(peer, line=None):
    if line:
        peer.send(line)
    peer.sock.settimeout(0.3)
    try:
        peer.read()
    except socket.timeout:
        return True
    return False


def test_seeded_messages(tmp_path):
    folder = tmp_path / "Maildir"
    subprocess.run([PYTHON, MAILHOST, "seed", str(folder)], check=True, stdout=subprocess.DEVNULL)
    box = mailbox.Maildir(str(folder), factory=None, create=False)
    texts = [box.get_bytes(k) for k in box.keys()]
    assert len(texts) == 5
    assert any(b"\nbegin 644 sample.bin\n" in t and t.endswith(b"`\nend\n") for t in texts)
    assert any(b"~97" in t and b"~98" in t and b"~83" in t for t in texts)
    assert any(t.startswith(b"Return-Path: <") and b"\nFrom: " in t for t in texts)
    assert any(t.count(b"\n") > 300 for t in texts)
    assert len(os.listdir(folder / "cur")) == 1


IMAP_LINE = "bob:pw:imaps://imap.example.org/bob@example.org\n"


@pytest.mark.parametrize("users, credentials, mode, error", [
    ("ann secret\n", None, 0o600, "users:1: expected name:password"),
    # A colon in the store: an IMAP account's URL, or a line that cannot be read one way.
    ("ann:pa:ss:Maildir\n", None, 0o600, "users:1: expected imaps://host[:port]/login"),
    ("ann:pw:Maildir\nbob:pw:imaps://imap.example.org:99999/bob\n", None, 0o600, "users:2:"),
    (IMAP_LINE, None, 0o600, "needs --imap-credentials"),
    (IMAP_LINE, "ann:x\n", 0o600, "users:1: no IMAP password for bob"),
    (IMAP_LINE, "bob:x\n", 0o644, "readable by others, make it mode 0600"),
    (IMAP_LINE, "bob:x\n", 0o600, "give --state-dir"),
])
def test_bad_users_file_is_refused(tmp_path, users, credentials, mode, error):
    (tmp_path / "users").write_text(users)
    command = [PYTHON, MAILHOST, "serve", "--users", str(tmp_path / "users"),
               "--services", str(tmp_path / "services")]
    if credentials is not None:
        (tmp_path / "credentials").write_text(credentials)
        os.chmod(tmp_path / "credentials", mode)
        command += ["--imap-credentials", str(tmp_path / "credentials")]
    run = subprocess.run(command, capture_output=True, text=True, timeout=10)
    assert run.returncode == 1
    assert error in run.stderr
    assert not (tmp_path / "services").exists()


# The client shows the first 29 characters of a reply that is no '#' count in place of a
# login's answer, and shows a line end within them as a glyph: each reply that may come
# there says its meaning in exactly 29 characters.
REFUSALS = [
    ("pop", b"HELO ann wrong \n", b"- Wrong user name or password"),
    ("vesk", b"USER ann \n", b"- Log in first: HELO user pwd"),
    ("pop", b"HELO " + b"x" * 5000 + b" \n", b"- Line too long: 4096 at most"),
]


@pytest.mark.parametrize("service, line, answer", REFUSALS)
def test_login_refusals_say_their_meaning_in_29_characters(start_host, service, line, answer):
    host = start_host()
    peer = host.connect(service)
    assert peer.read().startswith(b"+")
    assert peer.ask(line) == answer + b"\n" and len(answer) == 29
    peer.close()


def stderr_until(host, end):
    """The lines the host writes on its standard error up to one that starts with `end`."""
    lines = []
    while not lines or not lines[-1].startswith(end):
        line = host.process.stderr.readline().decode()
        assert line, lines
        lines.append(line)
    return lines


def test_users_file_warnings_at_start_and_a_new_reading_on_sighup(start_host, tmp_path):
    users = tmp_path / "users"
    users.write_text("ann:secret:Maildir\nbob:hunter2go:bob\nmaximilian1:pw\n"
                     "dan:open sesame\n")
    host = start_host()
    lines = stderr_until(host, "mailhost: smtp")
    # Passwords in the clear are named on the standard error, never in the log.
    [plain] = [line for line in lines if "kept in the clear" in line]
    assert "of ann, bob, maximilian1, dan are kept" in plain
    warned = [line for line in lines if line.startswith("mailhost: warning") and line != plain]
    assert len(warned) == 3
    assert "users:2: the password of bob is longer than the 8 characters" in warned[0]
    assert "users:3: the user name maximilian1 is longer than the 10 characters" in warned[1]
    assert "users:4: the password of dan holds a blank" in warned[2]
    assert [r["warning"] for r in host.records(3)] == [w.split("warning: ")[1].rstrip()
                                                         for w in warned]

    # A broken file leaves the users as they were; the corrected one is taken without a
    # restart.
    users.write_text("ann secret\n")
    host.process.send_signal(signal.SIGHUP)
    assert "the old one stays" in stderr_until(host, "mailhost: warning: users file")[-1]
    users.write_text("ann:secret:Maildir\nbob:hunter2:bob\n")
    for password, reply in [("hunter2", b"-"), ("hunter2go", b"#")]:
        peer = host.connect("pop")
        assert peer.login("bob", password)[:1] == reply
        peer.close()
    host.process.send_signal(signal.SIGHUP)
    assert stderr_until(host, "mailhost: 2 users read again")
    for password, reply in [("hunter2", b"#"), ("hunter2go", b"-")]:
        peer = host.connect("pop")
        assert peer.login("bob", password)[:1] == reply
        peer.close()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


@pytest.mark.parametrize("port_given", [False, True])
def test_without_smtp_the_services_file_names_the_other_server(start_host, port_given):
    # Without a port, the other server is taken to listen where SMTP does by default.
    given = free_port() if port_given else None
    options = ["--no-smtp"] + (["--smtp-port", str(given)] if given else [])
    host = start_host(*options, seed=True)
    assert host.ports["smtp"] == (given or 25)
    if given:
        with pytest.raises(ConnectionRefusedError):
            host.connect("smtp")
    for service in ("pop", "vesk"):
        peer = host.connect(service)
        assert peer.login().startswith(b"#5 ")
        peer.close()


def test_a_log_past_its_limit_is_moved_aside_between_records(start_host):
    limit = 2000
    host = start_host("--log-limit", str(limit), seed=True)
    sizes = []
    for n in range(20):
        before = [len(r) for r in logged(host)]
        peer = host.connect("pop")
        peer.login()
        peer.ask(b"READ %d \n" % (n % 5 + 1))
        peer.close()
        # The connection's record is written before the next one is opened, and the log
        # moved aside if it passed the limit (a moment after the record is seen).
        deadline = time.time() + 60
        while ([len(r) for r in logged(host)] == before or size(host.log) >= limit) and \
                time.time() < deadline:
            time.sleep(0.02)
        sizes.append(size(host.log))
    current, older = logged(host)
    # Moved aside twice, each time once the record that passed the limit was whole.
    assert sizes.count(0) == 2
    assert 0 < os.path.getsize(host.log) < limit
    assert limit <= os.path.getsize(host.log + ".1") < limit + max(sizes) / sizes.index(0)
    assert len(older) == sizes.index(0) + 1 and len(current) == 20 - 2 * len(older)
    assert all(r["service"] == "pop" for r in older + current)


def size(path):
    try:
        return os.path.getsize(path)
    except FileNotFoundError:
        return 0


def logged(host):
    """The records in the log and in the one moved aside before it."""
    found = []
    for path in (host.log, host.log + ".1"):
        # One read: a record still being written is cut off at the end. The log may be
        # moved aside under the test's eyes.
        try:
            with open(path, encoding="utf-8") as f:
                lines = [json.loads(line) for line in f.read().split("\n")[:-1]]
        except FileNotFoundError:
            lines = []
        found.append(lines)
    return found
