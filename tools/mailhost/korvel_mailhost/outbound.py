"""Mail for addresses beyond the host: taken into the queue and sent on through the relay.

With --relay the host's SMTP answers 250 to a recipient that is none of its own users (a
later refusal comes back as a bounce in the sender's mailbox) and answers the message's 250
only once it is in the queue for good. Recipients who are users of the host are still
delivered into their Maildirs, as without a relay.
"""
import ipaddress
import argparse
import os
import threading
from collections.abc import Callable

from .bounce import bounce_message
from .mail_queue import FIRST_RETRY, LIFETIME, Entry, MailQueue
from .outgoing import complete_address, outgoing_message
from .peer_owner import Senders
from .relay import Relay, RelayError, load_credentials
from .relay_worker import Log, RelayWorker

DeliverBounce = Callable[[str, bytes], None]
CopySent = Callable[[str, bytes], None]  # (user name, the message as sent)


def add_arguments(parser: argparse.ArgumentParser) -> None:
    """The relay's options, for the serve command."""
    parser.add_argument("--relay", metavar="URL",
                        help="send mail for other addresses on through this submission "
                             "server: submission://host[:587] (STARTTLS) or smtps://host[:465]")
    parser.add_argument("--relay-credentials", metavar="FILE",
                        help="each user's relay login, lines user:login:password (mode 0600)")
    parser.add_argument("--ca-file", metavar="FILE",
                        help="certificates to check the relay's and the IMAP servers' "
                             "against, in place of the system's")
    parser.add_argument("--mail-domain", metavar="DOMAIN", default="",
                        help="the domain that completes a bare user name to an address")
    parser.add_argument("--queue-lifetime", metavar="DAYS", type=float, default=LIFETIME / 86400,
                        help="days a message is tried before it is bounced (default 5)")
    parser.add_argument("--queue-retry", metavar="SECONDS", type=float, default=FIRST_RETRY,
                        help="seconds before the first retry; each later one waits twice as "
                             "long, up to an hour (default 60)")
    parser.add_argument("--sent-folder", metavar="FOLDER", default="Sent",
                        help="the IMAP folder a copy of each message an IMAP user sends is put "
                             "in (default Sent; none: no copy)")
    parser.add_argument("--relay-owner", metavar="USER=ACCOUNT", action="append", default=[],
                        help="the local account (name or uid) whose connections may send as "
                             "USER through the relay, in place of the account named USER; "
                             "repeated for more than one")
    parser.add_argument("--queue-dir", metavar="FOLDER",
                        help="where the queue is kept (default: 'queue' in the --state-dir, "
                             "else beside the users file)")


def is_loopback(address: str) -> bool:
    try:
        return ipaddress.ip_address(address.split("%")[0]).is_loopback
    except ValueError:
        return False


class Outbound:
    def __init__(self, relay: Relay, queue: MailQueue, mail_domain: str,
                 deliver_bounce: DeliverBounce, host_name: str, log: Log | None,
                 copy_sent: CopySent | None = None, senders: Senders | None = None) -> None:
        """`deliver_bounce(user name, message bytes)` puts a message in a user's mailbox;
        `copy_sent(user name, message bytes)` keeps a copy of what a user sent, where the
        user's store has a place for it; `senders` tells which local accounts may send as
        which user."""
        self.relay, self.queue, self.mail_domain = relay, queue, mail_domain
        self.senders = senders or Senders()
        self.deliver_bounce, self.host_name = deliver_bounce, host_name
        self.copy_sent = copy_sent
        self.log: Log = log or (lambda record: None)
        self.worker = RelayWorker(queue, relay, self._bounce, log)

    def start(self) -> None:
        self.worker.start()

    def stop(self) -> None:
        self.worker.stop()

    def address_of(self, user: str) -> str:
        """The address a user sends from: the name in the mail domain, else the relay
        login when that is an address."""
        login = self.relay.login_of(user)
        if not self.mail_domain and login and "@" in login[0]:
            return login[0]
        return complete_address(user, self.mail_domain)

    def recipient(self, address: str) -> str:
        return complete_address(address, self.mail_domain)

    def submit(self, user: str, recipients: list[str], everyone: list[str],
               data: bytes) -> Entry:
        """Queues the client's message `data` from `user` for the addresses `recipients`;
        its To lists `everyone` it was sent to. Returns once it is on disk for good."""
        sender = self.address_of(user)
        message = outgoing_message(data, sender, [self.recipient(r) for r in everyone],
                                   self.mail_domain)
        data = message.as_bytes()
        entry = self.queue.put(user, sender, [self.recipient(r) for r in recipients], data)
        self.worker.wake()
        if self.copy_sent:
            # Beside the client's 250, not before it: the copy is the user's, not the mail.
            threading.Thread(target=self._copy, args=(user, data, entry.id), daemon=True,
                             name="sent copy").start()
        return entry

    def _copy(self, user: str, data: bytes, entry_id: str) -> None:
        try:
            if self.copy_sent:
                self.copy_sent(user, data)
        except Exception as e:
            self.log({"relay": entry_id, "sent copy lost": user, "reason": repr(e)})

    def _bounce(self, entry: Entry, recipient: str, reason: str, data: bytes) -> None:
        self.deliver_bounce(entry.user, bounce_message(data, recipient, reason, entry.sender,
                                                       self.host_name))


def outbound_from(args: argparse.Namespace, users_file: str, deliver_bounce: DeliverBounce,
                  host_name: str, log: Log | None,
                  copy_sent: CopySent | None = None) -> Outbound | None:
    """The Outbound of the serve command's options, or None without --relay. A relay that
    cannot be used as given stops the host at start (RelayError)."""
    if not args.relay:
        return None
    if not args.relay_credentials:
        raise RelayError("--relay needs --relay-credentials")
    credentials = load_credentials(args.relay_credentials)
    senders = Senders(args.relay_owner)
    relay = Relay(args.relay, credentials, args.ca_file)
    folder = args.queue_dir or os.path.join(
        getattr(args, "state_dir", None) or os.path.dirname(os.path.abspath(users_file)),
        "queue")
    queue = MailQueue(folder, args.queue_lifetime * 86400, args.queue_retry)
    return Outbound(relay, queue, args.mail_domain, deliver_bounce, host_name, log,
                    None if args.sent_folder.lower() == "none" else copy_sent, senders)
