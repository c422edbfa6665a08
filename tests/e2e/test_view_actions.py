"""View, Mfilter, Print* and Save* on the receive screen, against the local mail host."""
import pytest

from terminal import base_environment, program
from mail_session import (ERROR, NORMAL, MailHost, StatusHistory, answer, client_dir,  # noqa: F401
                          host, install, list_row, message, open_receive, start_client, tag_rows,
                          wait_list_ready, write_profile, write_script)


def lines(count, start=1):
    return "".join(f"line {k}\n" for k in range(start, start + count))


def printer(client_dir):
    """KVHOST_PRINTER for a printer that appends what it gets to the file "printed"."""
    return {"KVHOST_PRINTER": f"cat >> {client_dir / 'printed'}"}


def counting_filter(client_dir):
    """kvfilter behind a wrapper that notes every run in "filter.runs"."""
    install(client_dir, "kvfilter")
    (client_dir / "kvfilter").rename(client_dir / "realfilter")
    write_script(client_dir, "kvfilter", f'echo "$@" >> {client_dir / "filter.runs"}\n'
                                         f'exec {client_dir / "realfilter"} "$@"\n')


def filter_runs(client_dir):
    runs = client_dir / "filter.runs"
    return runs.read_text().splitlines() if runs.exists() else []


def close_browser(t):
    t.key("esc")
    wait_list_ready(t)


def test_mfilter_filters_once_while_the_message_stays_highlighted(run_in_terminal, host, client_dir):
    h = host()
    h.deliver(message(1))
    h.deliver(message(2, "Bold~b1 words and ~0Aa code~97a second line ~83cut off here\n"))
    counting_filter(client_dir)
    t = start_client(run_in_terminal, client_dir, h)
    open_receive(t)
    t.key("f7")
    t.wait_for("Bold words and a code", timeout=10)
    assert "a second line" in t.contents() and "~" not in t.contents() and "cut off" not in t.contents()
    assert len(filter_runs(client_dir)) == 1
    close_browser(t)
    t.key("f7")
    t.wait_for("Bold words and a code", timeout=10)
    close_browser(t)
    assert len(filter_runs(client_dir)) == 1
    # Away and back: the message is fetched again, so it is filtered again.
    t.key("down")
    t.key("up")
    t.key("f7")
    t.wait_for("Bold words and a code", timeout=10)
    close_browser(t)
    assert len(filter_runs(client_dir)) == 2


def test_mfilter_without_the_filter_shows_the_message_as_it_came(run_in_terminal, host, client_dir):
    h = host()
    h.deliver(message(1, "Bold~b1 words\n"))
    t = start_client(run_in_terminal, client_dir, h)
    open_receive(t)
    t.key("f7")
    t.wait_for("Could not find the 'kvfilter.exe' file,", row=24)
    t.key("enter")
    t.wait_for("Bold~b1 words", timeout=10)


def test_the_browser_takes_100000_announced_bytes_and_refuses_one_more(run_in_terminal, host, client_dir):
    h = host()
    head = "From: bob@localhost\nSubject: Big\n\n"
    for size in (100001, 100000):  # the newest first in the list
        body_size = size - len(head)
        body = ("x" * 99 + "\n") * (body_size // 100) + "y" * (body_size % 100 - 1) + "\n"
        h.deliver(head + body)
    t = start_client(run_in_terminal, client_dir, h)
    open_receive(t)
    t.key("f2")
    t.wait_for("Subject: Big", timeout=10)
    close_browser(t)
    t.key("down")
    t.key("f2")
    t.wait_for("The 'korvel.rec' file is too large to browse,", row=24, timeout=10)
    assert ERROR in t.attrs(24, 10, 40)
    t.key("enter")
    wait_list_ready(t)


def print_highlighted(t, missing_filter=True):
    t.key("f3")
    answer(t, "IS YOUR PRINTER ONLINE (Y/N)?")
    if missing_filter:
        t.wait_for("Could not find 'kvfilter.exe' to filter the file,", row=24, timeout=10)
        t.key("enter")
    wait_list_ready(t)


@pytest.mark.parametrize("crlf", [False, True])
def test_print_lays_the_message_out_in_pages_of_56_lines(run_in_terminal, host, client_dir, crlf):
    h = host(*(["--crlf"] if crlf else []))
    head = "From: bob@localhost\nSubject: Pages\n\n"  # three lines
    cases = [
        # (message, the form feeds it is printed with)
        (head + lines(53), lambda text: text + "\f\f"),  # 56 lines: a page and an empty one
        (head + lines(54), lambda text: text[:text.index("line 54")] + "\f" + "line 54\n\f"),
        # 53 lines, the first 511 characters of the long one the 54th, its rest the 55th, "last"
        # the 56th: the page ends after "last".
        (head + lines(50) + "z" * 600 + "\nlast\n", lambda text: text + "\f\f"),
    ]
    for text, _ in reversed(cases):  # the first case the newest, on the first row
        h.deliver(text)
    t = start_client(run_in_terminal, client_dir, h, **printer(client_dir))
    open_receive(t)
    printed = client_dir / "printed"
    # Unfiltered, the lines end as the fetch stored them: CR CR LF when they came with CR LF.
    end = "\r\r\n" if crlf else "\r\n"
    for row, (text, laid_out) in enumerate(cases):
        if row:
            t.key("down")
        before = len(printed.read_bytes()) if printed.exists() else 0
        print_highlighted(t)
        assert printed.read_bytes()[before:] == laid_out(text).replace("\n", end).encode(), row
    assert not (client_dir / "korvel_.tmp").exists()


def test_print_of_a_filtered_message_and_without_a_printer(run_in_terminal, host, client_dir):
    h = host("--crlf")
    h.deliver(message(1, "Bold~b1 words\nsecond\n"))
    install(client_dir, "kvfilter")
    t = start_client(run_in_terminal, client_dir, h, **printer(client_dir))
    open_receive(t)
    print_highlighted(t, missing_filter=False)
    # The filter takes out every carriage return and adds a line break at the end.
    assert (client_dir / "printed").read_bytes() == (
        b"From: bob@localhost\r\nSubject: Message 1\r\n\r\nBold words\r\nsecond\r\n\r\n\f")
    t.key("esc")
    t.wait_for("ESC", row=24)


def test_without_a_printer_command_nothing_is_printed(run_in_terminal, host, client_dir):
    h = host()
    h.deliver(message(1))
    install(client_dir, "kvfilter")
    (client_dir / "bin").mkdir()
    t = start_client(run_in_terminal, client_dir, h, PATH=str(client_dir / "bin"))
    open_receive(t)
    t.key("f3")
    answer(t, "IS YOUR PRINTER ONLINE (Y/N)?")
    t.wait_for("No printer: set KVHOST_PRINTER or install lpr, press any key to continue...",
               row=24, timeout=10)
    assert ERROR in t.attrs(24, 10, 40)
    t.key("enter")
    wait_list_ready(t)
    assert not (client_dir / "korvel_.tmp").exists()


def test_three_tagged_messages_are_printed_and_saved_in_list_order(run_in_terminal, host, client_dir):
    h = host()
    for n in range(1, 6):
        h.deliver(message(n))
    t = start_client(run_in_terminal, client_dir, h, **printer(client_dir))
    install(client_dir, "kvfilter")
    open_receive(t)
    tag_rows(t, 0, 2, 4)          # messages 5, 3 and 1
    t.key("up")                    # the highlight on message 2, which is not tagged
    history = StatusHistory(t)
    t.key("f3")
    answer(t, "DO YOU WANT TO PRINT ALL TAGGED EMAIL FILES (Y/N)? ")
    assert t.attrs(8 + 3, 6, 66) == {NORMAL}  # no row looks highlighted during the batch
    answer(t, "IS YOUR PRINTER ONLINE (Y/N)?")
    wait_list_ready(t)
    for k in (1, 2, 3):
        assert history.saw(f"Printing the tagged mail message, {k} of 3, please wait..."), history.shown
    printed = (client_dir / "printed").read_bytes()
    # Filtered: CR LF line ends, an extra line break at the end, a form feed after it.
    assert printed == b"".join(
        message(n).replace("\n", "\r\n").encode() + b"\r\n\f" for n in (5, 3, 1))

    t.key("f4")
    answer(t, "DO YOU WANT TO SAVE ALL TAGGED EMAIL FILES (Y/N)? ")
    t.wait_for("ENTER '?' OR DOS MAILBOX PATH-FILENAME:", row=24)
    assert t.text(24, 42, 10) == "korvel.box"
    t.type("tagged.box\r")
    wait_list_ready(t)
    for k in (1, 2, 3):
        assert history.saw(f"Saving the tagged mail message, {k} of 3, please wait..."), history.shown
    assert (client_dir / "tagged.box").read_bytes() == b"".join(
        message(n).replace("\n", "\r\n").encode() for n in (5, 3, 1))
    # Message 2 was highlighted all along but never handled: not marked opened.
    assert list_row(t, 3)[58:66].strip() == ""
    assert h.opened() == []

    # The next View fetches the highlighted message instead of showing the last tagged one.
    t.key("f2")
    t.wait_for("Text of message 2.", timeout=10)
    close_browser(t)
    # The path entered is offered at the next Save.
    t.key("f4")
    answer(t, "DO YOU WANT TO SAVE ALL TAGGED EMAIL FILES (Y/N)? ", keys="n\r")
    t.wait_for("ENTER '?' OR DOS MAILBOX PATH-FILENAME:", row=24)
    assert t.text(24, 42, 10) == "tagged.box"
    t.type("\r")
    wait_list_ready(t)
    assert (client_dir / "tagged.box").read_bytes().endswith(message(2).replace("\n", "\r\n").encode())


def test_save_appends_with_one_cr_lf_a_line(run_in_terminal, host, client_dir):
    h = host("--crlf")
    h.deliver(message(1, "one\ntwo\n"))
    (client_dir / "korvel.box").write_bytes(b"earlier\r\n")
    t = start_client(run_in_terminal, client_dir, h)
    open_receive(t)
    t.key("f4")
    answer(t, "ENTER '?' OR DOS MAILBOX PATH-FILENAME:", keys="\r")
    wait_list_ready(t)
    assert (client_dir / "korvel.box").read_bytes() == (
        b"earlier\r\nFrom: bob@localhost\r\nSubject: Message 1\r\n\r\none\r\ntwo\r\n")
    assert "OPENED" in list_row(t, 0)


# Starts a program under a file-size limit whose signal it ignores, as python3 leaves it: a
# write past the limit fails as on a full disk.
UNDER_FILE_SIZE_LIMIT = ("import os, resource, sys\n"
                         "resource.setrlimit(resource.RLIMIT_FSIZE, (int(sys.argv[1]),) * 2)\n"
                         "os.execv(sys.argv[2], sys.argv[2:])\n")


def test_save_on_a_full_disk_takes_the_message_back(run_in_terminal, host, client_dir):
    h = host()
    h.deliver(message(1, lines(200)))
    earlier = b"e" * 2046 + b"\r\n"
    (client_dir / "korvel.box").write_bytes(earlier)
    t = run_in_terminal(["/usr/bin/python3", "-c", UNDER_FILE_SIZE_LIMIT, "3000", program("korvel")],
                        cwd=client_dir, env=base_environment(KVHOST_SERVICES=str(h.services)))
    t.wait_for("KORVEL 1.6.4", row=0)
    t.wait_for("ESC", row=24)
    open_receive(t)
    t.key("f4")
    answer(t, "ENTER '?' OR DOS MAILBOX PATH-FILENAME:", keys="\r")
    t.wait_for("Could not write the 'korvel.box' file,", row=23, timeout=10)
    t.wait_for("The disk may be full,", row=24)
    assert (client_dir / "korvel.box").read_bytes() == earlier
    t.key("enter")
    wait_list_ready(t)


@pytest.mark.parametrize("path", ["nodir\\mail.box", "folder.box", "KORVEL.REC", ".\\Korvel.Hdr"])
def test_a_mailbox_that_cannot_be_written_is_reported(run_in_terminal, host, client_dir, path):
    h = host()
    h.deliver(message(1))
    (client_dir / "folder.box").mkdir()
    t = start_client(run_in_terminal, client_dir, h)
    open_receive(t)
    t.key("f2")
    t.wait_for("Text of message 1.", timeout=10)
    close_browser(t)
    received = (client_dir / "korvel.rec").read_bytes()
    index = (client_dir / "korvel.hdr").read_bytes()
    t.key("f4")
    t.wait_for("ENTER '?' OR DOS MAILBOX PATH-FILENAME:", row=24)
    t.type(path + "\r")  # at least as long as the "korvel.box" it is typed over
    t.wait_for(f"Could not open the '{path}' file,", row=24, timeout=10)
    t.key("enter")
    wait_list_ready(t)
    assert (client_dir / "korvel.rec").read_bytes() == received
    assert (client_dir / "korvel.hdr").read_bytes() == index


def test_view_runs_the_users_viewer_and_puts_the_list_back(run_in_terminal, host, client_dir):
    h = host()
    h.deliver(message(1))
    write_profile(client_dir, viewer="showmail")
    write_script(client_dir, "showmail", 'cp "$1" viewed\n')
    t = start_client(run_in_terminal, client_dir, h)
    open_receive(t)
    before = [list_row(t, row) for row in range(12)]
    t.key("f2")
    t.wait_until(lambda: (client_dir / "viewed").exists(), timeout=10, what="the viewer run")
    t.wait_until(lambda: "OPENED" in list_row(t, 0), timeout=10, what="the message marked opened")
    wait_list_ready(t)
    assert (client_dir / "viewed").read_bytes() == message(1).replace("\n", "\r\n").encode()
    assert [list_row(t, row) for row in range(1, 12)] == before[1:]
    assert t.text(7, 10, 6) == " FROM " and t.text(22, 67, 10) == "F7:Mfilter"
