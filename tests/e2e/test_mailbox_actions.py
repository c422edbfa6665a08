"""Delete*, Forward, Reply and Decode on the receive screen, against the local mail host."""
import binascii
import re

import pytest

from mail_session import (ERROR, NORMAL, MailHost, StatusHistory, answer, host, install,  # noqa: F401
                          list_row, message, open_receive, start_client, tag_rows, wait_list_ready,
                          write_profile, write_script)

DRAFT_HEAD = "\r\nIn Reply To The Following Mail Message...\r\n" + "-" * 80 + "\r\n"


@pytest.fixture
def client_dir(tmp_path):
    folder = tmp_path / "client"
    folder.mkdir()
    write_profile(folder, editor="editmail")
    # The editor: keeps a copy of what it was given, then adds a line when EDIT_LINE says so.
    write_script(folder, "editmail",
                 'cp "$1" "$1.given"\n'
                 'if [ -f edit.line ]; then cat edit.line >> "$1"; fi\n')
    return folder


def deleted_by(host):
    """The message numbers deleted, one list per pop connection that deleted any."""
    return [[e["deleted"] for e in r["events"] if "deleted" in e]
            for r in host.records("pop") if any("deleted" in e for e in r["events"])]


def send_with_defaults(t):
    """The prompts of a forward or reply send, MAIL TO, SUBJECT and CC, answered as offered."""
    t.wait_for("MAIL TO:", row=24, timeout=10)
    t.type("\r")
    t.wait_for("SUBJECT:", row=24)
    t.type("\r")
    t.wait_for("CC:", row=24)
    t.type("\r")


def test_tagged_messages_are_deleted_highest_first_each_in_its_own_connection(run_in_terminal, host, client_dir):
    h = host()
    for n in range(1, 9):
        h.deliver(message(n))
    t = start_client(run_in_terminal, client_dir, h)
    open_receive(t)
    tag_rows(t, 1, 4, 6)  # messages 7, 4 and 2
    history = StatusHistory(t)
    t.key("f6")
    answer(t, "   DO YOU WANT TO DELETE ALL TAGGED EMAIL FILES (Y/N)? ")
    t.wait_until(lambda: "Message 8" in list_row(t, 0) and "Message 6" in list_row(t, 1)
                 and list_row(t, 5).strip() == "", timeout=10, what="the list read again")
    assert deleted_by(h) == [[7], [4], [2]]
    for k in (1, 2, 3):
        assert history.saw(f"Deleting the tagged mail file, {k} of 3, please wait..."), history.shown
    assert [m.decode().split("Subject: ")[1].split("\n")[0] for m in h.messages()] == [
        f"Message {n}" for n in (1, 3, 5, 6, 8)]


def test_a_cancelled_delete_starts_the_session_again(run_in_terminal, host, client_dir):
    h = host()
    for n in range(1, 4):
        h.deliver(message(n))
    t = start_client(run_in_terminal, client_dir, h)
    open_receive(t)
    t.key("down")
    t.key("down")
    listings = len(h.records("vesk"))
    t.key("f6")
    answer(t, "ARE YOU SURE YOU WANT TO DELETE THIS EMAIL FILE (Y/N)? ", keys="n\r")
    t.wait_until(lambda: len(h.records("vesk")) > listings, timeout=10, what="a new listing")
    wait_list_ready(t)
    assert t.attr(8, 6) == 0x71 and t.attrs(9, 6, 66) == {NORMAL}  # back on the first message
    assert deleted_by(h) == [] and len(h.messages()) == 3


def test_a_delete_stops_when_the_mailbox_no_longer_matches_the_list(run_in_terminal, host, client_dir):
    h = host()
    for n in range(1, 4):
        h.deliver(message(n))
    t = start_client(run_in_terminal, client_dir, h)
    open_receive(t)
    h.deliver(message(4))  # arrives while the list is shown
    t.key("f6")
    answer(t, "ARE YOU SURE YOU WANT TO DELETE THIS EMAIL FILE (Y/N)? ")
    t.wait_for("Mailbox changed on <localhost>, listed again,", row=24, timeout=10)
    t.key("enter")
    t.wait_until(lambda: "Message 4" in list_row(t, 0), timeout=10, what="the new listing")
    assert deleted_by(h) == [] and len(h.messages()) == 4


@pytest.mark.parametrize("edit", [False, True])
def test_forward_sends_the_message_unchanged_or_as_edited(run_in_terminal, host, client_dir, edit):
    h = host()
    h.deliver(message(1, "The text to pass on.\n"))
    if edit:
        (client_dir / "edit.line").write_bytes(b"Added by the editor.\r\n")
    t = start_client(run_in_terminal, client_dir, h)
    open_receive(t)
    t.key("f8")
    answer(t, "DO YOU WANT TO EDIT THIS FORWARD MAIL (Y/N)?", keys=("y" if edit else "n") + "\r")
    answer(t, "DO YOU WANT TO SEND THIS FORWARD USING 'MAIL MANY' (Y/N)?", keys="\r")
    send_with_defaults(t)  # to bob@localhost, the sender
    t.wait_until(lambda: h.messages("bob"), timeout=10, what="the forward delivered")
    wait_list_ready(t)
    [sent] = h.sent_mail()
    fetched = (client_dir / "korvel.rec").read_bytes().decode().replace("\r\n", "\n")
    assert sent.startswith("Subject: Fwd: Message 1\n")
    assert sent.endswith(fetched)  # the message as it came, or as the editor left it
    assert fetched.startswith(message(1, "The text to pass on.\n"))
    assert ("Added by the editor." in fetched) == edit
    assert h.messages("bob")  # delivered


def test_reply_quotes_the_message_and_reaches_the_sender(run_in_terminal, host, client_dir):
    h = host()
    h.deliver("From: bob@localhost\nSubject: Two lines\n")
    (client_dir / "edit.line").write_bytes(b"My answer.\r\n")
    t = start_client(run_in_terminal, client_dir, h)
    open_receive(t)
    t.key("f9")
    t.wait_for("MAIL TO:", row=24, timeout=10)
    assert t.text(24, 15, 13) == "bob@localhost"
    send_with_defaults(t)
    t.wait_until(lambda: h.messages("bob"), timeout=10, what="the reply delivered")
    wait_list_ready(t)
    assert (client_dir / "korvel.rec.given").read_bytes() == (
        DRAFT_HEAD.encode() + b">From: bob@localhost\r\n>Subject: Two lines\r\n>\r\n\r\n\r\n")
    [sent] = h.sent_mail()
    assert sent.startswith("Subject: Re: Two lines\n")
    assert sent.endswith("\nIn Reply To The Following Mail Message...\n" + "-" * 80 +
                         "\n>From: bob@localhost\n>Subject: Two lines\n>\n\n\nMy answer.\n")
    assert not (client_dir / "korvel.dlt").exists()


@pytest.mark.parametrize("ending", ["escape at the subject", "the recipient refused", "the data refused"])
def test_a_reply_that_is_not_delivered_is_kept_in_korvel_dlt(run_in_terminal, host, client_dir, ending):
    h = host()
    sender = "nobody@localhost" if ending == "the recipient refused" else "bob@localhost"
    h.deliver(message(1, sender=sender))
    # The host refuses a message with a line longer than it takes, once the text is sent.
    answer = b"x" * (1024 * 1024 + 1) if ending == "the data refused" else b"My answer."
    (client_dir / "edit.line").write_bytes(answer + b"\r\n")
    (client_dir / "korvel.dlt").write_bytes(b"An earlier reply.\r\n")
    t = start_client(run_in_terminal, client_dir, h)
    open_receive(t)
    t.key("f9")
    t.wait_for("MAIL TO:", row=24, timeout=10)
    t.type("\r")
    t.wait_for("SUBJECT:", row=24)
    if ending == "escape at the subject":
        t.key("esc")
    else:
        t.type("\r")
        t.wait_for("CC:", row=24)
        t.type("\r")
        if ending == "the recipient refused":
            t.wait_for("Cannot send to invalid user <nobody@localhost>", row=23, timeout=10)
        else:
            t.wait_for("ERROR sending data to the <localhost> SMTP server,", row=24, timeout=30)
        t.type("x")
    t.wait_for("Your reply was kept in 'korvel.dlt', press any key to continue...", row=24,
               timeout=10)
    assert t.attr(24, 40) == ERROR
    t.type("x")
    wait_list_ready(t)
    assert h.messages("bob") == []
    if ending != "the data refused":
        assert h.sent_mail() == []
    kept = (client_dir / "korvel.dlt").read_bytes()
    earlier, separator, draft = kept.split(b"\r\n", 2)
    assert earlier == b"An earlier reply."
    assert re.fullmatch(rb"----- Reply to <%s> not sent, \d\d \w{3} \d{4} \d\d:\d\d -----"
                        % sender.encode(), separator), separator
    assert draft == (client_dir / "korvel.rec.given").read_bytes() + answer + b"\r\n"


def test_a_reply_never_goes_to_a_mailing_list_left_by_an_escaped_mail_many(run_in_terminal, host, client_dir):
    h = host()
    h.deliver(message(1))
    (client_dir / "korvel.lst").write_bytes(b"ann@localhost\r\n")
    t = start_client(run_in_terminal, client_dir, h)
    open_receive(t)
    # A forward with Mail Many, given up at the list prompt: mail_many stays 'y'.
    t.key("f8")
    answer(t, "DO YOU WANT TO EDIT THIS FORWARD MAIL (Y/N)?", keys="\r")
    answer(t, "DO YOU WANT TO SEND THIS FORWARD USING 'MAIL MANY' (Y/N)?", keys="y\r")
    t.wait_for("MAILING LIST PATH-FILENAME:", row=24, timeout=10)
    t.key("esc")
    wait_list_ready(t)
    t.key("f9")
    t.wait_for("MAIL TO:", row=24, timeout=10)
    send_with_defaults(t)
    t.wait_until(lambda: h.messages("bob"), timeout=10, what="the reply delivered")
    assert len(h.messages("ann")) == 1


def test_a_reply_draft_that_cannot_be_written_leaves_the_message(run_in_terminal, host, client_dir):
    h = host()
    h.deliver(message(1))
    (client_dir / "korvel_.tmp").mkdir()  # in the way of the draft
    t = start_client(run_in_terminal, client_dir, h)
    open_receive(t)
    t.key("f9")
    t.wait_for("Could not open the 'korvel_.tmp' file,", row=24, timeout=10)
    t.key("enter")
    t.wait_for(" SUBJECT ", row=7, timeout=10)
    wait_list_ready(t)
    assert (client_dir / "korvel.rec").read_bytes() == message(1).replace("\n", "\r\n").encode()
    assert not (client_dir / "korvel.rec.given").exists() and h.messages("bob") == []


def encoded(name, data):
    """A uuencoded block under "begin 644 NAME", as a sender's program writes it."""
    code = b"".join(binascii.b2a_uu(data[i:i + 45]) for i in range(0, len(data), 45))
    return f"begin 644 {name}\n" + code.decode("latin-1") + "`\nend\n"


BLOB = bytes(range(256)) * 3 + b"\r\n\x1a\x00end"


def test_a_binary_message_is_decoded_instead_of_answered(run_in_terminal, host, client_dir):
    h = host()
    h.deliver(message(1, "Here is the file.\n\n" + encoded("blob.bin", BLOB)))
    install(client_dir, "uudecode")
    (client_dir / "blob.bin").write_bytes(b"an older file of that name")
    t = start_client(run_in_terminal, client_dir, h)
    open_receive(t)
    t.key("f9")
    t.wait_for("Binary Mail decoded to 'blob.bin', press any key to continue...", row=24, timeout=10)
    assert t.text(23, 0, 80) == "     The Decoded Binary Mail Message Was Placed in the KORVEL Directory...      "
    assert (client_dir / "blob.bin").read_bytes() == BLOB
    t.key("enter")
    t.wait_for(" SUBJECT ", row=7)
    wait_list_ready(t)
    assert "OPENED" in list_row(t, 0) and h.messages("bob") == []
    # Forward sends it as text, the begin line and the code as they came.
    t.key("f8")
    answer(t, "DO YOU WANT TO EDIT THIS FORWARD MAIL (Y/N)?", keys="\r")
    answer(t, "DO YOU WANT TO SEND THIS FORWARD USING 'MAIL MANY' (Y/N)?", keys="\r")
    send_with_defaults(t)
    t.wait_until(lambda: h.messages("bob"), timeout=10, what="the forward delivered")
    [sent] = h.sent_mail()
    assert sent.endswith(message(1, "Here is the file.\n\n" + encoded("blob.bin", BLOB)))


@pytest.mark.parametrize("name", ["korvel.pro", "KORVEL.PRO", "kvfilter", "run.bat"])
def test_a_binary_message_may_not_write_the_package_files(run_in_terminal, host, client_dir, name):
    h = host()
    h.deliver(message(1, encoded(name, b"overwritten\n")))
    install(client_dir, "uudecode", "kvfilter")
    profile = (client_dir / "korvel.pro").read_bytes()
    filter_program = (client_dir / "kvfilter").read_bytes()
    t = start_client(run_in_terminal, client_dir, h)
    open_receive(t)
    t.key("f2")
    t.wait_for("The Binary Mail's file name", row=23, timeout=10)
    t.wait_for("press any key to continue...", row=24)
    assert "is refused:" in t.text(23) and ERROR in t.attrs(24, 5, 60)
    t.key("enter")
    wait_list_ready(t)
    assert (client_dir / "korvel.pro").read_bytes() == profile
    assert (client_dir / "kvfilter").read_bytes() == filter_program
    assert not (client_dir / "run.bat").exists()


def test_decode_without_uudecode_says_so(run_in_terminal, host, client_dir):
    h = host()
    h.deliver(message(1, encoded("blob.bin", BLOB)))
    (client_dir / "blob.bin").write_bytes(b"kept")
    t = start_client(run_in_terminal, client_dir, h)
    open_receive(t)
    t.key("f2")
    t.wait_for("Could not find the 'uudecode.exe' file,", row=24, timeout=10)
    t.key("enter")
    wait_list_ready(t)
    assert (client_dir / "blob.bin").read_bytes() == b"kept"


def test_a_block_uudecode_refuses_is_not_reported_as_decoded(run_in_terminal, host, client_dir):
    h = host()
    h.deliver(message(1, "begin 644 blob.bin\nM this is no code at all\nend\n"))
    install(client_dir, "uudecode")
    (client_dir / "blob.bin").write_bytes(b"an older file of that name")
    t = start_client(run_in_terminal, client_dir, h)
    open_receive(t)
    t.key("f2")
    t.wait_for("was not decoded", row=24, timeout=10)
    t.key("enter")
    wait_list_ready(t)
    assert (client_dir / "blob.bin").read_bytes() == b"an older file of that name"


PASSED_OVER = [
    ("escape sequences after the name", "begin 644 a.txt\x1b]0;TITLE\x07\x1b[2J"),
    ("another mode", "begin 600 a.txt"),
    ("a 13-character name", "begin 644 a.txtaaaa.txt"),
]


@pytest.mark.parametrize("what,first", PASSED_OVER, ids=[p[0] for p in PASSED_OVER])
def test_decode_and_uudecode_pass_over_the_same_lines(run_in_terminal, host, client_dir, what, first):
    h = host()
    h.deliver(message(1, first + "\n" + encoded("good.bin", BLOB)))
    install(client_dir, "uudecode")
    (client_dir / "a.txt").write_bytes(b"the user's own file")
    t = start_client(run_in_terminal, client_dir, h)
    open_receive(t)
    t.key("f2")
    t.wait_for("Binary Mail decoded to 'good.bin', press any key to continue...", row=24, timeout=10)
    # No byte of the stranger's line reaches the terminal as a control sequence (a title, a
    # cleared screen), from korvel or from uudecode, which writes to the terminal itself.
    assert b"\x1b]0;" not in t.output and b"\x07\x1b[2J" not in t.output
    assert t.screen.title != "TITLE"
    assert (client_dir / "good.bin").read_bytes() == BLOB
    assert (client_dir / "a.txt").read_bytes() == b"the user's own file"
    t.key("enter")
    wait_list_ready(t)


# Some 200 KB, far more than one read; and 20 MB, past which the host's replies to ACKD and
# QUIT wait behind the text unsent, and the host ends the connection at the QUIT.
@pytest.mark.parametrize("lines", [3000, 300_000])
def test_a_long_message_is_deleted_though_only_its_start_is_read(run_in_terminal, host, client_dir,
                                                                 lines):
    h = host()
    h.deliver(message(1))
    h.deliver(message(2, ("x" * 70 + "\n") * lines))
    t = start_client(run_in_terminal, client_dir, h)
    open_receive(t)
    t.key("f6")
    answer(t, "ARE YOU SURE YOU WANT TO DELETE THIS EMAIL FILE (Y/N)? ")
    t.wait_until(lambda: "Message 1" in list_row(t, 0) and list_row(t, 1).strip() == "", timeout=10,
                 what="the list read again")
    assert deleted_by(h) == [[2]] and len(h.messages()) == 1
