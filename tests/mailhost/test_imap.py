"""korvel's dialogue through the mail host onto an IMAP account of a real Dovecot: listing,
viewing, marking opened, deleting, numbers that stay put, and a server that fails."""
import os
import time

import pytest

from conftest import MailHost, SUPPORT  # noqa: F401 (SUPPORT puts tests/support on the path)
from connection_cutter import ConnectionCutter
from dovecot_server import Dovecot, available
from test_hostile_clients import listing

pytestmark = pytest.mark.skipif(not available(), reason="needs Debian's dovecot-imapd")

IMAP_PASSWORD = "imap-password-20char"  # far longer than korvel's eight


def message(subject, body="Hello.\n"):
    return (f"From: Mira Olsen <mira@example.org>\r\nSubject: {subject}\r\n"
            f"Date: Mon, 14 Dec 2026 09:12:00 +0000\r\n\r\n{body}").replace("\n", "\r\n") \
        .replace("\r\r\n", "\r\n").encode()


@pytest.fixture
def dovecot():
    servers = []

    def start(ssl_on=True):
        server = Dovecot({"ann": IMAP_PASSWORD}, ssl_on)
        servers.append(server)
        return server

    yield start
    for server in servers:
        server.remove()


def imap_host(folder, dovecot, *options, scheme="imaps", password=IMAP_PASSWORD, state=None,
              url=None):
    """A mail host whose user ann is the Dovecot account (reached at `url`, when it is not
    Dovecot's own), with its own folder."""
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "users"), "w") as f:
        f.write(f"ann:secret:{url or dovecot.url('ann', scheme)}\n")
    credentials = os.path.join(folder, "imap-credentials")
    with open(os.open(credentials, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w") as f:
        f.write(f"ann:{password}\n")
    return MailHost(folder, "--imap-credentials", credentials, "--ca-file", dovecot.cert,
                    "--state-dir", state or os.path.join(folder, "state"), "--imap-timeout",
                    "3", *options)


@pytest.fixture
def hosts():
    started = []
    yield started
    for host in started:
        host.stop()


def login(host, service):
    peer = host.connect(service)
    reply = peer.login()
    return peer, int(reply[1:].split()[0]) if reply.startswith(b"#") else reply


def fetch(pop, n):
    reply = pop.ask(b"READ %d \n" % n)
    if not reply.startswith(b"="):
        return reply
    pop.send(b"RETR \n")
    return pop.exactly(int(reply[1:].split()[0]))


def subjects(server):
    return [text.split(b"Subject: ")[1].split(b"\r\n")[0].decode()
            for _, _, text in server.messages("ann")]


def test_list_view_mark_and_delete_an_imap_account(dovecot, hosts, tmp_path):
    server = dovecot()
    start = time.time() - 3600
    for i, subject in enumerate(["Lunch on Friday", "Build report", "Notice"]):
        server.deliver("ann", message(subject), start + 60 * i)
    host = imap_host(str(tmp_path / "host"), server)
    hosts.append(host)
    vesk, count = login(host, "vesk")
    lines = listing(vesk)
    assert count == 3 and [line[45:61].rstrip() for line in lines] == [
        b"Notice", b"Build report", b"Lunch on Friday"]
    assert lines[0][:15] == b"3" + b" " * 14 and lines[0][15:26] == b"Mira Olsen "
    assert all(len(line) == 76 and line[68:] == b" " * 8 for line in lines)
    vesk.close()
    # READ counts the message as RETR sends it, with LF line ends, not the server's size.
    pop, _ = login(host, "pop")
    text = fetch(pop, 2)
    assert text == message("Build report").replace(b"\r\n", b"\n")
    assert pop.ask(b"ACKS \n").startswith(b"=")
    pop.close()
    vesk, _ = login(host, "vesk")
    assert vesk.ask(b"MDFY 2 \n") == b"+ Message 2 marked opened\n"
    vesk.close()
    assert [flags for _, flags, _ in server.messages("ann")][1] == ["\\Seen"]
    vesk, _ = login(host, "vesk")
    assert listing(vesk)[1][68:] == b"OPENED  "
    vesk.close()
    pop, _ = login(host, "pop")
    fetch(pop, 3)
    assert pop.ask(b"ACKD \n").startswith(b"=")
    pop.close()
    assert subjects(server) == ["Lunch on Friday", "Build report"]


@pytest.mark.parametrize("crlf", [False, True], ids=["LF", "CR LF"])
def test_a_long_imap_message_comes_whole_in_the_line_ends_of_the_host(dovecot, hosts, tmp_path,
                                                                      crlf):
    # The host reads a long message from the server in pieces of 256 KiB and puts each in
    # its line ends as it comes; here a CR LF falls across the end of the first piece.
    server = dovecot()
    head = message("Long", "")
    text = (head + b"y" * ((256 << 10) - 1 - len(head)) + b"\r\n" +
            b"".join(b"line %06d of the text\r\n" % i for i in range(30_000)))
    assert text[(256 << 10) - 1:(256 << 10) + 1] == b"\r\n"
    server.deliver("ann", text)
    host = imap_host(str(tmp_path / "host"), server, *(["--crlf"] if crlf else []))
    hosts.append(host)
    pop, _ = login(host, "pop")
    assert fetch(pop, 1) == (text if crlf else text.replace(b"\r\n", b"\n"))
    pop.close()


def test_a_listing_again_has_the_flags_the_server_has_now(dovecot, hosts, tmp_path):
    """The host keeps the lines it made; a later listing shows what another client changed
    (a message opened, one deleted) and the same bytes for the rest."""
    server = dovecot()
    for i, subject in enumerate(["One", "Two", "Three"]):
        server.deliver("ann", message(subject), time.time() - 600 + i)
    host = imap_host(str(tmp_path / "host"), server)
    hosts.append(host)
    vesk, _ = login(host, "vesk")
    first = listing(vesk)
    vesk.close()
    other = server.client("ann")
    other.select("INBOX")
    other.store("3", "+FLAGS", "(\\Seen)")
    other.store("1", "+FLAGS", "(\\Deleted)")
    other.expunge()
    other.logout()
    vesk, _ = login(host, "vesk")
    again = listing(vesk)
    vesk.close()
    assert [line[45:50] for line in first] == [b"Three", b"Two  ", b"One  "]
    assert again == [b"2" + first[0][1:68] + b"OPENED  ", b"1" + first[1][1:]]


def test_a_command_or_a_head_again_in_the_middle_of_a_listing(dovecot, hosts, tmp_path):
    """The host asks for the listing's next batches before the client has taken the lines
    before them (of 4,000 messages, the tenth batch is asked for while the client is still
    at the third): a MDFY, or a HEAD again, in the middle of it gets its own answer, and the
    listing goes on, or starts again, whole."""
    server = dovecot()
    server.deliver_many("ann", [message(f"Message {i}") for i in range(4000)])
    host = imap_host(str(tmp_path / "host"), server)
    hosts.append(host)
    vesk, _ = login(host, "vesk")
    whole = listing(vesk)
    vesk.close()
    assert len(whole) == 4000 and len(set(whole)) == 4000
    vesk, _ = login(host, "vesk")
    lines = [vesk.ask(b"HEAD \n")] + [vesk.ask(b"ACK \n") for _ in range(20)]
    assert vesk.ask(b"MDFY 4000 \n") == b"+ Message 1 marked opened\n"
    lines.append(vesk.ask(b"ACK \n"))
    while not lines[-1].startswith(b"."):
        lines.append(vesk.ask(b"ACK \n"))
    # (the oldest message's line shows the mark if its batch came after the MDFY)
    assert [line[:68] for line in lines[:-1]] == [line[:68] for line in whole]
    assert lines[:-2] == whole[:-1]
    lines = [vesk.ask(b"HEAD \n")] + [vesk.ask(b"ACK \n") for _ in range(100)]
    again = listing(vesk)
    vesk.close()
    assert again == whole[:-1] + [whole[-1][:68] + b"OPENED  "]
    assert [flags for _, flags, _ in server.messages("ann")][0] == ["\\Seen"]


def test_numbers_stay_put_over_imap_for_two_hosts_sharing_the_state(dovecot, hosts, tmp_path):
    server = dovecot()
    start = time.time() - 3600
    for i, subject in enumerate(["one", "two", "three"]):
        server.deliver("ann", message(subject), start + 60 * i)
    state = str(tmp_path / "state")
    os.makedirs(state)
    first = imap_host(str(tmp_path / "first"), server, state=state)
    second = imap_host(str(tmp_path / "second"), server, state=state)
    hosts += [first, second]
    vesk, _ = login(first, "vesk")
    listing(vesk)
    # Between two connections another client deletes "two" and a message arrives; the
    # other host deletes number 3, which is still "three".
    other = server.client("ann")
    uid = [u for u, _, t in server.messages("ann") if b"Subject: two" in t][0]
    other.uid("STORE", str(uid), "+FLAGS", "(\\Deleted)")
    other.expunge()
    other.logout()
    server.deliver("ann", message("four"))
    pop, count = login(second, "pop")
    assert count == 3
    assert fetch(pop, 2) == b"- Message 2 is gone\n"
    assert b"Subject: three" in fetch(pop, 3)
    assert pop.ask(b"ACKD \n").startswith(b"=")
    assert b"Subject: four" in fetch(pop, 4)
    pop.close()
    assert subjects(server) == ["one", "four"]
    # A message delivered while a session is open is not in its numbering, and the first
    # host, numbering against the shared listing, finds "four" where the second did.
    pop, _ = login(first, "pop")
    server.deliver("ann", message("five"))
    assert b"Subject: four" in fetch(pop, 3)
    assert pop.ask(b"READ 5 \n").startswith(b"=0 ")
    pop.close()


@pytest.mark.parametrize("case", ["wrong IMAP password", "imap:// without STARTTLS"])
def test_an_account_the_host_cannot_reach_safely_is_refused(dovecot, hosts, tmp_path, case):
    if case == "wrong IMAP password":
        server = dovecot()
        host = imap_host(str(tmp_path / "host"), server, password="not-the-password")
    else:
        server = dovecot(ssl_on=False)
        host = imap_host(str(tmp_path / "host"), server, scheme="imap")
    hosts.append(host)
    peer, reply = login(host, "pop")
    assert reply == b"- Mailbox store failed, retry\n"
    peer.close()
    [record] = host.records(1)
    assert any("store failed" in e for e in record["events"])
    assert IMAP_PASSWORD not in open(host.log).read()


def test_dovecot_stopped_mid_listing_and_mid_fetch(dovecot, hosts, tmp_path):
    server = dovecot()
    server.deliver_many("ann", [message(f"Message {i}") for i in range(2000)])
    host = imap_host(str(tmp_path / "host"), server)
    hosts.append(host)
    # The listing comes in batches of 1, 8, 64, 512...: stopped after the first lines, the
    # list is cut without its closing '.'.
    vesk, _ = login(host, "vesk")
    pop, _ = login(host, "pop")
    lines = [vesk.ask(b"HEAD \n")]
    lines.append(vesk.ask(b"ACK \n"))
    server.stop()
    rest = b""
    while True:
        vesk.send(b"ACK \n")
        chunk = vesk.read()
        if not chunk:
            break
        rest += chunk
    assert b"\n.\n" not in b"".join(lines) + rest and not rest.startswith(b".")
    vesk.close()
    assert pop.ask(b"READ 3 \n") == b"- Mailbox store failed, retry\n"
    assert pop.read() == b""
    pop.close()
    records = host.records(2)
    assert all(any("store failed" in e for e in r["events"]) for r in records)


def test_a_store_failure_behind_waiting_texts_is_answered_after_them(dovecot, hosts, tmp_path):
    # Two RETRs of a 10 MB message put far more than the connection's room unsent, and the
    # second waits whole in the outbox; the READ after them finds Dovecot gone. The failure
    # reply comes after both texts, where READ's answer belongs, never inside a text.
    server = dovecot()
    big = message("Large", "".join(f"line {i:07d} of a large message\n" for i in range(300_000)))
    server.deliver("ann", big, time.time() - 60)
    server.deliver("ann", message("Small"))
    host = imap_host(str(tmp_path / "host"), server)
    hosts.append(host)
    pop, _ = login(host, "pop")
    text = big.replace(b"\r\n", b"\n")
    assert pop.ask(b"READ 1 \n") == b"=%d characters in message 1\n" % len(text)
    server.stop()
    pop.send(b"RETR \nRETR \nREAD 2 \n")
    answer = text + text + b"- Mailbox store failed, retry\n"
    assert pop.exactly(len(answer) + 1) == answer
    pop.close()
    [record] = host.records(1)
    assert any("store failed" in e for e in record["events"])
    assert not any("unsent dropped" in e for e in record["events"])


@pytest.mark.parametrize("failure", ["Dovecot stopped", "connection stalled"])
def test_dovecot_failing_inside_the_fetch_of_a_large_message(dovecot, hosts, tmp_path, failure):
    # The fetch of an 8 MB message is cut (Dovecot stopped) or stalled once Dovecot has sent
    # its first MiB: the login's own traffic is far less, so the failure lands inside the
    # message's literal. The client gets the failure reply and the end of the connection,
    # never a part of the message, and within the IMAP time-out (3 s; the peer's is 10 s).
    server = dovecot()
    big = message("Large", "".join(f"line {i:07d} of a large message\n" for i in range(300_000)))
    server.deliver("ann", big)
    cutter = ConnectionCutter(server.imaps_port, after=1 << 20,
                              stall=failure == "connection stalled", at_cut=server.stop)
    try:
        host = imap_host(str(tmp_path / "host"), server,
                         url=f"imaps://127.0.0.1:{cutter.port}/ann")
        hosts.append(host)
        pop, count = login(host, "pop")
        assert count == 1
        pop.send(b"READ 1 \nRETR \n")
        assert pop.read() == b"- Mailbox store failed, retry\n"
        assert pop.read() == b""
        pop.close()
        assert cutter.acted.is_set()
        [record] = host.records(1)
        assert any("store failed" in e for e in record["events"])
        # The host goes on serving: the next session fetches the message whole.
        if failure == "Dovecot stopped":
            server.start()
        pop, _ = login(host, "pop")
        assert fetch(pop, 1) == big.replace(b"\r\n", b"\n")
        pop.close()
    finally:
        cutter.close()
