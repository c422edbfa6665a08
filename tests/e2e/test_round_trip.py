"""A whole round of mail as a user goes through it: a fresh directory, the first start and the
profile, a letter to oneself, reading it, answering it, finding the answer, saving it and
deleting both, until the mailbox is empty; and a letter through a real SMTP server, read and
answered."""
import shutil

from terminal import SOURCE_DIR
from mail_session import (PASSWORD, MailHost, StatusHistory, answer, list_row, start_client,
                          tag_rows, wait_list_ready, write_profile, write_script)
from send_support import services_file
from test_opensmtpd import opensmtpd  # noqa: F401 (the fixture: OpenSMTPD with a Maildir)

HELP_FILES = ["kv_mail.hlp", "kv_main.hlp", "kv_send.hlp", "kv_recv.hlp", "kv_opts.hlp"]

# The user's editor: writes the letter into a new message file, adds an answer to a reply.
EDITOR = """case "$1" in
  *korvel.snd) printf '\\r\\nHello me,\\r\\nthis letter goes once round.\\r\\n' > "$1" ;;
  *) printf 'Received, thank you.\\r\\n' >> "$1" ;;
esac
"""


def replace(t, text):
    """Writes over what an input field offers and ends the text there (the field overwrites,
    and a Backspace after one more character cuts what is left of the old text)."""
    t.type(text + " ")
    t.key("backspace")
    t.key("enter")


def first_start(t):
    for _ in range(2):  # the two help files
        t.wait_for("BROWSE MODE:", row=24)
        t.key("esc")
    t.wait_for("FIRST NAME:", row=10)
    for value in ["Ann", "Lee", "ann", "localhost", "editmail", ""]:
        t.type(value + "\r")
    answer(t, "IS EVERYTHING CORRECT (Y/N)?", keys="\r")
    t.wait_for("System: ", row=23)


def send_menu(t, letter):
    t.type("S")
    t.wait_for("Binary Send")
    t.type(letter)


def back_on_bar(t, timeout=10):
    t.wait_until(lambda: t.text(24).startswith("   Help: F1"), timeout=timeout, what="the main bar")


def test_a_letter_goes_round_and_the_mailbox_ends_empty(run_in_terminal, tmp_path):
    folder = tmp_path / "fresh"
    folder.mkdir()
    for name in HELP_FILES:
        shutil.copy(SOURCE_DIR / "help" / name, folder / name)
    write_script(folder, "editmail", EDITOR)
    host = MailHost(tmp_path / "host")
    try:
        t = start_client(run_in_terminal, folder, host, wait=False)
        first_start(t)
        assert (folder / "korvel.pro").read_bytes() == b"localhost\r\nann\r\nAnn\r\nLee\r\neditmail\r\n\r\n"

        # Write the letter, then send it to oneself.
        send_menu(t, "e")
        answer(t, "PATH-FILENAME TO EDIT:", keys="\r")
        t.wait_until(lambda: (folder / "korvel.snd").exists() and "Binary Send" in t.contents(),
                     what="the letter written, the pull-down back")
        t.type("s")
        answer(t, "password:", keys=PASSWORD + "\r")
        answer(t, "PATH-FILENAME TO SEND:", keys="\r")
        t.wait_for("MAIL TO:", row=24, timeout=10)
        replace(t, "ann@localhost")
        t.wait_for("SUBJECT:", row=24)
        replace(t, "Round trip")
        answer(t, "CC:", keys="\r")
        back_on_bar(t)
        assert len(host.messages()) == 1

        # Receive: the password is known by now.
        t.type("r")
        t.wait_for(" SUBJECT ", row=7, timeout=10)
        wait_list_ready(t)
        assert "Round trip" in list_row(t, 0)
        t.key("f2")
        t.wait_for("this letter goes once round.", timeout=10)
        t.key("esc")
        wait_list_ready(t)
        assert "OPENED" in list_row(t, 0)

        # Reply: the answer goes back to the sender, oneself.
        t.key("f9")
        t.wait_for("MAIL TO:", row=24, timeout=10)
        assert t.text(24, 15, 5) == "<ann>"
        t.key("enter")
        t.wait_for("SUBJECT:", row=24)
        assert t.text(24, 15, 10) == "Round trip"
        t.key("enter")
        answer(t, "CC:", keys="\r")
        # The session starts again and lists the answer on top.
        t.wait_until(lambda: "Re: Round trip" in list_row(t, 0), timeout=10, what="the reply listed")
        wait_list_ready(t)
        t.key("esc")
        back_on_bar(t)
        t.type("r")  # and again, from the bar
        t.wait_until(lambda: "Re: Round trip" in list_row(t, 0) and "Round trip" in list_row(t, 1),
                     timeout=10, what="both listed")
        wait_list_ready(t)
        reply = host.messages()[1].decode()
        assert "Subject: Re: Round trip" in reply
        assert ">Subject: Round trip\n>\n>Hello me,\n>this letter goes once round.\n" in reply
        assert ">\n\n\nReceived, thank you.\n" in reply

        # Save the answer to a DOS mailbox.
        t.key("f4")
        t.wait_for("ENTER '?' OR DOS MAILBOX PATH-FILENAME:", row=24)
        replace(t, "answers.box")
        wait_list_ready(t)
        saved = (folder / "answers.box").read_bytes()
        assert b"Subject: Re: Round trip\r\n" in saved and b"\r\nReceived, thank you.\r\n" in saved
        assert b"\r\r" not in saved and saved.count(b"\n") == saved.count(b"\r\n")

        # Delete both: the mailbox is empty, the receive ends and forgets the password.
        tag_rows(t, 0, 1)
        history = StatusHistory(t)
        t.key("f6")
        answer(t, "   DO YOU WANT TO DELETE ALL TAGGED EMAIL FILES (Y/N)? ")
        back_on_bar(t)
        assert history.saw("You Have No Messages on <localhost>... "), history.shown
        assert host.messages() == []
        t.type("r")
        t.wait_for("password:", row=24)  # asked again
        t.key("esc")
        back_on_bar(t)
    finally:
        host.stop()


def test_a_letter_through_opensmtpd_is_received_viewed_and_answered(run_in_terminal, tmp_path, opensmtpd):
    # OpenSMTPD delivers into its Maildir; the mail host serves that Maildir as ann's mailbox.
    host = MailHost(tmp_path / "host", maildir=opensmtpd.maildir)
    folder = tmp_path / "client"
    folder.mkdir()
    write_profile(folder, editor="editmail")
    write_script(folder, "editmail", EDITOR)
    (folder / "korvel.snd").write_bytes(b"\r\nHello Alice,\r\nthis one passes a real server.\r\n")
    ports = {}
    for line in host.services.read_text().splitlines():
        if line and not line.startswith("#"):
            name, port = line.split()[:2]
            ports[name] = int(port.split("/")[0])
    services = services_file(tmp_path / "services", opensmtpd.port, ports["pop"], ports["vesk"])
    try:
        t = start_client(run_in_terminal, folder, host, KVHOST_SERVICES=str(services))
        send_menu(t, "s")
        answer(t, "password:", keys=PASSWORD + "\r")
        answer(t, "PATH-FILENAME TO SEND:", keys="\r")
        t.wait_for("MAIL TO:", row=24, timeout=10)
        replace(t, "alice")
        t.wait_for("SUBJECT:", row=24)
        replace(t, "Through a server")
        answer(t, "CC:", keys="\r")
        back_on_bar(t)
        assert any(b"Subject: Through a server" in m for m in opensmtpd.delivered(1)), opensmtpd.log_text()

        t.type("r")
        t.wait_for(" SUBJECT ", row=7, timeout=10)
        wait_list_ready(t)
        assert "Through a server" in list_row(t, 0)
        t.key("f2")
        t.wait_for("this one passes a real server.", timeout=10)
        t.key("esc")
        wait_list_ready(t)
        assert "OPENED" in list_row(t, 0)

        t.key("f9")
        t.wait_for("MAIL TO:", row=24, timeout=10)
        replace(t, "alice")  # the server's return path names this machine, not an alias of it
        t.wait_for("SUBJECT:", row=24)
        assert t.text(24, 15, 16) == "Through a server"
        t.key("enter")
        answer(t, "CC:", keys="\r")
        # The server delivers when it will: the next receive lists the reply.
        reply = [m for m in opensmtpd.delivered(2) if b"Subject: Re: Through a server" in m]
        assert reply, opensmtpd.log_text()
        text = reply[0].replace(b"\r\n", b"\n")
        assert b">Hello Alice,\n>this one passes a real server.\n" in text
        assert b"\n\n\nReceived, thank you.\n" in text
        wait_list_ready(t)
        t.key("esc")
        back_on_bar(t)
        t.type("r")
        t.wait_until(lambda: "Re: Through a server" in list_row(t, 0), timeout=10, what="the reply listed")
        wait_list_ready(t)
        t.key("esc")
        back_on_bar(t)
    finally:
        host.stop()
