"""Sending to today's servers: korvel sends through the mail host, which makes the message
valid MIME and relays it to a submission server (Debian's aiosmtpd on loopback, STARTTLS and
AUTH required, a certificate made by openssl for the test); a relay that is away or drops
the connection inside DATA gets the message later, a refused recipient comes back as a
bounce in the sender's mailbox; a reply to MIME mail goes to its Reply-To."""
import email.parser
import email.policy
import os
import shutil
import sys
import time

import pytest

from terminal import SOURCE_DIR, program
from mail_session import open_receive, write_profile, write_script
from send_support import (MailHost, answer, back_on_bar, choose_send, send_plain, start_korvel,
                          wait_row)

sys.path.insert(0, str(SOURCE_DIR / "tests" / "mailhost"))
from submission_server import LOGINS, SubmissionServer  # noqa: E402

TEXT = b"Gr\x81\xe1e aus K\x94ln,\r\nsee you at noon.\r\n"  # as a DOS editor writes it


@pytest.fixture
def relay(tmp_path):
    (tmp_path / "relay").mkdir()
    server = SubmissionServer(str(tmp_path / "relay"), refuse={"nobody@example.net"}).start()
    yield server
    server.stop()


@pytest.fixture
def host(tmp_path, relay):
    credentials = tmp_path / "relay-credentials"
    credentials.write_text(f"ann:ann@example.org:{LOGINS['ann@example.org']}\n")
    credentials.chmod(0o600)
    # korvel runs as the test's own account, which stands for ann.
    h = MailHost(tmp_path / "host", ["--relay", relay.url, "--relay-credentials",
                                     str(credentials), "--relay-owner", f"ann={os.getuid()}",
                                     "--ca-file", relay.cert,
                                     "--mail-domain", "example.org", "--queue-retry", "0.5"])
    yield h
    h.stop()


def received(relay, count, timeout=20.0):
    deadline = time.monotonic() + timeout
    while len(relay.received) < count and time.monotonic() < deadline:
        time.sleep(0.05)
    assert len(relay.received) >= count, "the relay did not get the message"
    return [(sender, recipients,
             email.parser.BytesParser(policy=email.policy.default).parsebytes(
                 data.replace(b"\r\n", b"\n")), login)
            for sender, recipients, data, login in relay.received]


def send_letter(term, to, subject):
    choose_send(term, "s", password=True)
    send_plain(term, to, subject=subject)
    back_on_bar(term, timeout=10)


def test_a_letter_and_a_file_reach_the_submission_server_as_mime(run_in_terminal, tmp_path,
                                                                 host, relay):
    (tmp_path / "korvel.snd").write_bytes(TEXT)
    for tool in ("uuencode", "uudecode"):
        shutil.copy(program(tool), tmp_path / tool)
    picture = bytes(range(256)) * 40
    (tmp_path / "photo.jpg").write_bytes(picture)
    term = start_korvel(run_in_terminal, tmp_path, host.services)
    send_letter(term, "dora@example.net alice", "Lunch")
    choose_send(term, "b", password=False)
    wait_row(term, "ENTER '?' OR PATH-FILENAME TO BINARY:")
    answer(term, "photo.jpg")
    wait_row(term, "MAIL TO:")
    answer(term, "dora@example.net")
    wait_row(term, "SUBJECT:")
    answer(term, "the photo")
    wait_row(term, "CC:")
    term.key("enter")
    back_on_bar(term, timeout=10)
    letter, photo = received(relay, 2)
    sender, recipients, message, login = letter
    assert (sender, recipients, login) == ("ann@example.org", ["dora@example.net"],
                                           "ann@example.org")
    assert message["From"] == "ann@example.org"
    assert message["To"] == "dora@example.net, alice@example.org"
    assert message["Subject"] == "Lunch" and message["MIME-Version"] == "1.0"
    assert message["Message-ID"] and message["Date"]
    assert message.get_content_type() == "text/plain"
    assert message.get_content() == "Grüße aus Köln,\nsee you at noon.\n"
    # The local recipient gets it in her Maildir as before.
    [local] = host.messages("alice")
    assert b"Subject: Lunch\n" in local
    sender, recipients, message, _ = photo
    assert message["Subject"] == "Bin: the photo"
    [attachment] = list(message.iter_attachments())
    assert attachment.get_filename() == "photo.jpg"
    assert attachment.get_content_type() == "image/jpeg"
    assert attachment.get_content() == picture


def test_nothing_is_lost_while_the_relay_is_away_or_drops_inside_data(run_in_terminal,
                                                                      tmp_path, host, relay):
    (tmp_path / "korvel.snd").write_bytes(b"first\r\n")
    relay.stop()
    term = start_korvel(run_in_terminal, tmp_path, host.services)
    send_letter(term, "dora@example.net", "while away")  # korvel is told 250 all the same
    time.sleep(1.5)  # a retry or two find no relay
    relay.drops_in_data = 1
    relay.start()
    [(_, recipients, message, _)] = received(relay, 1)
    assert recipients == ["dora@example.net"] and message["Subject"] == "while away"
    assert message.get_content() == "first\n"


def test_a_refused_recipient_comes_back_as_a_bounce(run_in_terminal, tmp_path, host, relay):
    (tmp_path / "korvel.snd").write_bytes(b"hello\r\n")
    term = start_korvel(run_in_terminal, tmp_path, host.services)
    send_letter(term, "nobody@example.net dora@example.net", "Two")
    [(_, recipients, _, _)] = received(relay, 1)
    assert recipients == ["dora@example.net"]
    deadline = time.monotonic() + 60
    while not host.messages("ann") and time.monotonic() < deadline:
        time.sleep(0.05)
    [bounce] = host.messages("ann")
    assert b"Subject: Undelivered: Two\n" in bounce
    assert b"Your message to nobody@example.net could not be delivered." in bounce
    assert b"550" in bounce


def test_a_reply_to_mime_mail_goes_to_its_reply_to_through_the_relay(run_in_terminal,
                                                                    tmp_path, host, relay):
    (host.folder / "ann" / "new").mkdir(parents=True, exist_ok=True)
    (host.folder / "ann" / "new" / "1000001.test").write_bytes(
        b"From: =?utf-8?q?Ren=C3=A9e?= <renee@example.net>\nReply-To: Team <team@example.net>\n"
        b"Subject: =?utf-8?q?Caf=C3=A9_=E2=80=93_plans?=\nMIME-Version: 1.0\n"
        b"Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: 8bit\n\n"
        b"Shall we meet at the caf\xc3\xa9?\n")
    write_profile(tmp_path, editor="noedit")
    write_script(tmp_path, "noedit", "exit 0\n")
    term = start_korvel(run_in_terminal, tmp_path, host.services)
    open_receive(term)
    term.key("f9")
    wait_row(term, "MAIL TO:", timeout=10)
    assert term.text(24, 15, 18) == "<team@example.net>"  # Return-Path, as the view gave it
    for prompt in ("MAIL TO:", "SUBJECT:", "CC:"):
        wait_row(term, prompt)
        term.key("enter")
    [(sender, recipients, message, _)] = received(relay, 1)
    assert (sender, recipients) == ("ann@example.org", ["team@example.net"])
    assert message["Subject"] == "Re: Cafe - plans"
    assert ">Shall we meet at the café?\n" in message.get_content()
