"""korvel-mailhost passwd USERS NAME: sets a user's korvel password as a scrypt hash in the
users file, which is rewritten in one step with mode 0600 (every other line as it was)."""
import getpass
import os
import sys

from .passwords import make_hash
from .users import PASSWORD_FIELD, USER_ID_FIELD


def ask_password() -> str:
    """Twice without echo from a terminal; one line from anything else."""
    if sys.stdin.isatty():
        first = getpass.getpass("New korvel password: ")
        if getpass.getpass("Again: ") != first:
            raise ValueError("the two passwords differ")
        return first
    return sys.stdin.readline().rstrip("\r\n")


def set_password(path: str, name: str, password: str) -> bool:
    """True when the user was in the file, False when a line was added for them."""
    if not name or len(name) > USER_ID_FIELD or any(c.isspace() or c == ":" for c in name):
        raise ValueError(f"a user name has 1 to {USER_ID_FIELD} characters, no blank or ':'")
    if not password or len(password) > PASSWORD_FIELD or any(c.isspace() for c in password):
        raise ValueError(f"a korvel password has 1 to {PASSWORD_FIELD} characters, no blank")
    hashed = make_hash(password.encode())
    with open(path, encoding="utf-8", newline="") as f:
        lines = f.readlines()
    found = False
    for i, line in enumerate(lines):
        body = line.rstrip("\r\n")
        parts = body.split(":", 2)
        if not body.lstrip().startswith("#") and parts[0] == name and len(parts) >= 2:
            lines[i] = ":".join([name, hashed] + parts[2:]) + line[len(body):]
            found = True
    if not found:
        if lines and not lines[-1].endswith("\n"):
            lines[-1] += "\n"
        lines.append(f"{name}:{hashed}\n")
    temp = f"{path}.{os.getpid()}.tmp"
    fd = os.open(temp, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
    try:
        with os.fdopen(fd, "w", encoding="utf-8", newline="") as f:
            f.writelines(lines)
            f.flush()
            os.fsync(f.fileno())
        os.replace(temp, path)
    except BaseException:
        if os.path.exists(temp):
            os.remove(temp)
        raise
    return found
