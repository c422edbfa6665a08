"""The mail host's pure functions, in this process: the login line's words, header text,
the summary line's columns, the names of the state files, the stored form of a message
taken over SMTP and the form POP2 sends a message in."""
import pytest

from korvel_mailhost import delivery
from korvel_mailhost.listing_state import state_file
from korvel_mailhost.login_line import login_words
from korvel_mailhost.summary import SUMMARY_WIDTH, header_text, summary_line
from korvel_mailhost.wire_form import PIECE, PiecewiseWireForm, wire_form, wire_form_by_piece


@pytest.mark.parametrize("line, words", [
    (b"HELO ann secret \n", ("HELO", "ann", "secret", (9, 15))),
    (b"helo ann open sesame \n", ("HELO", "ann", "open sesame", (9, 20))),
    (b"HELO\x1cann\xa0pw\n", ("HELO", "ann", "pw", (9, 11))),  # separators str.split takes
    (b"HELO ann\n", ("HELO", "ann", None, None)),
    (b" \n", ("", None, None, None)),
])
def test_login_words(line, words):
    assert login_words(line) == words


@pytest.mark.parametrize("raw, text", [
    ("=?utf-8?q?Gr=C3=BC=C3=9Fe?= aus\n Berlin", "Grüße aus Berlin"),
    ("caf\udcc3\udca9", "café"),       # raw UTF-8 in a header
    ("caf\udce9", "café"),              # raw Latin-1
    (None, ""),
])
def test_header_text(raw, text):
    assert header_text(raw) == text


def test_summary_line_columns():
    head = (b"From: =?utf-8?q?J=C3=B6rg?= Brandt <jb@example.org>\n"
            b"Subject: A subject far longer than the twenty-two columns\x07 it gets\n\n")
    line = summary_line(123, head, 0.0, True)
    assert len(line) == SUMMARY_WIDTH
    assert line[:15] == b"123" + b" " * 12
    assert line[15:31] == "Jörg Brandt".encode("cp437").ljust(16)
    assert line[45:67] == b"A subject far longer t"
    assert line[68:] == b"OPENED  "
    # No control byte reaches the client's screen, from any header.
    bell = summary_line(1, b"From: a\x1b[2Jb <x@y>\nSubject: ring\x07\n\n", 0.0, False)
    assert all(32 <= c < 127 for c in bell) and bell[68:] == b" " * 8


@pytest.mark.parametrize("user, name", [
    ("ann", "ann.listing"),
    ("../etc/x", "x-2e2e2f6574632f78.listing"),  # no user name reaches outside the folder
    (".hidden", "x-2e68696464656e.listing"),
])
def test_state_file_names(user, name):
    assert state_file("/srv/state", user) == "/srv/state/" + name


@pytest.mark.parametrize("text, added, stored", [
    (b"", "FTD", b""),
    (b"Subject: x", "FTD", b"Subject: x\n"),                 # headers only, no last LF
    (b"Subject: x\n", "FTD", b"Subject: x\n"),
    (b"Subject: x\nbody\n", "FTD", b"Subject: x\n\nbody\n"),  # body straight after
    (b"Subject: x\n\nbody", "FTD", b"Subject: x\n\nbody"),
    (b"Subject: x\n folded\nFrom: a\nTO: b\nDate: d\n\nbody\n", "",
     b"Subject: x\n folded\nFrom: a\nTO: b\nDate: d\n\nbody\n"),
    (b"From: a\n\tcontinued\nbody", "TD", b"From: a\n\tcontinued\n\nbody"),
    (b"body first\nFrom: a\n", "FTD", b"\nbody first\nFrom: a\n"),
    (b" folded first: x\n", "FTD", b"\n folded first: x\n"),
    (b"\nFrom: in the body\n", "FTD", b"\nFrom: in the body\n"),
    (b"Subject: x\n.\n\r\n", "FTD", b"Subject: x\n\n.\n\r\n"),
])
def test_delivered_form(monkeypatch, text, added, stored):
    monkeypatch.setattr(delivery.email.utils, "formatdate", lambda localtime: "NOW")
    monkeypatch.setattr(delivery.socket, "gethostname", lambda: "h")
    front = b"Return-Path: <ann>\nReceived: from vm ([127.0.0.1]) by h with SMTP; NOW\n"
    front += b"".join(line for key, line in (("F", b"From: ann\n"), ("T", b"To: bob, cy\n"),
                                             ("D", b"Date: NOW\n")) if key in added)
    assert delivery.delivered_form(text, "ann", ["bob", "cy"], "vm", "127.0.0.1") == front + stored


@pytest.mark.parametrize("text", [
    b"a\r\nb\r\n",
    b"lone\rCR\r\r\nand CR CR LF\r\r\n\r",  # only a CR that a LF follows goes
    b"\n\r\n\r\r\r\n\n",
])
@pytest.mark.parametrize("crlf", [False, True])
def test_the_wire_form_made_in_pieces_is_the_wire_form_made_whole(text, crlf):
    # Cut everywhere into two pieces, and into pieces of one byte: a CR LF split between
    # two pieces is still one line end.
    whole = wire_form(text, crlf)
    cuts = [[text[:at], text[at:]] for at in range(len(text) + 1)]
    for pieces in cuts + [[text[i:i + 1] for i in range(len(text))]]:
        form = PiecewiseWireForm(crlf)
        for piece in pieces:
            form.add(piece)
        assert form.text() == whole, pieces


@pytest.mark.parametrize("crlf", [False, True])
def test_a_long_text_made_by_piece_has_each_line_end_across_a_cut(crlf):
    text = (b"x" * (PIECE - 1) + b"\r\n") * 3 + b"\rlast\r"  # a CR ends the first piece
    assert wire_form_by_piece(text, crlf) == wire_form(text, crlf)
