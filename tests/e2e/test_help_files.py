"""The five help files as the browser shows them: plain text that fits its 78 columns."""
import re

import pytest

from terminal import SOURCE_DIR

HELP_FILES = ["kv_mail.hlp", "kv_main.hlp", "kv_send.hlp", "kv_recv.hlp", "kv_opts.hlp"]


@pytest.mark.parametrize("name", HELP_FILES)
def test_help_file_fits_the_browser(name):
    text = (SOURCE_DIR / "help" / name).read_bytes()
    assert all(32 <= byte < 127 or byte in b"\r\n" for byte in text), name
    lines = text.decode("ascii").replace("\r\n", "\n").split("\n")
    assert [len(line) for line in lines if len(line) > 78] == []
    assert lines[0].strip() and lines[-1] == ""  # a title first, a line end last


def client_texts():
    return "".join(path.read_text(encoding="utf-8", errors="replace")
                   for path in (SOURCE_DIR / "client").rglob("*.cpp"))


@pytest.mark.parametrize("name", HELP_FILES)
def test_the_messages_a_help_file_quotes_are_the_client_s_own(name):
    # A help file names a message by its text with <name> or <host> where the client puts a
    # value; each must be a text the client shows, not one it used to or never did.
    text = (SOURCE_DIR / "help" / name).read_text(encoding="ascii").replace("\r\n", "\n")
    quoted = [q.replace("\n", " ") for q in re.findall(r'"([^"]*<\w+>[^"]*)"', text)]
    sources = client_texts()
    for message in quoted:
        as_format = re.sub(r"\s+", " ", re.sub(r"<\w+>", "<%s>", message))
        assert as_format in sources, message
