"""The five help files as the browser shows them: plain text that fits its 78 columns."""
import pytest

from conftest import SOURCE_DIR

HELP_FILES = ["kv_mail.hlp", "kv_main.hlp", "kv_send.hlp", "kv_recv.hlp", "kv_opts.hlp"]


@pytest.mark.parametrize("name", HELP_FILES)
def test_help_file_fits_the_browser(name):
    text = (SOURCE_DIR / "help" / name).read_bytes()
    assert all(32 <= byte < 127 or byte in b"\r\n" for byte in text), name
    lines = text.decode("ascii").replace("\r\n", "\n").split("\n")
    assert [len(line) for line in lines if len(line) > 78] == []
    assert lines[0].strip() and lines[-1] == ""  # a title first, a line end last
