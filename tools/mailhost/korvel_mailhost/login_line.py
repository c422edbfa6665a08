"""The words of a login line, split as the login splits them."""
import re

# At every character that Python's str.split takes for white space (the separators
# 0x1c-0x1f, 0x85 and 0xa0 as well as blanks and tabs). Everything after the user name up to
# the white space that ends the line is the password, even when it holds white space of its
# own.
LOGIN_LINE = re.compile(r"\s*(\S+)(?:\s+(\S+)(?:\s+(\S.*?))?)?\s*\Z", re.DOTALL)


def login_words(raw: bytes) -> tuple[str, str | None, str | None, tuple[int, int] | None]:
    """(verb in upper case, user, password, (start, end) of the password in `raw`) of a
    command line, the words None where the line has none."""
    match = LOGIN_LINE.match(raw.decode("latin-1"))
    if not match:
        return "", None, None, None
    span = match.span(3) if match.group(3) is not None else None
    return match.group(1).upper(), match.group(2), match.group(3), span
