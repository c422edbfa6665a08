"""The mail host with --relay, over the wire: what its SMTP takes for the relay and from whom,
the queue that outlives the host, and the settings it refuses to start with."""
import json
import os
import socket
import subprocess
import time

import pytest

from conftest import MAILHOST, PYTHON, MailHost, smtp as smtp_replies
from submission_server import LOGINS, SubmissionServer


@pytest.fixture
def relay(tmp_path):
    (tmp_path / "relay").mkdir()
    server = SubmissionServer(str(tmp_path / "relay")).start()
    yield server
    server.stop()


def relay_options(tmp_path, server, mode=0o600):
    credentials = tmp_path / "relay-credentials"
    credentials.write_text(f"ann:ann@example.org:{LOGINS['ann@example.org']}\n")
    credentials.chmod(mode)
    # The test's own account sends as ann (no local account is named so).
    return ["--relay", server.url, "--relay-credentials", str(credentials),
            "--relay-owner", f"ann={os.getuid()}", "--ca-file", server.cert, "--mail-domain", "example.org", "--queue-retry", "0.2"]


def smtp(host, lines):
    """The reply codes of an SMTP dialogue."""
    return [r[:3] for r in smtp_replies(host, lines)]


LETTER = [b"HELO vm\n", b"MAIL FROM:<ann>\n", b"RCPT TO:<dora@example.net>\n", b"DATA\n",
          b"Subject: Out\nHello Dora\n\n.\n", b"QUIT \n"]


def wait_for(predicate, timeout=15.0):
    deadline = time.monotonic() + timeout
    while not predicate() and time.monotonic() < deadline:
        time.sleep(0.05)
    return predicate()


def test_only_the_hosts_users_send_on_and_the_queue_outlives_the_host(tmp_path, relay):
    options = relay_options(tmp_path, relay)
    # A sender who is none of the host's users gets no relay.
    host = MailHost(str(tmp_path), *options)
    assert smtp(host, [b"HELO vm\n", b"MAIL FROM:<mallory@example.com>\n",
                       b"RCPT TO:<dora@example.net>\n", b"QUIT \n"]) == [
        b"220", b"250", b"250", b"550", b"221"]
    relay.stop()
    assert smtp(host, LETTER) == [b"220", b"250", b"250", b"250", b"354", b"250", b"221"]
    queue = tmp_path / "queue"
    assert [n for n in os.listdir(queue) if n.endswith(".json")]  # on disk before the 250
    host.stop()
    relay.start()
    assert not relay.received
    host = MailHost(str(tmp_path), *options)  # started again, it takes up its queue
    try:
        assert wait_for(lambda: relay.received)
        [(sender, recipients, data, login)] = relay.received
        assert (sender, recipients, login) == ("ann@example.org", ["dora@example.net"],
                                               "ann@example.org")
        assert b"\r\n\r\nHello Dora\r\n" in data
        assert wait_for(lambda: not os.listdir(queue))
        records = [json.loads(line) for line in open(host.log)]
        assert any(r.get("service") == "relay" for r in records)
    finally:
        host.stop()


def outside_address():
    """An address of this computer that is not loopback, or None."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        try:
            s.connect(("192.0.2.1", 9))  # no packet is sent
            address = s.getsockname()[0]
        except OSError:
            return None
    return None if address.startswith("127.") else address


def test_smtp_from_outside_this_computer_is_refused(tmp_path, relay):
    address = outside_address()
    if address is None:
        pytest.skip("this computer has no address but loopback")
    host = MailHost(str(tmp_path), *relay_options(tmp_path, relay), "--host", "0.0.0.0")
    try:
        with socket.create_connection((address, host.ports["smtp"]), timeout=10) as sock:
            assert sock.recv(1024).startswith(b"554 ")
    finally:
        host.stop()


@pytest.mark.parametrize("option,value,says", [
    ("--relay-credentials", "/no/such/file", "No such file"),
    ("--relay-credentials", "mode 0644", "mode 0600"),
    ("--relay-credentials", None, "--relay needs --relay-credentials"),
    ("--relay", "http://relay.example.org", "expected submission://"),
])
def test_the_host_does_not_start_with_a_relay_it_cannot_use(tmp_path, relay, option, value,
                                                            says):
    options = relay_options(tmp_path, relay, mode=0o644 if value == "mode 0644" else 0o600)
    at = options.index(option)
    if value is None:
        del options[at:at + 2]
    elif value != "mode 0644":
        options[at + 1] = value
    (tmp_path / "users").write_text("ann:secret:Maildir\n")
    result = subprocess.run([PYTHON, MAILHOST, "serve", "--users", str(tmp_path / "users"),
                             "--services", str(tmp_path / "services"), *options],
                            capture_output=True, timeout=30)
    assert result.returncode == 1 and says.encode() in result.stderr
    assert not (tmp_path / "services").exists()


def test_the_queue_lies_in_the_state_folder_when_one_is_named(tmp_path, relay):
    host = MailHost(str(tmp_path), *relay_options(tmp_path, relay), "--state-dir",
                    str(tmp_path / "state"))
    try:
        assert (tmp_path / "state" / "queue").is_dir() and not (tmp_path / "queue").exists()
    finally:
        host.stop()


def folder_texts(dovecot, user, folder):
    c = dovecot.client(user)
    status, _ = c.select(folder)
    texts = []
    if status == "OK":
        _, data = c.uid("FETCH", "1:*", "(BODY.PEEK[])")
        texts = [item[1] for item in data if isinstance(item, tuple)]
    c.logout()
    return texts


def test_an_imap_user_sends_through_the_relay_with_a_copy_in_sent(tmp_path, relay):
    from dovecot_server import Dovecot, available
    if not available():
        pytest.skip("needs Debian's dovecot-imapd")
    dovecot = Dovecot({"ann": "imap-password-20char"})  # started by its constructor
    try:
        (tmp_path / "users").write_text(f"ann:secret:{dovecot.url('ann')}\n")
        imap_credentials = tmp_path / "imap-credentials"
        imap_credentials.write_text("ann:imap-password-20char\n")
        imap_credentials.chmod(0o600)
        options = relay_options(tmp_path, relay)
        both = tmp_path / "authorities.pem"  # the relay's and Dovecot's certificates
        both.write_bytes(open(relay.cert, "rb").read() + open(dovecot.cert, "rb").read())
        options[options.index("--ca-file") + 1] = str(both)
        relay.refuse.add("nobody@example.net")
        host = MailHost(str(tmp_path), *options, "--imap-credentials", str(imap_credentials),
                        "--state-dir", str(tmp_path / "state"))
        try:
            # ann herself is an IMAP user: her copy goes out through the relay too.
            assert smtp(host, [b"HELO vm\n", b"MAIL FROM:<ann>\n", b"RCPT TO:<dora@example.net>\n",
                               b"RCPT TO:<nobody@example.net>\n", b"RCPT TO:<ann>\n", b"DATA\n",
                               b"Subject: Out\nHello Dora\n\n.\n", b"QUIT \n"]) == [
                b"220", b"250", b"250", b"250", b"250", b"250", b"354", b"250", b"221"]
            assert wait_for(lambda: relay.received)
            [(_, recipients, _, _)] = relay.received
            assert recipients == ["dora@example.net", "ann@example.org"]
            assert wait_for(lambda: folder_texts(dovecot, "ann", "Sent"))
            [copy] = folder_texts(dovecot, "ann", "Sent")
            assert b"Subject: Out\r\n" in copy and b"\r\n\r\nHello Dora\r\n" in copy
            # The refused recipient's bounce comes to the IMAP account's INBOX.
            assert wait_for(lambda: dovecot.messages("ann"))
            [(_, _, bounce)] = dovecot.messages("ann")
            assert b"Your message to nobody@example.net could not be delivered." in bounce
        finally:
            host.stop()
    finally:
        dovecot.remove()
