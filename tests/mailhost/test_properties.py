"""Properties of the mail host on any input, with Debian's python3-hypothesis: a session
answers the same bytes however its input is split, every summary line is 76 bytes without a
control byte, READ announces exactly the length that RETR then sends, from a Maildir and from
an IMAP account, and the DOS view of any MIME message is bounded text of code page 437."""
import os
import shutil
import socket

import pytest
from hypothesis import HealthCheck, given, settings, strategies as st

from conftest import MailHost, SUPPORT  # noqa: F401 (SUPPORT puts tests/support on the path)
from dovecot_server import Dovecot, available
from test_imap import IMAP_PASSWORD, imap_host
from korvel_mailhost.dos_view import dos_view
from korvel_mailhost.summary import SUMMARY_WIDTH, summary_line

# One host serves every example of a test; examples must not wait on each other's deadlines.
# No example database: nothing is written into the source tree.
EXAMPLES = settings(max_examples=60, deadline=None, database=None,
                    suppress_health_check=[HealthCheck.function_scoped_fixture,
                                           HealthCheck.too_slow])


@pytest.fixture(scope="module", params=[False, True], ids=["lf", "crlf"])
def host(request, tmp_path_factory):
    folder = tmp_path_factory.mktemp("host")
    started = MailHost(str(folder), *(["--crlf"] if request.param else []))
    yield started
    started.stop()


def transcript(host, service, chunks):
    """Everything the host sends on one connection that gets `chunks`, then the end of the
    client's input."""
    with socket.create_connection(("127.0.0.1", host.ports[service]), timeout=10) as sock:
        for chunk in chunks:
            sock.sendall(chunk)
        sock.shutdown(socket.SHUT_WR)
        received = b""
        while True:
            data = sock.recv(65536)
            if not data:
                return received
            received += data


def through_quit(data):
    """The input up to the end of its first QUIT line: the host ends the session there, and
    bytes sent after its close would reset the connection before its last reply is read."""
    at = 0
    for line in data.split(b"\n")[:-1]:
        at += len(line) + 1
        words = line.split()
        if words and words[0].upper() == b"QUIT":
            return data[:at]
    return data


# Lines of the two mailbox services and what a stranger might send instead. No ACKD and no
# MDFY: they change the mailbox, and both runs of an example must meet the same one.
LINES = st.one_of(
    st.sampled_from([b"HELO ann secret \n", b"READ 1 \n", b"READ 2 \n", b"RETR \n", b"ACKS \n",
                     b"HEAD \n", b"ACK \n", b"FOLD x \n", b"\n", b"\r\n", b"QUIT \n"]),
    st.binary(max_size=40).filter(lambda b: b"ACKD" not in b.upper() and b"MDFY" not in b.upper()))


@EXAMPLES
@given(lines=st.lists(LINES, max_size=12), cuts=st.lists(st.integers(0, 400), max_size=8),
       service=st.sampled_from(["pop", "vesk"]))
def test_a_session_answers_the_same_however_its_input_is_split(host, lines, cuts, service):
    data = through_quit(b"".join(lines))
    points = sorted({0, len(data), *(c for c in cuts if c < len(data))})
    chunks = [data[a:b] for a, b in zip(points, points[1:])]
    assert transcript(host, service, chunks) == transcript(host, service, [data])
    # And the host still greets the next client.
    assert transcript(host, service, [])[:1] == b"+"


HEADERS = st.lists(st.tuples(
    st.sampled_from([b"From", b"Subject", b"Date", b"Return-Path", b"X-Any", b"from", b"SUBJECT"]),
    st.binary(max_size=120)), max_size=6)


@settings(max_examples=400, deadline=None, database=None)
@given(number=st.integers(1, 99999), headers=HEADERS, tail=st.binary(max_size=200),
       delivered=st.floats(-1e10, 1e11, allow_nan=False), opened=st.booleans())
def test_every_summary_line_is_76_plain_bytes(number, headers, tail, delivered, opened):
    head = b"".join(name + b": " + value + b"\n" for name, value in headers) + tail
    line = summary_line(number, head, delivered, opened)
    assert len(line) == SUMMARY_WIDTH
    assert all(byte >= 0x20 and byte != 0x7F for byte in line), line


def put_message(host, text):
    """The Maildir holds this one message and nothing else."""
    maildir = host.maildir()
    for sub in ("new", "cur", "tmp"):
        shutil.rmtree(os.path.join(maildir, sub), ignore_errors=True)
        os.makedirs(os.path.join(maildir, sub))
    with open(os.path.join(maildir, "new", "1.test.host"), "wb") as f:
        f.write(text)


MESSAGES = st.one_of(
    st.binary(max_size=3000),
    st.builds(lambda head, body: head + b"\n\n" + body,
              st.sampled_from([b"From: a@b\nSubject: s", b"Content-Type: text/plain; charset=utf-8",
                               b"MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b"]),
              st.binary(max_size=2000)))


def read_against_retr(host):
    """Every message of ann's mailbox: READ's length is what RETR then sends, no more."""
    with socket.create_connection(("127.0.0.1", host.ports["pop"]), timeout=10) as sock:
        peer = sock.makefile("rwb", buffering=0)
        assert peer.readline().startswith(b"+")
        peer.write(b"HELO ann secret \n")
        count = int(peer.readline()[1:].split()[0])
        assert count >= 1
        for number in range(1, count + 1):
            peer.write(b"READ %d \n" % number)
            length = int(peer.readline()[1:].split()[0])
            if length == 0:
                continue
            peer.write(b"RETR \n")
            sent = b""
            while len(sent) < length:
                sent += peer.read(length - len(sent))
            # Nothing more than the announced length: the next reply comes right behind it.
            peer.write(b"READ %d \n" % number)
            assert peer.readline().startswith(b"=%d " % length)


@EXAMPLES
@given(text=MESSAGES)
def test_read_announces_what_retr_sends_from_a_maildir(host, text):
    put_message(host, text)
    read_against_retr(host)


@pytest.fixture(scope="module")
def imap_account(tmp_path_factory):
    if not available():
        pytest.skip("needs Debian's dovecot-imapd")
    server = Dovecot({"ann": IMAP_PASSWORD}, True)
    host = imap_host(str(tmp_path_factory.mktemp("imap")), server)
    yield server, host
    host.stop()
    server.remove()


# An IMAP account takes lines without zero bytes; CR LF ends them.
IMAP_MESSAGES = st.builds(
    lambda head, lines: head + b"\r\n\r\n" + b"\r\n".join(lines) + b"\r\n",
    st.sampled_from([b"From: a@b\r\nSubject: s", b"Subject: =?utf-8?q?caf=C3=A9?=",
                     b"MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b"]),
    st.lists(st.binary(max_size=120).map(lambda b: b.replace(b"\0", b"").replace(b"\r", b"")
                                          .replace(b"\n", b"")), max_size=30))


@settings(max_examples=25, deadline=None, database=None,
          suppress_health_check=[HealthCheck.function_scoped_fixture, HealthCheck.too_slow])
@given(text=IMAP_MESSAGES)
def test_read_announces_what_retr_sends_from_an_imap_account(imap_account, text):
    server, host = imap_account
    account = server.client("ann")
    if account.search(None, "ALL")[1][0]:
        account.store("1:*", "+FLAGS", "\\Deleted")
        account.expunge()
    account.logout()
    server.deliver("ann", text)
    read_against_retr(host)


# MIME messages of any shape: a head that makes them MIME, parts with any headers and bodies.
PART_HEADS = st.sampled_from([
    b"Content-Type: text/plain; charset=utf-8", b"Content-Type: text/html; charset=latin-1",
    b"Content-Type: application/octet-stream; name=a.bin\nContent-Transfer-Encoding: base64",
    b"Content-Type: text/plain\nContent-Transfer-Encoding: quoted-printable",
    b"Content-Type: multipart/alternative; boundary=in", b"Content-Disposition: attachment; filename*=utf-8''x%20y",
    b""])
MIME_MESSAGES = st.builds(
    lambda head, parts: (b"MIME-Version: 1.0\nFrom: a@b\nSubject: s\n" + head + b"\n\n" +
                         b"".join(b"--b\n" + h + b"\n\n" + body + b"\n" for h, body in parts) + b"--b--\n"),
    st.sampled_from([b"Content-Type: multipart/mixed; boundary=b", b"Content-Type: text/plain",
                     b"Content-Type: multipart/related; boundary=b"]),
    st.lists(st.tuples(PART_HEADS, st.binary(max_size=400)), max_size=6))


@settings(max_examples=300, deadline=None, database=None)
@given(data=st.one_of(MIME_MESSAGES, st.binary(max_size=2000).map(lambda b: b"MIME-Version: 1.0\n" + b)))
def test_the_dos_view_of_any_mime_message(data):
    view = dos_view(data)
    assert view is not None
    served = [view.text] + [view.attachment_view(i) for i in range(len(view.attachments))]
    # Bounded: no view grows far beyond the message it comes from.
    assert len(view.text) <= 4 * len(data) + 16384
    for text in served:
        # Code page 437 text: lines, and no other control byte to reach the screen.
        assert all(byte >= 0x20 or byte == 0x0A for byte in text), text
