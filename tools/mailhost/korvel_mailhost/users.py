"""The users file: one user a line, "name:password:store", split at the first two colons
only. The store is a Maildir (a folder, relative to the users file's; without one the
folder "name" there) or an IMAP account (imaps://host[:port]/login, or imap://... with
STARTTLS), whose own password is in the credentials file ("name:IMAP password" a line, mode
0600)."""
import os
import stat

from .imap_store import ImapAccount
from .passwords import is_hash, parse

PASSWORD_FIELD = 8   # characters the client's password field takes
USER_ID_FIELD = 10   # characters of the client's USER ID field


class User:
    def __init__(self, name: str, password: str, maildir: str, where: str = "",
                 imap: ImapAccount | None = None) -> None:
        self.name, self.password, self.maildir = name, password, maildir
        self.where = where  # "file:line", for the warnings
        self.imap = imap
        self.imap_password = ""


def load_users(path: str, credentials: str | None = None) -> dict[str, User]:
    """Reads the users file (and the IMAP users' credentials); a line that cannot be read
    one way only is an error with its line number, never passed over."""
    users = {}
    base = os.path.dirname(os.path.abspath(path))
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.rstrip("\r\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            parts = line.split(":", 2)
            if len(parts) < 2 or not parts[0] or any(c.isspace() for c in parts[0]):
                raise ValueError(f"{path}:{number}: expected name:password[:store]")
            where = f"{path}:{number}"
            if is_hash(parts[1]):
                try:
                    parse(parts[1])
                except ValueError as e:
                    raise ValueError(f"{where}: {e}") from None
            store = parts[2] if len(parts) == 3 else ""
            imap = None
            if ":" in store:
                # A colon in the store is an IMAP account's URL or a password holding a
                # colon, which would shift the fields: only the first is taken.
                try:
                    imap = ImapAccount(store)
                except ValueError as e:
                    raise ValueError(f"{where}: {e}") from None
            folder = store or parts[0]
            users[parts[0]] = User(parts[0], parts[1], "" if imap else os.path.join(base, folder),
                                   where, imap)
    if any(u.imap for u in users.values()):
        passwords = load_credentials(credentials)
        for user in users.values():
            if user.imap:
                if user.name not in passwords:
                    raise ValueError(f"{user.where}: no IMAP password for {user.name} in the "
                                     "credentials file (--imap-credentials)")
                user.imap_password = passwords[user.name]
    return users


def load_credentials(path: str | None) -> dict[str, str]:
    """The IMAP passwords by user; the file must be its owner's alone."""
    if not path:
        raise ValueError("an IMAP user needs --imap-credentials FILE")
    with open(path, encoding="utf-8") as f:
        if stat.S_IMODE(os.fstat(f.fileno()).st_mode) & 0o077:
            raise ValueError(f"{path}: readable by others, make it mode 0600")
        found = {}
        for number, raw in enumerate(f, 1):
            line = raw.rstrip("\r\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            name, colon, password = line.partition(":")
            if not colon or not name or not password:
                raise ValueError(f"{path}:{number}: expected name:IMAP password")
            found[name] = password
    return found


def plain_passwords(users: dict[str, User]) -> list[str]:
    """The users whose korvel password is kept in the clear."""
    return [u.name for u in users.values() if not is_hash(u.password)]


def user_warnings(users: dict[str, User]) -> list[str]:
    """What keeps a user of the users file from logging in with korvel, one text each."""
    found = []
    for user in users.values():
        if len(user.name) > USER_ID_FIELD:
            found.append(f"{user.where}: the user name {user.name} is longer than the "
                         f"{USER_ID_FIELD} characters korvel's USER ID field takes")
        if is_hash(user.password):
            continue
        if any(c.isspace() for c in user.password):
            found.append(f"{user.where}: the password of {user.name} holds a blank, which "
                         "splits korvel's login line: it cannot log in")
        elif len(user.password) > PASSWORD_FIELD:
            found.append(f"{user.where}: the password of {user.name} is longer than the "
                         f"{PASSWORD_FIELD} characters korvel's password field takes")
    return found
