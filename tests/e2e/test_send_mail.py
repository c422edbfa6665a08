"""Sending mail as a user does it: korvel in a pseudo-terminal, the Send menu, the prompts on
row 24, and the exact bytes that reach the SMTP server, read back from the mail host's log."""
import os
import shutil

import pytest

from terminal import program
from send_support import (LOCAL_HOST, FakeSmtp, MailHost, answer, back_on_bar, choose_send,
                          free_port, send_plain, services_file, start_korvel, wait_row)

HEAD = f"HELO {LOCAL_HOST}\nMAIL FROM:<ann>\n".encode()


@pytest.fixture
def host(tmp_path):
    h = MailHost(tmp_path / "host")
    yield h
    h.stop()


@pytest.fixture
def korvel_on(run_in_terminal, tmp_path, host):
    def start(**extra):
        return start_korvel(run_in_terminal, tmp_path, host.services, **extra)
    return start


def rcpts(*names):
    return b"".join(b"RCPT TO:<" + n.encode() + b">\n" for n in names)


def test_plain_send_to_two_recipients_and_a_carbon_copy(korvel_on, host, tmp_path):
    (tmp_path / "korvel.snd").write_bytes(b"Hello,\r\nsee you at noon.\r\n")
    term = korvel_on()
    choose_send(term, "s")
    send_plain(term, "alice bob", subject="Lunch", cc="carol")
    back_on_bar(term)
    assert host.received() == (HEAD + rcpts("alice", "bob", "carol") + b"DATA\n"
                               b"Subject: Lunch\nHello,\nsee you at noon.\n\n.\nQUIT \n")
    for user in ("alice", "bob", "carol"):
        [message] = host.messages(user)
        assert b"Subject: Lunch\n" in message
        assert message.endswith(b"\n\nHello,\nsee you at noon.\n\n")
    # The next plain send starts with an empty subject and no carbon copies.
    choose_send(term, "s", password=False)
    wait_row(term, "PATH-FILENAME TO SEND:")
    term.key("enter")
    wait_row(term, "MAIL TO:")
    term.key("enter")
    wait_row(term, "SUBJECT:")
    assert term.text(24, 15).strip() == ""
    term.key("enter")
    wait_row(term, "CC:")
    assert term.text(24, 15).strip() == ""
    term.key("esc")
    back_on_bar(term)


ATTR_NORMAL, ATTR_PROMPT, ATTR_FIELD, ATTR_ERROR = 0x1F, 0x1E, 0x1B, 0x4F


def test_each_prompt_at_its_place(korvel_on, host, tmp_path):
    (tmp_path / "korvel.snd").write_bytes(b"text\n")
    (tmp_path / "korvel.sig").write_bytes(b"-- \nAnn\n")
    term = korvel_on()
    choose_send(term, "s")
    wait_row(term, "ENTER '?' OR PATH-FILENAME TO SEND:")
    assert term.text(24, 3, 35) == "ENTER '?' OR PATH-FILENAME TO SEND:"
    assert term.attr(24, 3) == ATTR_NORMAL and term.attr(24, 0) == ATTR_NORMAL
    assert term.text(24, 40, 10) == "korvel.snd" and term.attr(24, 40) == ATTR_FIELD
    term.key("enter")
    wait_row(term, "DO YOU WANT TO APPEND YOUR SIGNATURE FILE (Y/N)?")
    assert term.text(24, 14, 48) == "DO YOU WANT TO APPEND YOUR SIGNATURE FILE (Y/N)?"
    assert term.text(24, 64, 1) == "n"
    term.key("enter")
    wait_row(term, "MAIL TO:")
    assert term.text(24, 5, 8) == "MAIL TO:" and term.attr(24, 5) == ATTR_PROMPT
    assert term.attr(24, 0) == ATTR_PROMPT
    # An empty field is asked for again.
    term.key("enter")
    wait_row(term, "Please enter a user(s) alias to mail to,")
    assert term.attr(24, 40) == ATTR_ERROR
    term.key("enter")
    wait_row(term, "MAIL TO:")
    term.type("alice")
    assert term.text(24, 15, 5) == "alice" and term.attr(24, 15) == ATTR_FIELD
    term.key("enter")
    wait_row(term, "SUBJECT:")
    assert term.text(24, 5, 8) == "SUBJECT:" and term.attr(24, 5) == ATTR_PROMPT
    term.key("enter")
    wait_row(term, "CC:")
    assert term.text(24, 10, 3) == "CC:" and term.attr(24, 10) == ATTR_PROMPT
    term.key("enter")
    back_on_bar(term)
    assert host.received() == (HEAD + rcpts("alice") + b"DATA\nSubject: \ntext\n\n.\nQUIT \n")


def test_recipients_are_taken_in_the_order_typed(korvel_on, host, tmp_path):
    (tmp_path / "korvel.snd").write_bytes(b"x\n")
    term = korvel_on()
    choose_send(term, "s")
    send_plain(term, "alice, bob;carol")
    back_on_bar(term)
    assert host.received() == HEAD + rcpts("alice", "bob", "carol") + (
        b"DATA\nSubject: \nx\n\n.\nQUIT \n")
    # The split is made in the field: the next send offers the first recipient.
    choose_send(term, "s", password=False)
    wait_row(term, "PATH-FILENAME TO SEND:")
    term.key("enter")
    wait_row(term, "MAIL TO:")
    assert term.text(24, 15, 7) == "alice  "
    term.key("esc")
    back_on_bar(term)


def test_a_refused_recipient_is_shown_and_the_others_get_the_message(korvel_on, host, tmp_path):
    (tmp_path / "korvel.snd").write_bytes(b"for two of three\n")
    term = korvel_on()
    choose_send(term, "s")
    send_plain(term, "alice nobody carol")
    wait_row(term, "Cannot send to invalid user <nobody>", row=23)
    wait_row(term, "via <localhost>, press any key to continue...")
    assert term.attr(23, 40) == ATTR_ERROR
    term.key("enter")
    back_on_bar(term)
    assert host.received() == HEAD + rcpts("alice", "nobody", "carol") + (
        b"DATA\nSubject: \nfor two of three\n\n.\nQUIT \n")
    assert len(host.messages("alice")) == 1 and len(host.messages("carol")) == 1


def test_a_recipient_in_angle_brackets_is_sent_in_one_pair(korvel_on, host, tmp_path):
    (tmp_path / "korvel.snd").write_bytes(b"x\n")
    term = korvel_on()
    choose_send(term, "s")
    send_plain(term, "<alice@localhost> bob", cc="<carol>")
    back_on_bar(term)
    assert host.received() == HEAD + (b"RCPT TO:<alice@localhost>\nRCPT TO:<bob>\n"
                                      b"RCPT TO:<carol>\nDATA\nSubject: \nx\n\n.\nQUIT \n")


@pytest.mark.parametrize("how", ["only separators", "escape at CC", "escape at subject"])
def test_nothing_is_sent_without_a_recipient_or_after_escape(korvel_on, host, tmp_path, how):
    (tmp_path / "korvel.snd").write_bytes(b"x\n")
    term = korvel_on()
    choose_send(term, "s")
    wait_row(term, "PATH-FILENAME TO SEND:")
    term.key("enter")
    wait_row(term, "MAIL TO:")
    answer(term, " ,; ,\t" if how == "only separators" else "alice bob")
    wait_row(term, "SUBJECT:")
    if how == "escape at subject":
        term.key("esc")
    else:
        term.key("enter")
        wait_row(term, "CC:")
        term.type("carol")
        term.key("esc" if how == "escape at CC" else "enter")
    back_on_bar(term)
    assert host.received() == HEAD + b"QUIT \n"
    assert all(host.messages(u) == [] for u in ("alice", "bob", "carol"))


def test_a_mailing_list(korvel_on, host, tmp_path):
    (tmp_path / "korvel.snd").write_bytes(b"to the list\n")
    # An empty line (passed over), a line of blanks (an empty recipient, refused), a line
    # with leading blanks and a last line without a line feed, which loses its last character.
    (tmp_path / "korvel.lst").write_bytes(b"alice\r\n\r\n   \r\n   bob\r\ncarolx")
    term = korvel_on()
    choose_send(term, "m")
    wait_row(term, "PATH-FILENAME TO SEND:")
    term.key("enter")
    wait_row(term, "ENTER '?' OR MAILING LIST PATH-FILENAME:")
    assert term.text(24, 1, 40) == "ENTER '?' OR MAILING LIST PATH-FILENAME:"
    assert term.text(24, 43, 10) == "korvel.lst"
    term.key("enter")
    wait_row(term, "SUBJECT:")
    answer(term, "News")
    wait_row(term, "CC:")
    term.key("enter")
    wait_row(term, "Cannot send to invalid user <   >", row=23)
    term.key("enter")
    back_on_bar(term)
    assert host.received() == HEAD + b"RCPT TO:<alice>\nRCPT TO:<>\nRCPT TO:<bob>\n" + (
        b"RCPT TO:<carol>\nDATA\nSubject: News\nto the list\n\n.\nQUIT \n")
    # mail_many is set back after the hand-over: the next plain send asks "MAIL TO:".
    choose_send(term, "s", password=False)
    wait_row(term, "PATH-FILENAME TO SEND:")
    term.key("enter")
    wait_row(term, "MAIL TO:")
    term.key("esc")
    back_on_bar(term)


def text_sent(received):
    """The message text between the Subject line and the end of the data."""
    data = received.split(b"DATA\n", 1)[1]
    assert data.endswith(b"\n.\nQUIT \n")
    return data[:-len(b"\n.\nQUIT \n")]


@pytest.mark.parametrize("name,file_bytes,sent", [
    ("1,100 bytes in three chunks", bytes(range(32, 127)) * 11 + b"y" * 55,
     bytes(range(32, 127)) * 11 + b"y" * 55),
    ("a lone dot, also at a chunk's start", b"a\n.\n" + b"x" * 507 + b"\n.\nz\n",
     b"a\n..\n" + b"x" * 507 + b"\n..\nz\n"),
    ("dots that begin longer lines", b".hidden\nnot.this\n..two\n", b"..hidden\nnot.this\n...two\n"),
    ("CR LF and a Ctrl-Z", b"one\r\ntwo\r\n\x1athree\r\n", b"one\ntwo\n"),
    ("a zero byte", b"nul\x00here\n", b"nul\x00here\n"),
    ("an empty file", b"", b""),
])
def test_the_text_goes_out_as_the_file_reads(korvel_on, host, tmp_path, name, file_bytes, sent):
    (tmp_path / "korvel.snd").write_bytes(file_bytes)
    term = korvel_on()
    choose_send(term, "s")
    send_plain(term, "alice", subject="T")
    back_on_bar(term)
    assert text_sent(host.received()) == b"Subject: T\n" + sent


def test_the_signature_follows_the_text(korvel_on, host, tmp_path):
    (tmp_path / "korvel.snd").write_bytes(b"text\r\n")
    (tmp_path / "korvel.sig").write_bytes(b".signed\r\nAnn\r\n")
    term = korvel_on()
    choose_send(term, "s")
    wait_row(term, "PATH-FILENAME TO SEND:")
    term.key("enter")
    wait_row(term, "SIGNATURE FILE (Y/N)?")
    term.type("y")
    term.key("enter")
    wait_row(term, "MAIL TO:")
    answer(term, "alice")
    wait_row(term, "SUBJECT:")
    term.key("enter")
    wait_row(term, "CC:")
    term.key("enter")
    back_on_bar(term)
    assert text_sent(host.received()) == b"Subject: \ntext\n\n..signed\nAnn\n"


def install_tools(folder):
    for tool in ("uuencode", "uudecode"):
        shutil.copy(program(tool), folder / tool)


def test_binary_send(korvel_on, host, tmp_path):
    install_tools(tmp_path)
    data = bytes(range(256)) * 4
    (tmp_path / "photo.jpg").write_bytes(data)
    (tmp_path / "korvel.sig").write_bytes(b"never sent\n")
    (tmp_path / "korvel_.bin").write_bytes(b"left from a failed send\n")
    term = korvel_on()
    choose_send(term, "b")
    wait_row(term, "ENTER '?' OR PATH-FILENAME TO BINARY:")
    assert term.text(24, 1, 37) == "ENTER '?' OR PATH-FILENAME TO BINARY:"
    answer(term, "photo.jpg")
    # No signature question for a binary send.
    wait_row(term, "MAIL TO:")
    answer(term, "alice")
    wait_row(term, "SUBJECT:")
    answer(term, "the photo")
    wait_row(term, "CC:")
    term.key("enter")
    back_on_bar(term)
    text = text_sent(host.received())
    assert text.startswith(b"Subject: Bin: the photo\nbegin 644 photo.jpg\n")
    assert b"never sent" not in text
    assert not (tmp_path / "korvel_.bin").exists()
    out = tmp_path / "out"
    out.mkdir()
    (out / "mail").write_bytes(text)
    shutil.copy(program("uudecode"), out / "uudecode")
    assert os.system(f"cd '{out}' && ./uudecode mail") == 0
    assert (out / "photo.jpg").read_bytes() == data


def test_binary_send_without_uuencode_asks_nothing(korvel_on, host, tmp_path):
    term = korvel_on()
    choose_send(term, "b", password=False)
    wait_row(term, "Could not find the 'uuencode.exe' file,")
    term.key("enter")
    back_on_bar(term)
    assert host.records("vesk", timeout=0.5) == [] and host.records("smtp", timeout=0.5) == []


def test_a_failed_encoding_is_reported_and_nothing_delivered(korvel_on, host, tmp_path):
    # An encoder that leaves nothing, as one that fails does.
    (tmp_path / "uuencode").write_text("#!/bin/sh\nexit 1\n")
    (tmp_path / "uuencode").chmod(0o755)
    (tmp_path / "photo.jpg").write_bytes(b"x")
    term = korvel_on()
    choose_send(term, "b")
    wait_row(term, "PATH-FILENAME TO BINARY:")
    answer(term, "photo.jpg")
    wait_row(term, "MAIL TO:")
    answer(term, "alice")
    wait_row(term, "SUBJECT:")
    term.key("enter")
    wait_row(term, "CC:")
    term.key("enter")
    wait_row(term, "Could not open the 'korvel_.bin' file,")
    term.key("enter")
    back_on_bar(term)
    # The server is left reading message text, where a QUIT would be text too: the
    # connection is closed instead, and the unfinished message is dropped.
    assert host.received() == HEAD + rcpts("alice") + b"DATA\n"
    assert host.messages("alice") == []


@pytest.fixture
def korvel_with_smtp(run_in_terminal, tmp_path, host):
    """korvel whose "smtp" is another server (the mail host still checks the password)."""
    def start(smtp_port, **extra):
        ports = host.ports()
        services = services_file(tmp_path / "services", smtp_port, ports["pop"], ports["vesk"])
        return start_korvel(run_in_terminal, tmp_path, services, **extra)
    return start


def test_a_greeting_that_is_not_220(korvel_with_smtp):
    fake = FakeSmtp("bad-greeting")
    try:
        term = korvel_with_smtp(fake.port)
        choose_send(term, "s")
        wait_row(term, "<localhost> SMTP server not ready for mail,")
        term.key("enter")
        back_on_bar(term)
        # Nothing is asked and the connection ends with QUIT.
        assert bytes(fake.received[-1]) == b"QUIT \n"
    finally:
        fake.stop()


def test_a_server_that_closes_after_its_greeting(korvel_with_smtp, tmp_path):
    (tmp_path / "korvel.snd").write_bytes(b"x\n")
    fake = FakeSmtp("close-after-greeting")
    try:
        term = korvel_with_smtp(fake.port)
        choose_send(term, "s")
        # Its HELO is never answered: each failure is shown and acknowledged in turn (a read
        # that meets the reset connection reports that first).
        shown = []
        wait_row(term, "press any key")
        while "ESC" not in term.text(24):
            if "press any key" in term.text(24):
                shown.append(term.text(24).strip())
                term.key("enter")
            term.pump(0.2)
            assert len(shown) < 6, shown
        assert "HELLO command error from <localhost> SMTP server, press any key to continue..." in shown
        assert not any("TO SEND:" in s for s in shown)
        back_on_bar(term)
    finally:
        fake.stop()


def test_a_greeting_that_never_comes(korvel_with_smtp):
    fake = FakeSmtp("stall")
    try:
        term = korvel_with_smtp(fake.port, KVHOST_READ_TIMEOUT="1")
        choose_send(term, "s")
        wait_row(term, "SMTP Read Error:  '60' on <localhost>,", timeout=10)
        term.key("enter")
        back_on_bar(term)
        # No QUIT on a connection that could not be read.
        assert bytes(fake.received[-1]) == b""
    finally:
        fake.stop()


def descriptors(term):
    return sorted(os.listdir(f"/proc/{term.child.pid}/fd"))


def test_failed_sends_leave_no_descriptor_open(korvel_with_smtp, tmp_path):
    (tmp_path / "korvel.snd").write_bytes(b"x\n")
    fakes = {b: FakeSmtp(b) for b in ("bad-greeting", "close-after-greeting", "stall")}
    try:
        term = korvel_with_smtp(fakes["bad-greeting"].port, KVHOST_READ_TIMEOUT="1")
        choose_send(term, "s")
        wait_row(term, "not ready for mail,")
        term.key("enter")
        back_on_bar(term)
        before = descriptors(term)
        kinds = ["bad-greeting", "close-after-greeting", "stall", "refused"]
        for i in range(20):
            kind = kinds[i % len(kinds)]
            port = free_port() if kind == "refused" else fakes[kind].port
            ports = services_file(tmp_path / "services", port, 1, 1)
            del ports  # the services file is read anew at each lookup
            choose_send(term, "s", password=False)
            wait_row(term, "press any key", timeout=10)
            while "ESC" not in term.text(24):
                if "press any key" in term.text(24):
                    term.key("enter")
                term.pump(0.2)
            assert descriptors(term) == before, (i, kind)
    finally:
        for fake in fakes.values():
            fake.stop()


def test_a_question_mark_opens_the_picker_and_escape_there_ends_the_send(korvel_on, host,
                                                                         tmp_path):
    term = korvel_on()
    choose_send(term, "s")
    wait_row(term, "PATH-FILENAME TO SEND:")
    answer(term, "?")
    term.wait_for("ESC=EXIT", row=24)
    term.key("esc")
    back_on_bar(term)
    assert host.received() == f"HELO {LOCAL_HOST}\nQUIT \n".encode()
    choose_send(term, "s", password=False)
    wait_row(term, "PATH-FILENAME TO SEND:")
    assert term.text(24, 40, 11) == "korvel.snd "
    term.key("esc")
    back_on_bar(term)


def test_a_file_that_cannot_be_opened_is_asked_for_again(korvel_on, host, tmp_path):
    (tmp_path / "real.txt").write_bytes(b"found\n")
    term = korvel_on()
    choose_send(term, "s")
    wait_row(term, "PATH-FILENAME TO SEND:")
    answer(term, "missing.txt")
    wait_row(term, "Could not open the 'missing.txt' file,")
    term.key("enter")
    wait_row(term, "PATH-FILENAME TO SEND:")
    answer(term, "real.txt")
    wait_row(term, "MAIL TO:")
    answer(term, "alice")
    wait_row(term, "SUBJECT:")
    term.key("enter")
    wait_row(term, "CC:")
    term.key("enter")
    back_on_bar(term)
    assert text_sent(host.received()) == b"Subject: \nfound\n"


def test_the_progress_shown_while_the_server_answers(korvel_with_smtp, tmp_path):
    (tmp_path / "korvel.snd").write_bytes(b"x" * 1100)
    fake = FakeSmtp("slow", delay=0.6)
    try:
        # Real pauses (at half their length), so that the messages stand long enough.
        term = korvel_with_smtp(fake.port, KVHOST_TIME_SCALE="0.5")
        choose_send(term, "s")
        wait_row(term, "Beginning the send process on <localhost>, please wait...")
        wait_row(term, "PATH-FILENAME TO SEND:")
        term.key("enter")
        wait_row(term, "MAIL TO:")
        answer(term, "alice bob")
        wait_row(term, "SUBJECT:")
        term.key("enter")
        wait_row(term, "CC:")
        answer(term, "carol")
        for shown in ("Mailing to <alice> via <localhost>... ", "Mailing to <bob> via <localhost>... ",
                      "CC: to <carol> via <localhost>... ",
                      "Sending mail buffer '3', please wait... ",
                      "All mail buffers sent, please wait... ", "MAIL DELIVERY COMPLETED... ",
                      "CC: MAIL DELIVERY COMPLETED... "):
            wait_row(term, shown)
            assert term.attr(24, 40) == 0x2F
        back_on_bar(term, timeout=10)
        assert bytes(fake.received[-1]).endswith(b"DATA\nSubject: \n" + b"x" * 1100 + b"\n.\nQUIT \n")
    finally:
        fake.stop()
