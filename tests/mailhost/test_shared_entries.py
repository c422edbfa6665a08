"""Two mail host instances over one Maildir and one state folder: an attachment entry
deleted through one is left out by the other, and by either after a restart, so korvel's
numbers mean the same messages whichever instance answers."""
import base64
import mailbox
import os

from conftest import MailHost
from test_hostile_clients import listing

MESSAGE = (b"From: bob@example.org\nSubject: Files\nMIME-Version: 1.0\n"
           b"Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nhi\n"
           b"--b\nContent-Type: application/pdf; name=a.pdf\nContent-Transfer-Encoding: base64\n\n"
           + base64.encodebytes(b"%PDF-1.4") + b"--b\nContent-Type: image/png; name=b.png\n"
           b"Content-Transfer-Encoding: base64\n\n" + base64.encodebytes(b"\x89PNG") + b"--b--\n")


def count(host, service="pop"):
    peer = host.connect(service)
    reply = peer.login()
    return peer, int(reply[1:].split()[0])


def test_a_deleted_attachment_entry_is_left_out_by_every_instance(tmp_path):
    mailbox.Maildir(str(tmp_path / "Maildir"), factory=None, create=True).add(MESSAGE)
    state = ["--state-dir", str(tmp_path / "state")]
    first = MailHost(str(tmp_path), *state)
    second = MailHost(str(tmp_path), *state)
    try:
        vesk, entries = count(first, "vesk")
        assert entries == 3 and [line[45:67].rstrip() for line in listing(vesk)] == [
            b"Files", b"Att: a.pdf", b"Att: b.png"]
        vesk.close()
        pop, _ = count(first)
        assert pop.ask(b"READ 2 \n").startswith(b"=")  # the entry of a.pdf
        assert pop.ask(b"ACKD \n").startswith(b"=")
        pop.close()
        peer, entries = count(second)
        peer.close()
        assert entries == 2
    finally:
        first.stop()
        second.stop()
    again = MailHost(str(tmp_path), *state)
    try:
        vesk, entries = count(again, "vesk")
        assert entries == 2 and [line[45:67].rstrip() for line in listing(vesk)] == [
            b"Files", b"Att: b.png"]
        vesk.close()
    finally:
        again.stop()
    assert len(os.listdir(tmp_path / "Maildir" / "new")) + len(
        os.listdir(tmp_path / "Maildir" / "cur")) == 1  # the message itself stays
