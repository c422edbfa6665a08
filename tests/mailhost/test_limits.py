"""Limits that hold under a hostile client: a flood of idle connections against a small
descriptor limit, and a session that asks for a large message again and again."""
import json
import os
import socket
import time

import pytest

from test_hostile_clients import add


def open_files(host):
    return len(os.listdir(f"/proc/{host.process.pid}/fd"))


def test_a_flood_of_idle_connections_locks_no_one_out(start_host):
    # 200 connections from one address against 128 descriptors: those past the address's
    # share, or the host's room, are answered and closed at once, the log kept writing.
    host = start_host("--max-per-address", "150", seed=True, descriptors=128)
    first = host.connect("pop")
    first.login()
    first.close()
    host.records(1)
    before = open_files(host)  # the log's descriptor is open by now, for good
    flood = []
    for _ in range(200):
        sock = socket.socket()
        sock.settimeout(10)
        sock.connect(("127.0.0.1", host.ports["pop"]))
        flood.append(sock)
    answers = [sock.recv(1024) for sock in flood]
    refused = [a for a in answers if a == b"- Mail host busy, retry later\n"]
    assert refused and len(refused) + answers.count(answers[0]) == 200
    assert all(sock.recv(1024) == b"" for sock, a in zip(flood, answers) if a in refused)
    # While the flood holds the room, another client is answered at once too; every
    # descriptor comes back when the flood goes, and the next one gets in.
    other = host.connect("pop", source="127.0.0.2")
    assert other.read() == b"- Mail host busy, retry later\n"
    other.close()
    for sock in flood:
        sock.close()
    deadline = time.time() + 60
    while open_files(host) > before and time.time() < deadline:
        time.sleep(0.05)
    assert open_files(host) <= before
    other = host.connect("pop", source="127.0.0.2")
    assert other.login().startswith(b"#5 ")
    other.close()
    records = host.records(203)
    assert sum({"connection": "refused, host busy"} in r["events"] for r in records) == \
        len(refused) + 1


def large_message(subject, lines):
    return (b"From: a@b\nSubject: %s\n\n" % subject +
            b"".join(b"line %07d of a long message\n" % i for i in range(lines)))


def drain(peer):
    """Everything the host sends until it closes: the byte count and the last bytes."""
    received, tail = 0, b""
    while True:
        try:
            chunk = peer.read(1 << 20)
        except ConnectionResetError:
            break
        if not chunk:
            break
        received += len(chunk)
        tail = (tail + chunk)[-200:]
    return received, tail


def test_retr_again_and_again_holds_the_memory_and_the_log_bounded(start_host, tmp_path):
    host = start_host()
    text = large_message(b"big", 180_000)
    add(host.maildir(), text, time.time() - 60)
    peer = host.connect("pop")
    peer.login()
    assert peer.ask(b"READ 1 \n").startswith(b"=%d " % len(text))
    # 80 RETRs of a 5 MB message, then ACKS, all sent before a byte is read: the host
    # queues a few MiB at a time, and still hears the ACKS, answered after the last one.
    peer.send(b"RETR \n" * 80 + b"ACKS \n")
    reply = b"=0 characters in message 2\n"
    received = peer.exactly(80 * len(text) + len(reply))
    assert len(received) == 80 * len(text) + len(reply) and received.endswith(text + reply)
    assert peer.ask(b"QUIT \n") == b"+ Bye, POP2 server signing off\n"
    # What stays: the queued few MiB, the message, and the log record's capped 50 MiB
    # made into its JSON line; 80 messages queued at once were 400 MB and more.
    assert host.peak_memory() < 330 << 20
    [record] = host.records(1)
    assert len(record["sent"]) < 60 << 20 and record["unlogged sent"] > 300 << 20
    assert os.path.getsize(host.log) < 130 << 20
    assert json.loads(open(host.log).readline())["service"] == "pop"


IN_TURN = b"READ 1 \nRETR \nREAD 2 \nRETR \n" * 10


@pytest.mark.parametrize("asks, end", [
    pytest.param(b"READ 1 \nRETR \n" + b"RETR \n" * 19, "QUIT", id="one again, QUIT"),
    pytest.param(IN_TURN, "QUIT", id="two in turn, QUIT"),
    pytest.param(IN_TURN, "end of connection", id="two in turn, end of connection"),
])
def test_a_client_that_takes_nothing_ends_its_session_at_once(start_host, asks, end):
    # Twenty RETRs of 8 MB messages (one again and again, or two read in turn, each RETR's
    # data then a text of its own), and then QUIT (or the end of the connection) while the
    # client has taken nothing: the session ends at once, what is unsent dropped, and no
    # more than one RETR's data ever waited beyond the few MiB in the connection's buffer
    # (twenty waiting would be 160 MB).
    host = start_host()
    for n in (1, 2):
        add(host.maildir(), large_message(b"part %d" % n, 280_000), time.time() - 60 + n)
    peer = host.connect("pop")
    peer.login()
    peer.send(asks)
    if end == "QUIT":
        peer.send(b"QUIT \n")
    else:
        peer.sock.shutdown(socket.SHUT_WR)
    [record] = host.records(1)
    assert ({"quit": "while data waited"} if end == "QUIT" else
            {"connection": "ended while data waited"}) in record["events"]
    assert any("unsent dropped" in e for e in record["events"])
    received, tail = drain(peer)
    assert received < 20 * 8_000_000 and not tail.endswith(b"+ Bye, POP2 server signing off\n")
    assert host.peak_memory() < 120 << 20


def test_acks_behind_a_waiting_retr_are_acted_on_in_their_order(start_host):
    # A 20 MB message fills the connection's buffer past its room at the first RETR: the
    # second waits, and the ACKD after it deletes message 1 before the client takes a byte.
    host = start_host()
    first = add(host.maildir(), large_message(b"big", 700_000), time.time() - 60)
    add(host.maildir(), b"From: a@b\nSubject: small\n\nHello.\n", time.time() - 30)
    text = open(first, "rb").read()
    peer = host.connect("pop")
    peer.login()
    assert peer.ask(b"READ 1 \n").startswith(b"=%d " % len(text))
    peer.send(b"RETR \nRETR \nACKD \n")
    deadline = time.time() + 10
    while os.path.exists(first) and time.time() < deadline:
        time.sleep(0.02)
    assert not os.path.exists(first)
    reply = b"=33 characters in message 2\n"
    assert peer.exactly(2 * len(text) + len(reply)) == text + text + reply
    assert peer.ask(b"RETR \n") == b"From: a@b\nSubject: small\n\nHello.\n"
    assert peer.ask(b"QUIT \n") == b"+ Bye, POP2 server signing off\n"
