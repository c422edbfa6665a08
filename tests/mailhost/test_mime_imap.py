"""MIME mail in an IMAP account (a real Dovecot): listed with its attachment as an entry of
its own, its DOS view and the attachment's uuencoded block fetched over POP2, and an ACKD of
the attachment entry that leaves the message where it is."""
import base64
import binascii
import os

import pytest

from dovecot_server import available
from test_hostile_clients import listing
from test_imap import dovecot, fetch, hosts, imap_host, login  # noqa: F401

pytestmark = pytest.mark.skipif(not available(), reason="needs Debian's dovecot-imapd")

FILE = bytes(range(256)) * 20


def mime_message():
    return (b"From: =?utf-8?q?Ren=C3=A9e?= <renee@example.org>\r\nSubject: Two parts\r\n"
            b"Date: Mon, 14 Dec 2026 09:12:00 +0000\r\nMIME-Version: 1.0\r\n"
            b"Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
            b"Content-Type: text/plain; charset=utf-8\r\n\r\nSee the file.\r\n--b\r\n"
            b"Content-Type: application/octet-stream; name=data.bin\r\n"
            b"Content-Transfer-Encoding: base64\r\n\r\n" +
            base64.encodebytes(FILE).replace(b"\n", b"\r\n") + b"--b--\r\n")


def test_mime_mail_in_an_imap_account(dovecot, hosts, tmp_path):  # noqa: F811
    server = dovecot()
    server.deliver("ann", mime_message())
    host = imap_host(str(tmp_path / "host"), server)
    hosts.append(host)
    vesk, count = login(host, "vesk")
    lines = listing(vesk)
    vesk.close()
    assert count == 2
    assert [line[15:30].rstrip() for line in lines] == [b"Ren\x82e", b"Ren\x82e"]
    assert [line[45:67].rstrip() for line in lines] == [b"Two parts", b"Att: data.bin"]
    pop, _ = login(host, "pop")
    view = fetch(pop, 2)
    entry = fetch(pop, 1)
    pop.close()
    assert view.startswith(b"Return-Path: <renee@example.org>\nFrom: renee@example.org (Ren")
    assert b"\n\nSee the file.\n" in view
    head, block = entry.split(b"\n\n", 1)
    assert head.endswith(b"\nSubject: Att: data.bin") and block.startswith(b"begin 644 data.bin\n")
    decoded = b"".join(binascii.a2b_uu(line) for line in block.split(b"\n")[1:-3])
    assert decoded == FILE
    # ACKD of the attachment entry: the message stays; the next listing has no entry for it.
    pop, _ = login(host, "pop")
    fetch(pop, 1)
    assert pop.ask(b"ACKD \n").startswith(b"=")
    pop.close()
    assert len(server.messages("ann")) == 1
    vesk, count = login(host, "vesk")
    assert count == 1 and [line[45:67].rstrip() for line in listing(vesk)] == [b"Two parts"]
    vesk.close()
