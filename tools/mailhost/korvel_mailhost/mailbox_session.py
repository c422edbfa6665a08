"""What POP2 and vesk share: the greeting and the HELO login, and the reading of commands."""
import asyncio
import re

from .entry_box import EntryBox
from .line_protocol import Session, TooLong
from .login_line import login_words
from .session_mailbox import SessionMailbox
from .users import User


async def mailbox_login(s: Session) -> tuple[User, EntryBox] | None:
    """Greeting and HELO. Returns the user and the session's mailbox, or None when the
    connection is to end: the client ended it, or the login failed."""
    host = s.host
    if host.misbehave.refuses_greeting():
        await s.reply(f"* {host.name} {s.service} server busy, try again later")
    else:
        label = "POP2" if s.service == "pop" else "vesk"
        await s.reply(f"+ {label} {host.name} server ready")
    while True:
        raw = await s.line()
        if raw is None:
            return None
        if isinstance(raw, TooLong):
            await s.reply("- Line too long: 4096 at most")
            continue
        verb, name, password, _ = login_words(raw)
        if verb == "QUIT":
            await s.reply("+ Bye")
            return None
        if verb != "HELO":
            await s.reply("- Log in first: HELO user pwd")
            continue
        if host.misbehave.stalls_login():
            await stall(s)
            return None
        await host.throttle.turn(s.address)
        user = (host.users.get(name) if name and password and len(password.split()) == 1
                else None)
        if not await host.check_password(user, password) or user is None:
            # The client opens a connection for each login; one that tries again on the same
            # connection is guessing.
            host.throttle.failed(s.address)
            s.events.append({"login": "refused"})
            await s.reply("- Wrong user name or password")
            return None
        host.throttle.succeeded(s.address)
        box = await open_mailbox(s, user)
        if box is None:
            return None
        s.events.append({"login": "accepted", "user": user.name})
        if host.misbehave.hides_count():
            await s.reply("# messages waiting")
        else:
            # The entries there now: what a HEAD lists, and fewer than korvel listed when
            # another mail program removed some, which korvel takes for a sign to list again.
            await s.reply(f"#{box.present} messages in your mailbox")
        return user, box


async def open_mailbox(s: Session, user: User) -> EntryBox | None:
    """The user's mailbox numbered against their fixed listing, by entry (a MIME message's
    attachments are entries of their own); None (the client told) when the store gives its
    keys anew since that listing, which is then dropped."""
    store = s.store = s.host.open_store(user, s)
    state = s.host.listing_state(user)
    present = await store.run(store.keys)
    fixed = await asyncio.to_thread(state.load)
    if fixed is not None and fixed[0] != store.generation:
        await asyncio.to_thread(state.clear)
        s.events.append({"login": "refused, mailbox changed"})
        await s.reply("- Mailbox changed, list again")
        return None
    box = SessionMailbox(store, state, fixed[1] if fixed else [], present,
                         user.imap.url if user.imap else user.maildir)
    return await box.run(EntryBox, box, s.host.catalog)


def number_of(word: str) -> int:
    """A message number: decimal ASCII digits only (other scripts' digits are no number), 0
    when the word is none."""
    return int(word) if re.fullmatch(r"[0-9]{1,9}", word) else 0


async def next_command(s: Session) -> tuple[str, list[str]] | None:
    """The next mailbox command as (verb in upper case, its words), or None at the end."""
    while True:
        raw = await s.line()
        if raw is None:
            return None
        if not isinstance(raw, TooLong):
            break
        await s.reply("- Line too long: 4096 at most")
    words = raw.decode("latin-1").split()
    return (words[0].upper() if words else ""), words



async def stall(s: Session) -> None:
    """Reads and answers nothing, until the client goes or stays silent too long."""
    while True:
        s.waiting = s.loop.time()
        if not await s.reader.read(65536):
            return

