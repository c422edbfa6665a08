"""Limits that hold under a hostile client: a flood of idle connections against a small
descriptor limit, and a session that asks for a large message again and again."""
import json
import os
import socket
import time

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


def test_retr_again_and_again_holds_the_memory_and_the_log_bounded(start_host, tmp_path):
    host = start_host()
    body = b"".join(b"line %07d of a long message\n" % i for i in range(180_000))
    add(host.maildir(), b"From: a@b\nSubject: big\n\n" + body, time.time() - 60)
    size = len(b"From: a@b\nSubject: big\n\n" + body)
    peer = host.connect("pop")
    peer.login()
    assert peer.ask(b"READ 1 \n").startswith(b"=%d " % size)
    # 80 RETRs of a 5 MB message, then ACKS and QUIT, all sent before a byte is read: the
    # host queues a few MiB at a time, and still hears the ACKS and the QUIT.
    peer.send(b"RETR \n" * 80 + b"ACKS \n" + b"QUIT \n")
    received = 0
    tail = b""
    while True:
        chunk = peer.read(1 << 20)
        if not chunk:
            break
        received += len(chunk)
        tail = (tail + chunk)[-200:]
    assert received == 80 * size + len(b"=0 characters in message 2\n") + \
        len(b"+ Bye, POP2 server signing off\n")
    assert tail.endswith(b"=0 characters in message 2\n+ Bye, POP2 server signing off\n")
    # What stays: the queued few MiB, the message, and the log record's capped 50 MiB
    # made into its JSON line; 80 messages queued at once were 400 MB and more.
    assert host.peak_memory() < 330 << 20
    [record] = host.records(1)
    assert len(record["sent"]) < 60 << 20 and record["unlogged sent"] > 300 << 20
    assert os.path.getsize(host.log) < 130 << 20
    assert json.loads(open(host.log).readline())["service"] == "pop"
