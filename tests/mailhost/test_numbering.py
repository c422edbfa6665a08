"""Numbers that stay put between korvel's connections: a HEAD fixes the user's listing, and
every later login numbers against it, whichever mail host instance it reaches."""
import json
import os
import time

from conftest import MailHost
from test_hostile_clients import add, listing


def fill(maildir, subjects, first=0):
    """Messages delivered a minute apart, oldest first, from minute `first` of the last
    hour; their files by subject."""
    start = time.time() - 3600 + 60 * first
    return {subject: add(maildir, f"From: a@b\nSubject: {subject}\n\nText.\n".encode(),
                         start + 60 * i) for i, subject in enumerate(subjects)}


def read(pop, n):
    """READ n and RETR: the reply, and the message's subject when it came."""
    reply = pop.ask(b"READ %d \n" % n)
    if not reply.startswith(b"="):
        return reply, None
    size = int(reply[1:].split()[0])
    pop.send(b"RETR \n")
    text = pop.exactly(size)
    return reply, text.split(b"Subject: ")[1].split(b"\n")[0].decode()


def login(host, service):
    peer = host.connect(service)
    count = int(peer.login()[1:].split()[0])
    return peer, count


def test_a_removal_elsewhere_and_an_arrival_leave_every_number_where_it_was(start_host):
    host = start_host()
    files = fill(host.maildir(), ["one", "two", "three", "four", "five"])
    vesk, count = login(host, "vesk")
    assert count == 5 and len(listing(vesk)) == 5
    vesk.close()
    # Between two of korvel's connections another mail program removes "two" and a message
    # arrives: the count stays 5, and each number is the message that was listed under it
    # ("two" a hole, the arrival 6).
    os.remove(files["two"])
    fill(host.maildir(), ["six"], first=10)
    pop, count = login(host, "pop")
    assert count == 5
    assert read(pop, 2) == (b"- Message 2 is gone\n", None)
    assert [read(pop, n)[1] for n in (1, 3, 4, 5, 6)] == ["one", "three", "four", "five", "six"]
    # ACKD of 3 deletes "three": the numbers above it move down by one for the next login.
    read(pop, 3)
    assert pop.ask(b"ACKD \n").startswith(b"=")
    assert not os.path.exists(files["three"])
    pop.close()
    pop, count = login(host, "pop")
    assert count == 4
    assert [read(pop, n)[1] for n in (1, 3, 4, 5)] == ["one", "four", "five", "six"]
    pop.close()
    # The HEAD lists what the login counted and fixes the listing anew, without holes.
    vesk, count = login(host, "vesk")
    lines = listing(vesk)
    assert count == len(lines) == 4
    assert [line[45:50].rstrip() for line in lines] == [b"six", b"five", b"four", b"one"]
    # MDFY counts from what the login announced, as korvel does.
    assert vesk.ask(b"MDFY 2 \n") == b"+ Message 3 marked opened\n"
    vesk.close()
    pop, count = login(host, "pop")
    assert count == 4 and read(pop, 2)[1] == "four"
    pop.close()
    assert os.path.exists(os.path.join(host.folder, ".Maildir.korvel-listing"))


def test_instances_sharing_a_state_folder_number_alike(start_host, tmp_path):
    state = tmp_path / "state"
    state.mkdir()
    first = start_host("--state-dir", str(state))
    files = fill(first.maildir(), ["one", "two", "three"])
    other = tmp_path / "other"
    other.mkdir()
    (other / "users").write_text(f"ann:secret:{first.maildir()}\n")
    second = MailHost(str(other), "--state-dir", str(state))
    try:
        vesk, _ = login(first, "vesk")
        listing(vesk)
        vesk.close()
        os.remove(files["one"])
        pop, count = login(second, "pop")
        assert count == 2 and read(pop, 1)[0] == b"- Message 1 is gone\n"
        assert read(pop, 3)[1] == "three"
        pop.close()
    finally:
        second.stop()
    assert os.listdir(state) and not os.path.exists(
        os.path.join(first.folder, ".Maildir.korvel-listing"))


def test_a_listing_fixed_under_another_generation_refuses_one_login(start_host):
    # As when an IMAP server gives its UIDs anew (UIDVALIDITY): the numbers korvel holds
    # mean nothing any more, so the next login says so, and the one after lists afresh.
    host = start_host()
    fill(host.maildir(), ["one", "two"])
    vesk, _ = login(host, "vesk")
    listing(vesk)
    vesk.close()
    path = os.path.join(host.folder, ".Maildir.korvel-listing")
    with open(path) as f:
        state = json.load(f)
    state["generation"] = "another"
    with open(path, "w") as f:
        json.dump(state, f)
    peer = host.connect("pop")
    assert peer.login() == b"- Mailbox changed, list again\n"
    peer.close()
    pop, count = login(host, "pop")
    assert count == 2 and read(pop, 2)[1] == "two"
    pop.close()
