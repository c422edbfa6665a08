"""SMTP: the client's dialect (lines ended by LF alone, data ended by LF . LF) and the
standard one, delivering into the Maildir of every accepted local recipient. One handler a
verb, in a table."""
from __future__ import annotations

import asyncio
from collections.abc import Awaitable, Callable

from .delivery import deliver, delivered_form
from .limits import DATA_LIMIT, DATA_LINE_LIMIT
from .line_protocol import Session, TooLong
from .outbound import is_loopback
from .peer_owner import connection_owner
from .users import User

LOCAL_DOMAINS = {"", "localhost", "localhost.localdomain", "127.0.0.1", "[127.0.0.1]"}


def mail_path(argument: str) -> str:
    """The address inside "<...>" (nested brackets, as a reply may send, are taken off)."""
    text = argument.strip()
    while text.startswith("<") and text.endswith(">"):
        text = text[1:-1].strip()
    return text


class SmtpSession:
    """One SMTP connection's state: the HELO name, the sender, the accepted recipients."""

    def __init__(self, s: Session) -> None:
        self.s = s
        self.helo: str | None = None
        self.sender: str | None = None
        self.recipients: list[User] = []
        self.remote: list[str] = []    # addresses for the relay
        self.everyone: list[str] = []  # every accepted recipient as given, for To
        # The connection's two ends (address, port), and the uid of the client's socket
        # once looked up.
        peer, own = s.writer.get_extra_info("peername"), s.writer.get_extra_info("sockname")
        self.peer, self.own = (peer[:2] if peer else None), (own[:2] if own else None)
        self.owner: int | None = None
        self.owner_looked_up = False

    async def run(self) -> None:
        s, host = self.s, self.s.host
        if host.misbehave.refuses_greeting():
            await s.reply(f"421 {host.name} SMTP service not available, try again later")
            return
        if host.outbound and not is_loopback(s.address):
            # Mail for the relay goes out under the user's own login: only from this computer.
            await s.reply(f"554 {host.name} takes mail from this computer only")
            return
        await s.reply(f"220 {host.name} SMTP mail host ready")
        while True:
            raw = await s.line()
            if raw is None:
                return
            if isinstance(raw, TooLong):
                await s.reply("500 Line too long")
                continue
            text = raw.decode("latin-1").strip()
            verb, _, rest = text.partition(" ")
            handler = VERBS.get(verb.upper(), SmtpSession.unknown)
            if await handler(self, rest.strip()):
                return

    async def helo_verb(self, rest: str) -> bool:
        self.helo = rest
        self.reset()
        await self.s.reply(f"250 {self.s.host.name} Hello {rest}".rstrip())
        return False

    async def mail(self, rest: str) -> bool:
        if self.helo is None:
            await self.s.reply("503 Send HELO first")
        elif not rest.upper().startswith("FROM:"):
            await self.s.reply("501 Syntax: MAIL FROM:<address>")
        else:
            self.reset()
            self.sender = mail_path(rest[5:])
            await self.s.reply("250 Sender ok")
        return False

    async def rcpt(self, rest: str) -> bool:
        s, host = self.s, self.s.host
        if self.sender is None:
            await s.reply("503 Need MAIL before RCPT")
        elif not rest.upper().startswith("TO:"):
            await s.reply("501 Syntax: RCPT TO:<address>")
        else:
            address = mail_path(rest[3:])
            user = self.local_user(address)
            # An IMAP user's mail goes to their IMAP server, not into a Maildir here.
            if user and not user.imap:
                if user not in self.recipients:
                    self.recipients.append(user)
                self.everyone.append(address)
                await s.reply(f"250 Recipient <{address}> ok")
            elif host.outbound and address and (sender := self.sender_user()):
                # Taken for the relay, under the sender's relay login: only from a
                # connection of a local account that may send as the sender.
                why = await asyncio.to_thread(self.relay_refusal, sender)
                if why:
                    s.events.append({"relay refused": address, "sender": sender,
                                     "owner": self.owner, "reason": why})
                    await s.reply(f"550 <{address}>... Not sent on: {why}")
                    return False
                # A refusal by the relay comes back as a bounce. An IMAP user of the host
                # is reached at the account's address, when its login is one.
                if user and user.imap and "@" in user.imap.login:
                    address = user.imap.login
                if address not in self.remote:
                    self.remote.append(address)
                self.everyone.append(address)
                await s.reply(f"250 Recipient <{address}> ok, to be sent on")
            else:
                s.events.append({"refused": address})
                await s.reply(f"550 <{address}>... User unknown")
        return False

    async def data(self, rest: str) -> bool:
        s = self.s
        if self.sender is None:
            await s.reply("503 Need MAIL command")
            return False
        if not self.recipients and not self.remote:
            await s.reply("554 No valid recipients")
            return False
        await s.reply('354 Enter mail, end with "." on a line by itself')
        data, fault = await smtp_data(s)
        if data is None:
            return True
        if fault == "line":
            await s.reply(f"552 Message refused: a line longer than {DATA_LINE_LIMIT} bytes")
        elif fault == "size":
            await s.reply("552 Message too large")
        else:
            try:
                names = [u.name for u in self.recipients]
                keys = []
                if self.recipients:
                    stored = await asyncio.to_thread(delivered_form, data, self.sender, names,
                                                     self.helo, s.address)
                    for u in self.recipients:
                        keys.append(await asyncio.to_thread(deliver, u, stored))
                    s.events.append({"delivered": names, "keys": keys})
                outbound, user = s.host.outbound, self.sender_user()
                if self.remote and outbound and user:
                    entry = await asyncio.to_thread(outbound.submit, user, self.remote,
                                                    self.everyone, data)
                    s.events.append({"queued": self.remote, "entry": entry.id})
                await s.reply("250 Message accepted for delivery")
            except OSError as e:
                s.events.append({"delivery_error": str(e)})
                await s.reply("451 Local error in delivery")
        self.reset()
        return False

    def reset(self) -> None:
        self.sender, self.recipients, self.remote, self.everyone = None, [], [], []

    def local_user(self, address: str) -> User | None:
        """The host's user an address names: bare, or in a domain of the host's own (its
        name, the relay's mail domain)."""
        host = self.s.host
        local, _, domain = address.rpartition("@") if "@" in address else (address, "", "")
        ours = LOCAL_DOMAINS | {host.name.lower()}
        if host.outbound and host.outbound.mail_domain:
            ours.add(host.outbound.mail_domain.lower())
        return host.users.get(local) if domain.lower() in ours else None

    def sender_user(self) -> str | None:
        """The host's user who sends, whose relay login sends the mail on."""
        user = self.local_user(self.sender) if self.sender else None
        return user.name if user else None

    def relay_refusal(self, sender: str) -> str | None:
        """Why this connection may not send as the host user `sender` through the relay, or
        None when it may. The owner of the client's socket is looked up once a connection
        (in a thread: the kernel's table may be long, the account database remote)."""
        outbound = self.s.host.outbound
        if outbound is None:
            return "no relay"
        if not self.owner_looked_up:
            if self.peer and self.own:
                self.owner = connection_owner(self.peer, self.own)
            self.owner_looked_up = True
        return outbound.senders.refusal(sender, self.owner)

    async def rset(self, rest: str) -> bool:
        self.reset()
        await self.s.reply("250 Reset state")
        return False

    async def noop(self, rest: str) -> bool:
        await self.s.reply("250 OK")
        return False

    async def vrfy(self, rest: str) -> bool:
        await self.s.reply("252 Cannot verify, will attempt delivery")
        return False

    async def help(self, rest: str) -> bool:
        await self.s.reply("214 HELO MAIL RCPT DATA RSET NOOP QUIT")
        return False

    async def quit(self, rest: str) -> bool:
        await self.s.reply(f"221 {self.s.host.name} closing connection")
        return True

    async def unknown(self, rest: str) -> bool:
        await self.s.reply("500 Command unrecognized")
        return False


# Each handler takes the rest of the command line and answers True when the session ends.
VERBS: dict[str, Callable[[SmtpSession, str], Awaitable[bool]]] = {
    "HELO": SmtpSession.helo_verb, "EHLO": SmtpSession.helo_verb, "MAIL": SmtpSession.mail,
    "RCPT": SmtpSession.rcpt, "DATA": SmtpSession.data, "RSET": SmtpSession.rset,
    "NOOP": SmtpSession.noop, "VRFY": SmtpSession.vrfy, "HELP": SmtpSession.help,
    "QUIT": SmtpSession.quit,
}


async def smtp_session(s: Session) -> None:
    await SmtpSession(s).run()


async def smtp_data(s: Session) -> tuple[bytes | None, str | None]:
    """The message up to the line holding only '.', dots undone, lines joined by LF, and
    what is wrong with it ("line", "size") or None. A message found too large, or holding
    too long a line, is still read to its end, but no more of it is kept. The text is taken
    in bulk: the end, the dots and the line ends are found by the byte, not a line at a
    time."""
    raw, fault = await s.dot_block(DATA_LINE_LIMIT, DATA_LIMIT + DATA_LIMIT // 2)
    if raw is None:
        return None, None
    if fault:
        return b"", fault
    # Not on the loop the host's other sessions share: 20 MB take some 20 ms.
    text = await asyncio.to_thread(as_sent, raw)
    if len(text) > DATA_LIMIT:
        return b"", "size"
    return text, None


def as_sent(raw: bytes) -> bytes:
    """The text of a DATA block (its lines as they came, LF or CR LF) with its lines joined
    by LF and the sender's doubled dots undone."""
    text = raw.replace(b"\r\n", b"\n")
    # A '.' that begins a line was doubled by the sender (or stands alone in front).
    if text[:1] == b".":
        text = text[1:]
    return text.replace(b"\n.", b"\n")
