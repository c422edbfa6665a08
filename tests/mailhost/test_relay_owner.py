"""With --relay, mail goes out under a user's relay login only from a connection of a local
account that may send as that user: the owner of the client's socket, read from the kernel's
TCP tables."""
import json
import os
import socket
import subprocess
import sys

import pytest

from conftest import PYTHON, MailHost
from korvel_mailhost.peer_owner import Senders, connection_owner
from korvel_mailhost.relay import RelayError
from test_relay_host import relay, relay_options, wait_for  # noqa: F401 (relay: a fixture)

HEADING = ("  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid"
           "  timeout inode\n")


def line(local, remote, state, uid, inode):
    return (f"   0: {local} {remote} {state} 00000000:00000000 00:00000000 00000000 "
            f"{uid:5d}        0 {inode} 1 0000000000000000 20 4 30 10 -1\n")


def word(*octets):
    """One 32-bit word of a table's address, as this machine prints it."""
    return "%08X" % int.from_bytes(bytes(octets), sys.byteorder)


V4_CLIENT = word(127, 0, 0, 1) + ":A1B2"   # 127.0.0.1:41394
V4_HOST = word(127, 0, 0, 1) + ":0019"     # 127.0.0.1:25
OTHER = word(127, 0, 0, 2) + ":A1B2"
V6_LOOP = word(0, 0, 0, 0) * 3 + word(0, 0, 0, 1)
TCP = HEADING + "".join([
    line(V4_HOST, V4_CLIENT, "01", 0, 501),       # the host's own end of the connection
    line(V4_CLIENT, V4_HOST, "01", 1000, 502),    # the client's end
    line(OTHER, V4_HOST, "06", 0, 0),             # a connection in TIME_WAIT: no owner
    line(OTHER, V4_HOST, "01", 2000, 503),        # 127.0.0.2 holds this tuple twice
    line(OTHER, V4_HOST, "01", 2001, 504),
    "   9: garbage line\n",
])
TCP6 = HEADING + "".join([
    line(V6_LOOP + ":C000", V6_LOOP + ":0019", "01", 1001, 601),
    line(V6_LOOP + ":C001", V6_LOOP + ":0019", "04", 0, 0),   # closed by its process
])


@pytest.mark.parametrize("peer,own,owner", [
    (("127.0.0.1", 41394), ("127.0.0.1", 25), 1000),
    (("::ffff:127.0.0.1", 41394), ("::ffff:127.0.0.1", 25), 1000),  # a dual-stack listener
    (("127.0.0.1", 25), ("127.0.0.1", 41394), 0),  # the other way round is the host's own
    (("127.0.0.1", 41395), ("127.0.0.1", 25), None),  # no such socket
    (("127.0.0.2", 41394), ("127.0.0.1", 25), None),  # two live entries disagree
    (("::1", 49152), ("::1", 25), 1001),
    (("::1%lo", 49152), ("::1", 25), 1001),
    (("::1", 49153), ("::1", 25), None),  # only an orphan holds it
    (("no address", 1), ("::1", 25), None),
])
def test_the_owner_is_the_uid_of_the_clients_end_in_the_tables(tmp_path, peer, own, owner):
    (tmp_path / "tcp").write_text(TCP)
    (tmp_path / "tcp6").write_text(TCP6)
    tables = (str(tmp_path / "tcp"), str(tmp_path / "tcp6"), str(tmp_path / "missing"))
    assert connection_owner(peer, own, tables) == owner


@pytest.mark.parametrize("listen,to", [("127.0.0.1", "127.0.0.1"), ("::1", "::1"),
                                       ("::", "127.0.0.1")])  # the last one dual-stack
def test_the_owner_of_a_real_loopback_connection_is_found(listen, to):
    family = socket.AF_INET6 if ":" in listen else socket.AF_INET
    try:
        server = socket.create_server((listen, 0), family=family,
                                      dualstack_ipv6=listen == "::")
    except (OSError, ValueError):
        pytest.skip(f"no {listen} here")
    with server:
        client = socket.create_connection((to, server.getsockname()[1]))
        accepted, peer = server.accept()
        peer, own = peer[:2], accepted.getsockname()[:2]
        with client, accepted:
            assert connection_owner(peer, own) == os.getuid()
        # Closed on both sides, the tuple is left to TIME_WAIT, which no account owns.
        assert connection_owner(peer, own) is None


@pytest.mark.parametrize("owners,user,uid,allowed", [
    ([], "nobody", 65534, True),      # the account of the user's own name
    ([], "nobody", 0, False),         # root is no exception
    ([], "ann", 0, False),            # a user without a local account of the name
    (["ann=65534"], "ann", 65534, True),
    (["ann=nobody", "ann=root"], "ann", 0, True),
    (["nobody=root"], "nobody", 65534, False),  # given owners replace the default
])
def test_who_may_send_as_whom(owners, user, uid, allowed):
    assert Senders(owners).allowed(user, uid) is allowed


@pytest.mark.parametrize("given", ["ann", "=root", "ann=", "ann=no-such-account-here"])
def test_an_owner_that_cannot_be_read_stops_the_start(given):
    with pytest.raises(RelayError, match="--relay-owner"):
        Senders([given])


CLIENT = """
import socket, sys
sock = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=10)
replies = [sock.recv(1024)]
for line in sys.argv[2:]:
    sock.sendall(line.encode() + b"\\n")
    replies.append(sock.recv(1024))
print(repr(replies))
"""


def dialogue(host, lines, uid):
    """The replies of the host's SMTP to `lines`, sent by a client running as `uid`."""
    result = subprocess.run([PYTHON, "-c", CLIENT, str(host.ports["smtp"]), *lines],
                            user=uid, cwd="/", capture_output=True, timeout=30, check=True)
    return [r.decode().rstrip() for r in eval(result.stdout)]


def codes(replies):
    return [r[:3] for r in replies]


LETTER = ["HELO vm", "MAIL FROM:<ann>", "RCPT TO:<dora@example.net>", "DATA",
          "Subject: Out\nHello Dora\n\n.", "QUIT"]


@pytest.mark.skipif(os.getuid() != 0, reason="runs its clients as other accounts")
def test_only_the_owner_of_a_user_sends_as_that_user(tmp_path, relay):  # noqa: F811
    (tmp_path / "users").write_text("ann:secret:Maildir\nnobody:x:nobody\n")
    options = relay_options(tmp_path, relay)
    options[options.index("--relay-owner") + 1] = "ann=65534"
    host = MailHost(str(tmp_path), *options)
    try:
        # Root is not ann's owner: no relay, but the local recipient still gets the mail.
        replies = dialogue(host, ["HELO vm", "MAIL FROM:<ann>", "RCPT TO:<dora@example.net>",
                                  "RCPT TO:<nobody>", "DATA", "Subject: In\nHi\n\n.", "QUIT"], 0)
        assert codes(replies) == ["220", "250", "250", "550", "250", "354", "250", "221"]
        assert replies[3] == ("550 <dora@example.net>... Not sent on: local account uid 0 "
                              "may not send as ann")
        assert wait_for(lambda: os.listdir(tmp_path / "nobody" / "new"))
        # The account named for ann relays as ann.
        assert codes(dialogue(host, LETTER, 65534)) == ["220", "250", "250", "250", "354",
                                                        "250", "221"]
        assert wait_for(lambda: relay.received)
        [(sender, recipients, _, login)] = relay.received
        assert (sender, recipients, login) == ("ann@example.org", ["dora@example.net"],
                                               "ann@example.org")
        # Without an owner given, a user is sent as by the account of its own name alone.
        mail_from_nobody = ["HELO vm", "MAIL FROM:<nobody>", "RCPT TO:<dora@example.net>",
                            "QUIT"]
        assert codes(dialogue(host, mail_from_nobody, 65534))[3] == "250"
        assert codes(dialogue(host, mail_from_nobody, 0))[3] == "550"
    finally:
        host.stop()
    refused = [e for r in map(json.loads, open(host.log)) for e in r.get("events", [])
               if "relay refused" in e]
    assert {(e["sender"], e["owner"]) for e in refused} == {("ann", 0), ("nobody", 0)}
    assert all("may not send as" in e["reason"] for e in refused)
