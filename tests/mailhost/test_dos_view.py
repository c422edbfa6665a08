"""The DOS view of MIME mail, in process: the table of message shapes byte for byte, the
attachment blocks decoded back, the names of attachments, and hostile messages answered
within bounds."""
import binascii
import glob
import os
import random
import sys
import time

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "mailhost"))

from korvel_mailhost.attachment_names import AttachmentNamer  # noqa: E402
from korvel_mailhost.code_page import ascii_text, dos_bytes  # noqa: E402
from korvel_mailhost.dos_view import dos_view  # noqa: E402

SHAPES = os.path.join(HERE, "dos_view")
NAME_TABLE = os.path.join(HERE, "..", "safe_name", "data", "attachment_names.txt")


def served(data):
    """What RETR serves for the message and each of its attachment entries, as the table's
    .view files hold it."""
    view = dos_view(data)
    if view is None:
        return data
    return view.text + b"".join(b"=== entry %d\n" % i + view.attachment_view(i)
                                for i in range(len(view.attachments)))


@pytest.mark.parametrize("shape", sorted(os.path.basename(p)[:-4]
                                         for p in glob.glob(os.path.join(SHAPES, "*.eml"))))
def test_message_shapes_byte_for_byte(shape):
    with open(os.path.join(SHAPES, shape + ".eml"), "rb") as f:
        data = f.read()
    with open(os.path.join(SHAPES, shape + ".view"), "rb") as f:
        expected = f.read()
    assert served(data) == expected


def uudecoded(block):
    lines = block.split(b"\n")
    start = next(i for i, line in enumerate(lines) if line.startswith(b"begin 644 "))
    out = []
    for line in lines[start + 1:]:
        if line == b"end":
            return lines[start][10:].decode(), b"".join(out)
        out.append(binascii.a2b_uu(line))
    raise AssertionError("no end line")


def mime(body_parts, head=b""):
    parts = b"".join(b"--b\n" + p for p in body_parts)
    return (b"From: Ann <ann@example.org>\nSubject: test\n" + head +
            b"MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b\"\n\n" +
            parts + b"--b--\n")


def test_attachment_entries_decode_to_the_original_bytes():
    rng = random.Random(7)
    files = [bytes(rng.randrange(256) for _ in range(n)) for n in (0, 1, 44, 45, 46, 100_000)]
    parts = [b"Content-Type: text/plain\n\nsee the files\n"] + [
        b"Content-Type: application/octet-stream; name=\"data file.bin\"\n"
        b"Content-Transfer-Encoding: base64\n\n" + binascii.b2a_base64(f) for f in files]
    view = dos_view(mime(parts))
    assert [a.size for a in view.attachments] == [len(f) for f in files]
    names = []
    for i, original in enumerate(files):
        entry = view.attachment_view(i)
        head = entry.split(b"\n\n", 1)[0].decode("cp437").split("\n")
        assert head[0] == "Return-Path: <ann@example.org>"
        assert head[-1] == "Subject: Att: data file.bin"
        assert entry.split(b"\n\n", 1)[1].startswith(b"begin 644 ")  # at once after the head
        name, decoded = uudecoded(entry)
        assert decoded == original
        names.append(name)
    assert names == ["data_fil.bin"] + [f"data_fi{n}.bin" for n in range(1, 6)]
    text = view.text.decode("cp437")
    assert "  data_fil.bin  application/octet-stream, 0 bytes  (data file.bin)" in text
    assert "  data_fi5.bin  application/octet-stream, 100,000 bytes  (data file.bin)" in text


def name_table():
    with open(NAME_TABLE, encoding="utf-8") as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                made, ctype, original = line.rstrip("\n").split("\t")
                yield made, None if ctype == "-" else ctype, None if original == "-" else original


@pytest.mark.parametrize("made,ctype,original", list(name_table()))
def test_attachment_names_from_the_shared_table(made, ctype, original):
    assert AttachmentNamer().name(original, ctype) == made


def test_colliding_names_get_digits_and_stay_apart():
    namer = AttachmentNamer()
    made = [namer.name(n, None) for n in ["photo.jpg"] * 12 + ["PHOTO.JPG", "photo1.jpg"]]
    assert made[:3] == ["photo.jpg", "photo1.jpg", "photo2.jpg"]
    assert made[10:12] == ["photo10.jpg", "photo11.jpg"]
    assert len(set(made)) == len(made)
    assert all(len(n) <= 12 for n in made)


@pytest.mark.parametrize("text,expected", [
    ("caf\u00e9 \u00fcber \u00c6sop", b"caf\x82 \x81ber \x92sop"),  # in the code page
    ("\u201cquoted\u201d \u2018single\u2019 \u201elow\u201c", b'"quoted" \'single\' "low"'),
    ("a \u2013 b \u2014 c\u2026", b"a - b -- c..."),
    ("5 \u20ac", b"5 EUR"),
    ("\u0141\u00f3d\u017a \u0160koda \u0103", b"L\xa2dz Skoda a"),  # base letters
    ("\u2603 \u65e5\u672c", b"? ??"),
    ("bell\x07 esc\x1b[2J eof\x1a cr\r tab\tend\n", b"bell? esc?[2J eof? cr? tab end\n"),
])
def test_code_page_transliteration(text, expected):
    assert dos_bytes(text) == expected


@pytest.mark.parametrize("text,expected", [
    ("Gr\u00fc\u00dfe aus K\u00f6ln \u2013 caf\u00e9\u2026", "Grusse aus Koln - cafe..."),
    ("\u00d8resund \u00e6 \u20ac5 \u65e5\x1b", "Oresund ae EUR5 ??"),
])
def test_subjects_and_addresses_in_plain_ascii(text, expected):
    assert ascii_text(text) == expected


def assert_bounded(view, seconds, started):
    assert time.monotonic() - started < seconds
    text = view.text
    assert all(b >= 0x20 or b == 0x0A for b in text)
    body = text.split(b"\n\n", 1)[1]
    assert max(len(line) for line in body.split(b"\n")) <= 78
    return text.decode("cp437")


@pytest.mark.parametrize("depth", [30, 2000])
def test_deep_nesting_stops_at_a_limit(depth):
    nest = b"".join(b'Content-Type: multipart/mixed; boundary="b%d"\n\n--b%d\n' % (i, i)
                    for i in range(depth))
    started = time.monotonic()
    view = dos_view(b"MIME-Version: 1.0\nSubject: deep\n" + nest +
                    b"Content-Type: text/plain\n\nthe end\n")
    text = assert_bounded(view, 10, started)
    assert "nested" in text and len(view.attachments) == 1
    assert b"the end" in uudecoded(view.attachment_view(0))[1]


def test_ten_thousand_parts_list_a_bounded_number():
    parts = [b"Content-Type: text/plain\n\ntext\n"] + [
        b"Content-Type: image/png\nContent-Transfer-Encoding: base64\n\nAAAA\n"] * 10_000
    started = time.monotonic()
    view = dos_view(mime(parts))
    text = assert_bounded(view, 30, started)
    assert len(view.attachments) == 100
    assert "[9900 more parts are not listed.]" in text


def test_huge_headers_and_html_are_cut():
    head = (b"Subject: " + b"ab " * 350_000 + b"\n" + b"To: " + b"a@b, " * 200_000 + b"\n")
    html = b"Content-Type: text/html\n\n" + b"<p>word</p>" * 300_000 + b"\n"
    started = time.monotonic()
    view = dos_view(mime([html], head))
    text = assert_bounded(view, 30, started)
    subject = text.split("\nSubject: ", 1)[1].split("\n\n", 1)[0]
    assert len(subject) < 1100
    assert "[The HTML text was longer than 1 MB: the rest is left out.]" in text


def test_messages_without_mime_headers_are_served_as_stored():
    data = b"From: bob\nSubject: Content-Type: in a subject\n\nMIME-Version: 1.0 in the text\n"
    assert dos_view(data) is None
    assert dos_view(b"From: bob\nContent-type: text/plain\n\nhi\n") is not None


def test_parameters_in_their_long_form_are_read():
    data = (b"MIME-Version: 1.0\nContent-Type: text/plain; format*=us-ascii''flowed\n\n"
            b"one \ntwo\n")
    assert dos_view(data).text.endswith(b"\n\none two\n")


@pytest.mark.parametrize("line", [b"word " * 1_000_000, b"x" * 5_000_000,
                                  b"> " + b"quoted" * 500_000])
def test_megabyte_lines_are_wrapped_in_bounded_time(line):
    started = time.monotonic()
    view = dos_view(b"MIME-Version: 1.0\nContent-Type: text/plain\n\n" + line + b"\n")
    text = assert_bounded(view, 20, started)
    assert text.count("x") == line.count(b"x")


@pytest.mark.parametrize("shape", sorted(os.path.basename(p)[:-4]
                                         for p in glob.glob(os.path.join(SHAPES, "*.eml"))))
def test_a_view_without_its_text_lists_the_same(shape):
    with open(os.path.join(SHAPES, shape + ".eml"), "rb") as f:
        data = f.read()
    full, listed = dos_view(data), dos_view(data, with_text=False)
    if full is None:
        assert listed is None
        return
    assert (listed.sender, listed.subject, listed.head) == (full.sender, full.subject, full.head)
    assert [(a.name, a.title, a.size) for a in listed.attachments] == [
        (a.name, a.title, a.size) for a in full.attachments]
