"""The local mail host: SMTP, POP2 and vesk over Maildirs, on loopback.

    mailhost.py serve --users FILE --services FILE [--log FILE] [--log-limit BYTES]
                      [--crlf] [--misbehave MODE] [--host 127.0.0.1] [--no-smtp]
                      [--smtp-port N] [--pop-port N] [--vesk-port N]
                      [--idle-timeout SECONDS] [--max-per-address N] [--login-failures N]
    mailhost.py seed MAILDIR [--user NAME]
    mailhost.py passwd USERS NAME

serve listens on free ports (or the ones given), then writes the services file naming them
(smtp, pop, vesk), for KVHOST_SERVICES. It ends on SIGTERM or SIGINT and reads the users file
again on SIGHUP. With --no-smtp it serves only POP2 and vesk: a mail server of the site's own
takes the mail and delivers it into the Maildirs, and the services file names that server's
port (--smtp-port, default 25) for smtp.

A connection is closed when a command line (or a line of message text) has not come whole
within the idle time-out, or when the client stops reading for as long; one client address
holds at most --max-per-address connections at a time, and a further one is refused with a
reply saying so. A failed login closes its connection; after --login-failures failed logins
from one address without a good one, every login from that address waits its turn, the
turns 0.25 s apart and doubling up to 8 s, until five minutes pass without a failure.

The users file holds one user a line, "name:password[:maildir]"; a relative maildir is taken
from the users file's folder, and without one the user's Maildir is the folder "name" there.
Lines starting with '#' are comments. A user name of more than 10 characters, a password of
more than 8 or one holding a blank is warned about at start: korvel cannot log in with it.
The password may be a salted scrypt hash, which "passwd USERS NAME" sets (asked twice without
echo, or one line from a standard input that is no terminal). In place of the maildir,
"imaps://host[:port]/login" (or "imap://..." with STARTTLS) serves
the INBOX of an IMAP account, whose own password is in the --imap-credentials file
("name:password" a line, mode 0600); IMAP users need --state-dir.

Each vesk HEAD fixes the user's listing in the state folder (--state-dir, shared by every
instance of the site; by default beside a user's Maildir): until the next HEAD every login
numbers against it, later arrivals after it, messages removed by other programs as holes.

SMTP accepts lines ended by LF alone as well as CR LF, data ended by a line holding only '.',
undoes the dot-transparency and delivers into the Maildir of every accepted local recipient.
POP2 numbers the messages oldest first; vesk lists their summaries newest first. A session
numbers the mailbox once, at its login, and keeps those numbers whatever other sessions do:
a message marked opened elsewhere is still found by its number. An entry of new/ or cur/
that is no message the host can read (a directory, a pipe, a file it may not open) gets no
number and is logged once.

The log (JSON lines, one record a connection) holds the exact bytes each side sent, as
Latin-1 text; the password of a login is replaced by "<redacted>" and never written anywhere.
With --log-limit, a log that has grown past the limit is moved to FILE.1 (the one before it
is dropped) and a new one begun, so the two together stay near twice the limit.

A message with MIME-Version or Content-Type is served to POP2 and listed by vesk as its DOS
view (decoded, in code page 437, 78 columns), each attachment an entry of its own right below
it holding the file as a uuencoded block. With --relay, SMTP takes mail from loopback only and
sends mail for other addresses on through that submission server as MIME, from a queue that
outlives the host, for a sender only from a connection of the local account of its name (or
one given with --relay-owner; see the README).

MODE makes the mailbox services (and SMTP where it applies) misbehave for tests:
    refuse             the services file names ports on which nothing listens
    stall              connections are accepted, nothing is ever sent
    close              connections are closed right after they are accepted
    bad-greeting       the greeting is not a positive one
    stall-login        the greeting comes, the login is never answered
    no-count           a login is answered by '#' without a number
    overlong           every reply is padded to 2,000 characters
    close-mid-message  RETR sends half of the message, then closes
"""
import argparse
import asyncio
import sys

from .host import serve
from .limits import IDLE_TIMEOUT, IMAP_TIMEOUT, LOGIN_FAILURES, MAX_PER_ADDRESS, SMTP_PORT
from .misbehave import MODES
from .outbound import add_arguments as add_relay_arguments
from .seed import seed
from .set_password import ask_password, set_password
from .summarizer import summarize_requests


def positive(text: str) -> float:
    value = float(text)
    if not value > 0:
        raise argparse.ArgumentTypeError("must be more than 0")
    return value


def byte_count(text: str) -> int:
    value = int(text)
    if value <= 0:
        raise argparse.ArgumentTypeError("must be more than 0")
    return value


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(prog="mailhost.py", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)
    s = commands.add_parser("serve", help="serve SMTP, POP2 and vesk")
    s.add_argument("--users", required=True)
    s.add_argument("--services", required=True)
    s.add_argument("--log")
    s.add_argument("--log-limit", type=byte_count, metavar="BYTES",
                   help="move a log past this size to LOG.1 and begin a new one")
    s.add_argument("--host", default="127.0.0.1")
    s.add_argument("--imap-credentials", metavar="FILE",
                   help="the IMAP users' own passwords, name:password a line (mode 0600)")
    s.add_argument("--imap-timeout", type=positive, default=IMAP_TIMEOUT, metavar="SECONDS",
                   help=f"longest wait for an IMAP server's answer (default {IMAP_TIMEOUT:g})")
    s.add_argument("--state-dir", metavar="FOLDER",
                   help="where each user's fixed listing is kept, shared by every instance "
                   "of the site (default: beside a user's Maildir)")
    s.add_argument("--crlf", action="store_true", help="POP2 and vesk lines end with CR LF")
    s.add_argument("--misbehave", choices=MODES)
    s.add_argument("--no-smtp", action="store_true",
                   help="serve only POP2 and vesk; the services file names --smtp-port "
                   f"(default {SMTP_PORT}), where the site's own mail server listens, for smtp")
    for name in ("smtp", "pop", "vesk"):
        s.add_argument(f"--{name}-port", type=int, default=0)
    s.add_argument("--idle-timeout", type=positive, default=IDLE_TIMEOUT, metavar="SECONDS",
                   help="close a connection whose client has sent no whole line, or taken "
                   f"nothing sent, for this long (default {IDLE_TIMEOUT:g})")
    s.add_argument("--max-per-address", type=int, default=MAX_PER_ADDRESS, metavar="N",
                   help="connections one client address may hold at a time "
                   f"(default {MAX_PER_ADDRESS})")
    s.add_argument("--login-failures", type=int, default=LOGIN_FAILURES, metavar="N",
                   help="failed logins from one address before its logins are slowed down "
                   f"(default {LOGIN_FAILURES})")
    add_relay_arguments(s)
    commands.add_parser("summarize", help="(started by serve) make summary lines of the "
                        "messages named on the standard input")
    d = commands.add_parser("seed", help="put sample messages into a Maildir")
    d.add_argument("maildir")
    d.add_argument("--user", default="ann")
    w = commands.add_parser("passwd", help="set a user's korvel password, kept as a hash")
    w.add_argument("users")
    w.add_argument("name")
    args = parser.parse_args(argv)
    try:
        if args.command == "passwd":
            found = set_password(args.users, args.name, ask_password())
            print(f"mailhost: password of {args.name} set in {args.users}"
                  f"{'' if found else ' (a new user)'}; SIGHUP makes a running host read it")
            return 0
        if args.command == "summarize":
            summarize_requests()
            return 0
        if args.command == "seed":
            count = seed(args.maildir, args.user)
            print(f"mailhost: {count} sample messages in {args.maildir}")
            return 0
        asyncio.run(serve(args))
        return 0
    except (OSError, ValueError) as e:
        print(f"mailhost: {e}", file=sys.stderr)
        return 1
