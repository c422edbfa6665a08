"""The users file: one user a line, "name:password[:maildir]"."""
import os

PASSWORD_FIELD = 8   # characters the client's password field takes
USER_ID_FIELD = 10   # characters of the client's USER ID field


class User:
    def __init__(self, name: str, password: str, maildir: str, where: str = "") -> None:
        self.name, self.password, self.maildir = name, password, maildir
        self.where = where  # "file:line", for the warnings


def load_users(path: str) -> dict[str, User]:
    """Reads the users file; a malformed line is an error, not silently passed over."""
    users = {}
    base = os.path.dirname(os.path.abspath(path))
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.rstrip("\r\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            parts = line.split(":", 2)
            if len(parts) < 2 or not parts[0] or any(c.isspace() for c in parts[0]):
                raise ValueError(f"{path}:{number}: expected name:password[:maildir]")
            folder = parts[2] if len(parts) == 3 and parts[2] else parts[0]
            users[parts[0]] = User(parts[0], parts[1], os.path.join(base, folder),
                                   f"{path}:{number}")
    return users


def user_warnings(users: dict[str, User]) -> list[str]:
    """What keeps a user of the users file from logging in with korvel, one text each."""
    found = []
    for user in users.values():
        if len(user.name) > USER_ID_FIELD:
            found.append(f"{user.where}: the user name {user.name} is longer than the "
                         f"{USER_ID_FIELD} characters korvel's USER ID field takes")
        if any(c.isspace() for c in user.password):
            found.append(f"{user.where}: the password of {user.name} holds a blank, which "
                         "splits korvel's login line: it cannot log in")
        elif len(user.password) > PASSWORD_FIELD:
            found.append(f"{user.where}: the password of {user.name} is longer than the "
                         f"{PASSWORD_FIELD} characters korvel's password field takes")
    return found
