"""The host: its listeners, the connections it holds to their limits, and its users."""
from __future__ import annotations

import argparse
import asyncio
import collections
import os
import resource
import signal
import socket
import sys
import time
import traceback
from collections.abc import Awaitable, Callable
from concurrent.futures import ThreadPoolExecutor
from typing import Any

from .delivery import deliver
from .entry_box import MimeCatalog
from .listing_state import ListingState, state_file
from .limits import IDLE_TIMEOUT, IMAP_TIMEOUT, LOGIN_FAILURES, MAX_PER_ADDRESS, SMTP_PORT
from .line_protocol import ClientEnded, LineProtocol, Session, Watchdog, close
from .imap_store import ImapStore
from .log import Log
from .passwords import DUMMY, matches
from .maildir_store import MaildirStore
from .mailbox_session import stall
from .misbehave import Misbehaviour
from .outbound import Outbound, outbound_from
from .pop2 import pop_session
from .smtp import smtp_session
from .store import Store, StoreFailure
from .summarizer import Summarizer
from .summary_cache import SummaryCache
from .throttle import Throttle
from .users import User, load_users, plain_passwords, user_warnings
from .vesk import vesk_session

SERVICES: dict[str, Callable[[Session], Awaitable[None]]] = {
    "smtp": smtp_session, "pop": pop_session, "vesk": vesk_session}


def descriptor_room() -> int:
    """How many connections (and IMAP connections beside them) the host takes at once: its
    descriptor limit, less room for its listeners, log, files and summary process."""
    soft, _ = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft == resource.RLIM_INFINITY:
        return 1 << 20
    return max(1, soft - max(48, soft // 8))


class Host:
    def __init__(self, users: dict[str, User], log: Log, crlf: bool, mode: str | None,
                 idle: float = IDLE_TIMEOUT, per_address: int = MAX_PER_ADDRESS,
                 login_failures: int = LOGIN_FAILURES, state_dir: str | None = None,
                 ca_file: str | None = None, imap_timeout: float = IMAP_TIMEOUT) -> None:
        self.users, self.log, self.crlf = users, log, crlf
        self.state_dir, self.ca_file, self.imap_timeout = state_dir, ca_file, imap_timeout
        self.misbehave = Misbehaviour(mode)
        self.idle, self.per_address = idle, per_address
        self.throttle = Throttle(login_failures)
        self.name = socket.gethostname()
        self.open: collections.Counter[str] = collections.Counter()  # by client address
        # Descriptors of connections in use, an IMAP session's own counted: past the room,
        # a connection is answered and closed at once rather than fail half way.
        self.room = descriptor_room()
        self.in_use = 0
        self.summarizer = Summarizer()
        # scrypt takes 16 MiB and some milliseconds a check: a few at a time, beside the loop.
        self.password_checks = ThreadPoolExecutor(4, thread_name_prefix="password")
        self.reported: set[tuple[str, str, str]] = set()
        self.catalog = MimeCatalog()  # what the MIME messages hold, for every session
        self.summaries = SummaryCache()  # the IMAP messages' summary lines, likewise
        self.outbound: Outbound | None = None  # mail for other addresses, with --relay

    def deliver_bounce(self, name: str, message: bytes) -> None:
        """A message from the host to one of its users (a bounce), into their mailbox."""
        user = self.users.get(name)
        if user is None:
            return
        if user.imap:
            self._append(user, "INBOX", message)
        else:
            deliver(user, message)

    def copy_sent(self, name: str, message: bytes, folder: str) -> None:
        """A copy of what an IMAP user sent, into their folder of sent mail."""
        user = self.users.get(name)
        if user is not None and user.imap:
            self._append(user, folder, message)

    def _append(self, user: User, folder: str, message: bytes) -> None:
        assert user.imap is not None
        store = ImapStore(user.imap, user.imap_password, self.ca_file, self.imap_timeout)
        try:
            store.append(folder, message)
        finally:
            store.close()

    def report(self, s: Session, maildir: str, name: str, reason: str) -> None:
        """Notes an entry of a Maildir that is no readable message, in the log record of
        the first session to meet it."""
        if (maildir, name, reason) not in self.reported:
            self.reported.add((maildir, name, reason))
            s.events.append({"passed over": name, "reason": reason})

    async def check_password(self, user: User | None, password: str | None) -> bool:
        """Whether a login's password is the user's; an unknown user's is checked against a
        dummy hash, so that the time taken tells nothing."""
        stored = user.password if user is not None else DUMMY
        given = (password or "").encode("latin-1")
        ok = await asyncio.get_running_loop().run_in_executor(
            self.password_checks, matches, stored, given)
        return ok and user is not None and password is not None

    def open_store(self, user: User, s: Session) -> Store:
        if user.imap:
            if self.in_use >= self.room:
                raise StoreFailure("no descriptor left for an IMAP connection")
            self.in_use += 1
            s.events.append({"imap": user.imap.url})
            return ImapStore(user.imap, user.imap_password, self.ca_file, self.imap_timeout,
                             self.summaries)

        def report(name: str, reason: str) -> None:
            self.report(s, user.maildir, name, reason)
        return MaildirStore(user.maildir, self.summarizer, report)

    def listing_state(self, user: User) -> ListingState:
        """Where the user's fixed listing is kept: in the state folder of the site, or, for
        a Maildir user without one, beside the Maildir."""
        if self.state_dir:
            return ListingState(state_file(self.state_dir, user.name))
        folder, name = os.path.split(os.path.normpath(user.maildir))
        return ListingState(os.path.join(folder, f".{name}.korvel-listing"))

    def handler(self, service: str) -> Callable[[asyncio.StreamReader, asyncio.StreamWriter],
                                                Awaitable[None]]:
        async def handle(reader: asyncio.StreamReader, writer: asyncio.StreamWriter) -> None:
            s = Session(self, service, reader, writer)
            self.open[s.address] += 1
            self.in_use += 1
            task = asyncio.current_task()
            assert task is not None
            watchdog = Watchdog(s, task, self.idle)
            try:
                if self.in_use > self.room:
                    s.events.append({"connection": "refused, host busy"})
                    s.write(b"421 " + self.name.encode() + b" Too busy, try again later\r\n"
                            if service == "smtp" else b"- Mail host busy, retry later" + s.eol)
                    return
                if self.open[s.address] > self.per_address:
                    s.events.append({"connection": "refused, too many from this address"})
                    s.write(b"421 " + self.name.encode() + b" Too many connections from your "
                            b"address\r\n" if service == "smtp" else
                            b"- Too many connections, later" + s.eol)
                    return
                if self.misbehave.closes_at_once():
                    return
                if self.misbehave.stalls_at_once():
                    await stall(s)
                    return
                await SERVICES[service](s)
            except asyncio.CancelledError:
                if not watchdog.fired:
                    raise
                task.uncancel()  # so that the time-out of the close works
                s.events.append({"connection": "idle"})
                if self.misbehave.says_idle():
                    s.last_word(b"421 " + self.name.encode() + b" Idle too long, closing "
                                b"connection\r\n" if service == "smtp" else
                                b"- Idle too long: disconnected" + s.eol)
            except StoreFailure as e:
                # A listing under way is cut without its '.': korvel reports a read error
                # rather than take part of the list for the whole.
                s.events.append({"store failed": str(e)})
                if not s.listing_open:
                    s.last_word(b"- Mailbox store failed, retry" + s.eol)
            except ClientEnded:
                pass  # its event is noted; what waits is dropped below
            except (ConnectionError, asyncio.IncompleteReadError):
                s.events.append({"connection": "lost"})
            except Exception as e:
                s.events.append({"error": repr(e)})
                traceback.print_exc()
            finally:
                try:
                    await s.hand_over_the_rest(self.idle)
                except ConnectionError:
                    pass
                s.drop_unsent()
                if s.store is not None:
                    s.store.close()
                    if isinstance(s.store, ImapStore):
                        self.in_use -= 1
                watchdog.stop()
                self.open[s.address] -= 1
                if not self.open[s.address]:
                    del self.open[s.address]
                try:
                    self.log.write(s.record())
                except OSError as e:  # a full disk: the connection is still closed
                    print(f"mailhost: log not written: {e}", file=sys.stderr)
                try:
                    await close(s, self.idle)
                finally:
                    self.in_use -= 1
        return handle


def free_port(address: str) -> int:
    """A port on which nothing listens (bound once, then released)."""
    with socket.socket() as sock:
        sock.bind((address, 0))
        port: int = sock.getsockname()[1]
        return port


def warn(log: Log, texts: list[str]) -> None:
    """Warnings about the setup, on the standard error and in the log."""
    for text in texts:
        print(f"mailhost: warning: {text}", file=sys.stderr, flush=True)
        log.write({"time": time.time(), "warning": text})


def read_users(args: argparse.Namespace) -> dict[str, User]:
    users = load_users(args.users, args.imap_credentials)
    if not args.state_dir and any(u.imap for u in users.values()):
        raise ValueError("an IMAP user's listing is kept in the state folder: give --state-dir")
    return users


def warn_plain(users: dict[str, User]) -> None:
    """Passwords in the clear, named on the standard error only: the log is no place to
    point at them."""
    names = plain_passwords(users)
    if names:
        print(f"mailhost: warning: the passwords of {', '.join(names)} are kept in the clear; "
              "`korvel-mailhost passwd USERS NAME` sets a hash", file=sys.stderr, flush=True)


def reload_users(host: Host, args: argparse.Namespace) -> None:
    """The users file read again (SIGHUP): a corrected file needs no restart. A file that
    cannot be read leaves the users as they were."""
    path = args.users
    try:
        users = read_users(args)
    except (OSError, ValueError) as e:
        warn(host.log, [f"users file not read again, the old one stays: {e}"])
        return
    host.users = users
    warn(host.log, user_warnings(users))
    warn_plain(users)
    print(f"mailhost: {len(users)} users read again from {path}", file=sys.stderr, flush=True)


def accept_errors_noted(loop: asyncio.AbstractEventLoop, context: dict[str, Any]) -> None:
    """Out of descriptors, the loop stops accepting for a moment and then goes on; one line
    a minute says so, where each failed accept would print a traceback."""
    if context.get("message") == "socket.accept() out of system resource":
        now = time.monotonic()
        if now - NOTED["accept"] > 60:
            NOTED["accept"] = now
            print(f"mailhost: out of descriptors ({context.get('exception')}), accepting "
                  "again in a moment", file=sys.stderr, flush=True)
        return
    loop.default_exception_handler(context)


NOTED = {"accept": -1e9}


def write_services(path: str, ports: dict[str, int]) -> None:
    temp = path + ".tmp"
    with open(temp, "w") as f:
        f.write("# ports of the local mail host\n")
        for name in ("smtp", "pop", "vesk"):
            f.write(f"{name}\t{ports[name]}/tcp\n")
    os.replace(temp, path)


async def serve(args: argparse.Namespace) -> None:
    log = Log(args.log, args.log_limit)
    users = read_users(args)
    warn(log, user_warnings(users))
    warn_plain(users)
    if args.state_dir:
        os.makedirs(args.state_dir, mode=0o700, exist_ok=True)
    host = Host(users, log, args.crlf, args.misbehave,
                args.idle_timeout, args.max_per_address, args.login_failures, args.state_dir,
                args.ca_file, args.imap_timeout)
    loop = asyncio.get_running_loop()
    loop.set_exception_handler(accept_errors_noted)

    def relay_log(record: dict[str, Any]) -> None:
        # From the relay's thread: written by the loop, as every other record is.
        loop.call_soon_threadsafe(log.write, {"service": "relay", "time": time.time(), **record})
    host.outbound = outbound_from(
        args, args.users, host.deliver_bounce, host.name, relay_log,
        lambda name, message: host.copy_sent(name, message, args.sent_folder))
    if host.outbound:
        host.outbound.start()
    wanted = {"smtp": args.smtp_port, "pop": args.pop_port, "vesk": args.vesk_port}
    servers: list[asyncio.Server] = []
    ports: dict[str, int] = {}
    for service, port in wanted.items():
        if service == "smtp" and args.no_smtp:
            ports[service] = port or SMTP_PORT
            continue
        if not host.misbehave.listens():
            ports[service] = port or free_port(args.host)
            continue
        handle = host.handler(service)

        def connection(handle: Callable[..., Awaitable[None]] = handle) -> LineProtocol:
            return LineProtocol(asyncio.StreamReader(loop=loop), handle, loop=loop)
        server = await loop.create_server(connection, args.host, port, reuse_address=True)
        servers.append(server)
        ports[service] = server.sockets[0].getsockname()[1]
    # The signals are taken before the services file tells anyone the host is there.
    stop = asyncio.Event()
    for sig in (signal.SIGTERM, signal.SIGINT):
        # A host started in the background of a script ignores the terminal's Ctrl-C, which
        # belongs to the program in the foreground.
        if signal.getsignal(sig) != signal.SIG_IGN:
            loop.add_signal_handler(sig, stop.set)
    loop.add_signal_handler(signal.SIGHUP, reload_users, host, args)
    write_services(args.services, ports)
    smtp = f"smtp {ports['smtp']} (another server's)" if args.no_smtp else f"smtp {ports['smtp']}"
    print(f"mailhost: {smtp}, pop {ports['pop']}, vesk {ports['vesk']} on "
          f"{args.host}; services in {args.services}", file=sys.stderr, flush=True)
    await stop.wait()
    for server in servers:
        server.close()
        await server.wait_closed()
    await host.summarizer.close()
    if host.outbound:
        host.outbound.stop()
