"""Today's mail in korvel: a MIME message with a base64 attachment in the Maildir, listed
with its decoded sender and subject and its attachment as an entry below it, its text viewed
in code page 437, the attachment decoded through F2 byte for byte."""
import base64
import random

from mail_session import (client_dir, host, install, list_row, open_receive,  # noqa: F401
                          start_client, wait_list_ready)

PICTURE = random.Random(23).randbytes(5000) + b"\r\n\x1a\x00"


def mime_message():
    return (b"From: =?utf-8?q?Ren=C3=A9e_Dupont?= <renee@example.org>\n"
            b"To: ann@example.org\nDate: Tue, 03 Dec 2024 10:15:00 +0000\n"
            b"Subject: =?utf-8?b?Q2Fmw6kg4oCTIHBob3Rvcw==?=\nMIME-Version: 1.0\n"
            b"Content-Type: multipart/mixed; boundary=\"b\"\n\n"
            b"--b\nContent-Type: multipart/alternative; boundary=\"a\"\n\n"
            b"--a\nContent-Type: text/plain; charset=utf-8\n"
            b"Content-Transfer-Encoding: quoted-printable\n\n"
            b"Hello Ann,=0A=0Athe photos from the caf=C3=A9 =E2=80=93 =E2=80=9Cnice=E2=80=9D=\n"
            b"=E2=80=A6\n"
            b"--a\nContent-Type: text/html; charset=utf-8\n\n<p>Hello Ann</p>\n--a--\n"
            b"--b\nContent-Type: image/jpeg\n"
            b"Content-Disposition: attachment; filename=\"Caf\xc3\xa9 Photo.JPG\"\n"
            b"Content-Transfer-Encoding: base64\n\n" + base64.encodebytes(PICTURE) + b"--b--\n")


def test_a_mime_message_is_listed_viewed_and_its_attachment_decoded(run_in_terminal, host,
                                                                    client_dir):
    h = host()
    h.deliver("From: bob@localhost\nSubject: Old style\n\nplain text\n")
    h.deliver(mime_message())
    install(client_dir, "uudecode")
    t = start_client(run_in_terminal, client_dir, h)
    open_receive(t)
    # The newest message first, its attachment right below it, then the older message.
    rows = [list_row(t, r) for r in range(3)]
    assert [r[5:20].rstrip() for r in rows] == ["Renée Dupont", "Renée Dupont", "bob@localhost"]
    assert [r[35:57].rstrip() for r in rows] == ["Café - photos", "Att: Café Photo.JPG",
                                                 "Old style"]
    # The text, decoded and in the code page (the browser leaves codes above 127 blank).
    t.key("f2")
    t.wait_for("the photos from the caf  - \"nice\"...", timeout=10)
    screen = t.contents()
    assert "From: renee@example.org (Ren e Dupont)" in screen
    assert "cafe_pho.jpg  image/jpeg, 5,004 bytes  (Caf  Photo.JPG)" in screen
    received = (client_dir / "korvel.rec").read_bytes()
    assert b"\r\nSubject: Cafe - photos\r\n" in received  # ASCII, for Reply
    assert b"\r\nthe photos from the caf\x82 - \"nice\"...\r\n" in received
    t.key("esc")
    wait_list_ready(t)
    assert "OPENED" in list_row(t, 0)
    # F2 on the attachment entry decodes it.
    t.key("down")
    t.key("f2")
    t.wait_for("Binary Mail decoded to 'cafe_pho.jpg', press any key to continue...", row=24,
               timeout=10)
    assert (client_dir / "cafe_pho.jpg").read_bytes() == PICTURE
    t.key("enter")
    wait_list_ready(t)
    # The message is stored as it came.
    assert h.messages()[1] == mime_message()
