"""Attachment entries in the listing, in process over a mailbox of three messages: numbers,
summary lines, views, and what MDFY and ACKD do to a message and to its entries."""
import asyncio
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "mailhost"))

from korvel_mailhost.entry_box import EntryBox, MimeCatalog  # noqa: E402
from korvel_mailhost.store import Deleted  # noqa: E402

PLAIN = b"From: bob\nSubject: old style\n\nhello\n"
WITH_FILES = (b"From: =?utf-8?q?Ren=C3=A9e?= <renee@example.org>\n"
              b"Subject: =?utf-8?q?Two_files_=E2=80=93_see?=\nMIME-Version: 1.0\n"
              b"Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\n"
              b"the text\n--b\nContent-Type: application/pdf; name=a.pdf\n"
              b"Content-Transfer-Encoding: base64\n\nJVBERg==\n--b\n"
              b"Content-Type: image/png; name=\"b b.png\"\nContent-Transfer-Encoding: base64\n\n"
              b"iVBORw==\n--b--\n")
TEXT_ONLY = b"From: carol\nSubject: new\nMIME-Version: 1.0\nContent-Type: text/plain\n\nhi\n"


class FakeBox:
    """A session's mailbox numbered by message, as session_mailbox gives it, over files of
    its own."""

    def __init__(self, folder, messages):
        self.mailbox_id = str(folder)
        self.entries = []
        for i, data in enumerate(messages):
            (folder / f"key{i}").write_bytes(data)
            self.entries.append([f"key{i}", str(folder / f"key{i}")])
        self.deleted, self.marked = set(), []
        self.hidden = set()  # kept with the user's listing, as the state folder keeps it

    def __len__(self):
        return len(self.entries)

    def key(self, n):
        return self.entries[n - 1][0] if self.listed(n) else None

    def listed_key(self, n):
        return self.entries[n - 1][0] if 1 <= n <= len(self.entries) else None

    def listed(self, n):
        return 1 <= n <= len(self.entries) and n not in self.deleted

    def is_hole(self, n):
        return False

    def live_keys(self):
        return [self.key(n) for n in range(1, len(self.entries) + 1)]

    def listed_keys(self):
        return [self.listed_key(n) for n in range(1, len(self.entries) + 1)]

    def heads(self, numbers):
        return {n: self.text(n).split(b"\n\n")[0] + b"\n\n" for n in numbers if self.listed(n)}

    def text(self, n):
        return open(self.entries[n - 1][1], "rb").read() if self.listed(n) else None

    async def summaries(self, numbers):
        return [(str(n).ljust(10) + " " * 5 + "raw sender".ljust(15) + " " +
                 "Dec 25 10:00".ljust(13) + " " + "raw subject".ljust(22) + " " +
                 " " * 8).encode() for n in numbers]

    def delete(self, n):
        self.deleted.add(n)
        return Deleted.YES

    def mark(self, n):
        self.marked.append(n)
        return True

    def hidden_entries(self):
        return set(self.hidden)

    def hide_entry(self, n, index):
        self.hidden.add((self.listed_key(n), index))


def login(box, catalog):
    return EntryBox(box, catalog)


def test_attachment_entries_sit_right_below_their_message(tmp_path):
    catalog = MimeCatalog()
    entries = login(FakeBox(tmp_path, [PLAIN, WITH_FILES, TEXT_ONLY]), catalog)
    assert len(entries) == 5  # the login's count
    listing = asyncio.run(entries.summaries(list(range(5, 0, -1))))  # as vesk sends it
    assert [line[:10].strip() for line in listing] == [b"5", b"4", b"3", b"2", b"1"]
    assert [line[15:30].rstrip() for line in listing] == [
        b"carol", b"Ren\x82e", b"Ren\x82e", b"Ren\x82e", b"raw sender"]
    assert [line[45:67].rstrip() for line in listing] == [
        b"new", b"Two files - see", b"Att: a.pdf", b"Att: b b.png", b"raw subject"]
    assert all(len(line) == 76 and line[31:44] == b"Dec 25 10:00 " for line in listing)
    assert entries.text(1) == PLAIN  # no MIME: as stored
    assert entries.text(4).startswith(b"Return-Path: <renee@example.org>\n")
    assert entries.text(3).split(b"\n\n", 1)[1].startswith(b"begin 644 a.pdf\n")
    assert entries.text(2).split(b"\n\n", 1)[1].startswith(b"begin 644 b_b.png\n")


def test_mdfy_and_ackd_on_entries(tmp_path):
    catalog = MimeCatalog()
    box = FakeBox(tmp_path, [PLAIN, WITH_FILES, TEXT_ONLY])
    entries = login(box, catalog)
    assert entries.mark(2) and box.marked == [2]  # an attachment opens its message
    # ACKD of an attachment entry takes out that entry alone, for the listings that follow.
    assert entries.delete(3) is Deleted.YES and box.deleted == set()
    assert not entries.listed(3) and entries.text(3) is None
    again = login(box, catalog)
    assert len(again) == 4
    assert [line[45:67].rstrip() for line in asyncio.run(again.summaries([3, 2]))] == [
        b"Two files - see", b"Att: b b.png"]
    # ACKD of the message deletes it; its entries are holes until the next listing.
    assert again.delete(3) is Deleted.YES and box.deleted == {2}
    assert not again.listed(2) and again.text(2) is None
    assert [again.listed(e) for e in (1, 4)] == [True, True]
    assert len(login(box, catalog)) == 3


def test_the_catalog_reads_a_message_once(tmp_path):
    catalog = MimeCatalog()
    box = FakeBox(tmp_path, [WITH_FILES])
    login(box, catalog)
    with open(box.entries[0][1], "wb") as f:
        f.write(b"changed under the same key")  # never happens: it proves the cache
    assert len(login(box, catalog)) == 3
