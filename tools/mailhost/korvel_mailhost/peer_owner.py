"""Who is on the other end of a loopback connection, and whether that account may send as a
host user through the relay.

The kernel's tables of TCP sockets (/proc/net/tcp, /proc/net/tcp6) list every socket with
its two ends and the uid that made it. The client's socket is the one whose own end is the
connection's peer and whose far end is the host's side of it; its uid is the local account
the connection belongs to. A connection whose client socket cannot be found there (no such
table, the socket already given up, two entries that disagree) has no owner, and gets no
relay.
"""
import ipaddress
import pwd
import struct

from .relay import RelayError

TABLES = ("/proc/net/tcp", "/proc/net/tcp6")
ORPHAN = 0  # the inode of a socket no process holds any more (TIME_WAIT, closed ends)

Address = ipaddress.IPv4Address | ipaddress.IPv6Address
End = tuple[Address, int]


def unmapped(address: Address) -> Address:
    """An IPv4 address mapped into IPv6 taken as the IPv4 one: a dual-stack listener sees a
    client of 127.0.0.1 as ::ffff:127.0.0.1, whose socket the IPv4 table lists."""
    if isinstance(address, ipaddress.IPv6Address) and address.ipv4_mapped:
        return address.ipv4_mapped
    return address


def plain_address(text: str) -> Address:
    """An address as the host's socket names it ("::1%lo" with its zone)."""
    return unmapped(ipaddress.ip_address(text.split("%")[0]))


def table_end(text: str) -> End:
    """One end of a table line, "0100007F:0019": the address as 32-bit words each printed
    in the machine's own byte order, the port in hex."""
    words, colon, port = text.partition(":")
    if not colon or len(words) not in (8, 32):
        raise ValueError(text)
    packed = b"".join(struct.pack("=I", int(words[i:i + 8], 16))
                      for i in range(0, len(words), 8))
    return unmapped(ipaddress.ip_address(packed)), int(port, 16)


def table_owners(text: str, local: End, remote: End) -> set[int]:
    """The uids of the sockets held by a process in the table `text` whose own end is
    `local` and whose far end is `remote`. The heading and lines that cannot be read are
    passed over."""
    found = set()
    for line in text.splitlines()[1:]:
        fields = line.split()
        try:
            own, far, uid, inode = (table_end(fields[1]), table_end(fields[2]),
                                    int(fields[7]), int(fields[9]))
        except (IndexError, ValueError):
            continue
        if own == local and far == remote and inode != ORPHAN:
            found.add(uid)
    return found


def connection_owner(peer: tuple[str, int], own: tuple[str, int],
                     tables: tuple[str, ...] = TABLES) -> int | None:
    """The uid of the process that holds the client's end of the TCP connection from `peer`
    to the host's `own` end (both as the host's socket names them), or None when it cannot
    be told for certain."""
    try:
        client = (plain_address(peer[0]), peer[1])
        host = (plain_address(own[0]), own[1])
    except ValueError:
        return None
    found: set[int] = set()
    for path in tables:
        try:
            with open(path, encoding="ascii", errors="replace") as f:
                found |= table_owners(f.read(), client, host)
        except OSError:
            continue
    return found.pop() if len(found) == 1 else None


def account_uid(account: str) -> int:
    """The uid of a local account named by name or number."""
    if account.isdigit():
        return int(account)
    try:
        return pwd.getpwnam(account).pw_uid
    except KeyError:
        raise RelayError(f"--relay-owner: no local account {account!r}") from None


class Senders:
    """Which local accounts may send as which host user through the relay: by default the
    account of the user's own name only; a user given with --relay-owner USER=ACCOUNT (the
    option repeated for more than one) by those accounts only. Root is no exception: it
    sends as a user only where it is named for one."""

    def __init__(self, owners: list[str] | None = None) -> None:
        self.explicit: dict[str, set[int]] = {}
        for given in owners or []:
            user, equals, account = given.partition("=")
            if not equals or not user or not account:
                raise RelayError(f"--relay-owner {given!r}: expected USER=ACCOUNT")
            self.explicit.setdefault(user, set()).add(account_uid(account))

    def allowed(self, user: str, uid: int) -> bool:
        if user in self.explicit:
            return uid in self.explicit[user]
        try:
            return pwd.getpwnam(user).pw_uid == uid
        except KeyError:
            return False

    def refusal(self, user: str, uid: int | None) -> str | None:
        """Why a connection owned by `uid` may not send as `user`, or None when it may."""
        if uid is None:
            return "the local account of this connection cannot be found"
        if self.allowed(user, uid):
            return None
        return f"local account uid {uid} may not send as {user}"
