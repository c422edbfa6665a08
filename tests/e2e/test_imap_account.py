"""korvel on an IMAP account: the mail host in front of a real Dovecot (started by the test
on loopback), listing, viewing, marking opened and deleting as a user does."""
import os
import signal
import sys

import pytest

from terminal import SOURCE_DIR
from mail_session import MailHost, PASSWORD, answer, list_row, open_receive, start_client, \
    write_profile

sys.path.insert(0, str(SOURCE_DIR / "tests" / "support"))
from dovecot_server import Dovecot, available  # noqa: E402

pytestmark = pytest.mark.skipif(not available(), reason="needs Debian's dovecot-imapd")

IMAP_PASSWORD = "a-long-IMAP-password"  # 20 characters, korvel's field holds 8


def test_list_view_and_delete_on_an_imap_account(run_in_terminal, tmp_path):
    server = Dovecot({"ann": IMAP_PASSWORD})
    host = None
    try:
        for n, subject in enumerate(["Lunch on Friday", "Build report", "Formatted notice"]):
            server.deliver("ann", f"From: Mira Olsen <mira@example.org>\r\nSubject: {subject}"
                           f"\r\nDate: Mon, 14 Dec 2026 0{n}:12:00 +0000\r\n\r\nText of {subject}."
                           "\r\n".encode(), 1_800_000_000 + 60 * n)
        folder = tmp_path / "host"
        credentials = tmp_path / "imap-credentials"
        credentials.write_text(f"ann:{IMAP_PASSWORD}\n")
        os.chmod(credentials, 0o600)
        host = MailHost(folder, "--imap-credentials", str(credentials), "--ca-file", server.cert,
                        "--state-dir", str(tmp_path / "state"))
        (folder / "users").write_text(f"ann:{PASSWORD}:{server.url('ann')}\n")
        host.process.send_signal(signal.SIGHUP)  # the users file read again
        while b"users read again" not in host.process.stderr.readline():
            pass
        client = tmp_path / "client"
        client.mkdir()
        write_profile(client)
        t = start_client(run_in_terminal, client, host)
        open_receive(t)
        assert [list_row(t, r)[35:57].rstrip() for r in range(3)] == [
            "Formatted notice", "Build report", "Lunch on Friday"]
        t.key("f2")
        t.wait_until(lambda: "Text of Formatted notice." in t.contents(), what="the message")
        t.key("esc")
        t.wait_until(lambda: list_row(t, 0)[58:64] == "OPENED", timeout=10, what="opened")
        assert [flags for _, flags, _ in server.messages("ann")] == [[], [], ["\\Seen"]]
        t.key("down")
        t.key("f6")
        answer(t, "ARE YOU SURE YOU WANT TO DELETE THIS EMAIL FILE (Y/N)? ")
        t.wait_until(lambda: "Build report" not in t.contents() and
                     "Lunch on Friday" in list_row(t, 1), timeout=15, what="listed again")
        assert [b"Build report" in text for _, _, text in server.messages("ann")] == [False, False]
    finally:
        if host:
            host.stop()
        server.remove()
