"""KORVEL on a mail system of its own: a real SMTP server (OpenSMTPD, as the sending tests run
it) takes the mail and delivers it into a Maildir, and the mail host, its own SMTP switched
off, serves that Maildir to korvel over POP2 and vesk."""
import json
import subprocess
import time

from terminal import SOURCE_DIR
from send_support import PASSWORD, back_on_bar, choose_send, send_plain, start_korvel
from test_opensmtpd import opensmtpd  # noqa: F401 (the fixture)

MAILHOST = SOURCE_DIR / "tools" / "mailhost" / "mailhost.py"


def mail_host_without_smtp(folder, maildir, smtp_port):
    folder.mkdir()
    (folder / "users").write_text(f"alice:{PASSWORD}:{maildir}\n")
    services = folder / "services"
    process = subprocess.Popen(
        ["/usr/bin/python3", str(MAILHOST), "serve", "--no-smtp", "--smtp-port", str(smtp_port),
         "--users", str(folder / "users"), "--services", str(services),
         "--log", str(folder / "log.jsonl")], stderr=subprocess.PIPE, text=True)
    deadline = time.monotonic() + 60
    while not services.exists():
        assert process.poll() is None, process.stderr.read()
        assert time.monotonic() < deadline, "the mail host did not start"
        time.sleep(0.02)
    return process, services


def test_sent_through_opensmtpd_and_read_through_the_mail_host(opensmtpd, run_in_terminal,
                                                               tmp_path):
    host, services = mail_host_without_smtp(tmp_path / "host", opensmtpd.maildir, opensmtpd.port)
    try:
        # The services file the mail host wrote is all korvel is given: smtp names OpenSMTPD.
        assert f"smtp\t{opensmtpd.port}/tcp" in services.read_text().splitlines()
        (tmp_path / "korvel.pro").write_bytes(b"localhost\r\nalice\r\nAlice\r\nLind\r\n\r\n\r\n")
        (tmp_path / "korvel.snd").write_bytes(b"\r\nHello Alice,\r\nfrom korvel to korvel.\r\n")
        t = start_korvel(run_in_terminal, tmp_path, services)
        choose_send(t, "s")
        send_plain(t, "alice", subject="Round trip")
        back_on_bar(t, timeout=10)
        [delivered] = opensmtpd.delivered(1)
        assert b"\nSubject: Round trip\n" in delivered.replace(b"\r\n", b"\n")

        # Receive: the password is known by now; the one message is listed and viewed.
        t.key("right", "enter")
        t.wait_for(" STATUS ", row=7)
        t.wait_until(lambda: "Round trip" in t.text(8), what="the message listed")
        t.key("f2")
        t.wait_until(lambda: "Hello Alice," in t.contents() and "Subject: Round trip" in t.contents(),
                     what="the message viewed")
        t.key("esc")
        t.wait_until(lambda: t.text(8, 64, 8) == "OPENED  ", what="marked opened")
        t.key("esc")
        back_on_bar(t)
        assert (tmp_path / "korvel.rec").read_bytes().replace(b"\r\n", b"\n").endswith(
            b"Hello Alice,\nfrom korvel to korvel.\n\n")
    finally:
        host.terminate()
        host.wait(timeout=10)
    # The mail host took no SMTP connection: only its mailbox services were used.
    services_used = {json.loads(line)["service"]
                     for line in (tmp_path / "host" / "log.jsonl").read_text().splitlines()}
    assert services_used == {"pop", "vesk"}
