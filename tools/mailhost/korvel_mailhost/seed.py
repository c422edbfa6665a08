"""Seeding a Maildir with sample messages for the demo and the tests."""
import binascii
import mailbox
import os
import time

from .maildir_store import maildir_entries, mark_seen


def sample_messages(user: str) -> list[tuple[bytes, bool]]:
    who = f"{user}@localhost"
    uu = b"".join(binascii.b2a_uu(chunk) for chunk in
                  (bytes(range(i, min(i + 45, 200))) for i in range(0, 200, 45)))
    long_body = b"".join(b"Line %03d of a long message, to page through in the viewer.\n" % i
                         for i in range(1, 301))
    return [
        (b"From: Mira Olsen <mira@localhost>\nTo: " + who.encode() +
         b"\nSubject: Lunch on Friday\nDate: Mon, 14 Dec 2026 09:12:00 +0000\n\n"
         b"Hello,\n\nshall we meet at noon on Friday?\n\nMira\n", True),
        (b"From: Build Robot <builds@localhost>\nTo: " + who.encode() +
         b"\nSubject: Nightly build report, 300 lines\nDate: Tue, 15 Dec 2026 02:30:00 +0000\n\n"
         + long_body, False),
        (b"From: Print Service <printer@localhost>\nTo: " + who.encode() +
         b"\nSubject: Formatted notice\nDate: Wed, 16 Dec 2026 11:00:00 +0000\n\n"
         b"~98NOTICE OF MAINTENANCE~97The mail host goes down on Sunday.~97"
         b"~98Thank you~97~83This part is past the end of the text.\n", False),
        (b"From: Tomas Reiner <tomas@localhost>\nTo: " + who.encode() +
         b"\nSubject: The file you asked for\nDate: Thu, 17 Dec 2026 16:45:00 +0000\n\n"
         b"Here it is, uuencoded.\n\nbegin 644 sample.bin\n" + uu + b"`\nend\n", False),
        (b"Return-Path: <lena.k@localhost>\nFrom: lena@localhost (Lena Kaur)\nTo: " +
         who.encode() + b"\nSubject: Re: meeting notes\nDate: Fri, 18 Dec 2026 08:05:00 +0000\n\n"
         b"Replies go to the return path.\n\n> the notes are attached\n.\nA line of one dot "
         b"above.\n", False),
    ]


def seed(maildir: str, user: str) -> int:
    box = mailbox.Maildir(maildir, factory=None, create=True)
    base = time.time() - 86400 * 10
    for i, (data, opened) in enumerate(sample_messages(user)):
        key = box.add(data)
        path = next(p for k, p in maildir_entries(maildir) if k == key)
        os.utime(path, (base + i * 86400, base + i * 86400))
        if opened:
            mark_seen(maildir, path)
    return len(sample_messages(user))

