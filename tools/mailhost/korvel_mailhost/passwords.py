"""korvel's passwords at rest: a salted scrypt hash in the users file, in a form without ':'
or blanks, "scrypt$N$r$p$<salt>$<hash>" (base64). The plain form still works; the host warns
about it at start."""
import base64
import binascii
import hashlib
import hmac
import os
import re

N, R, P = 2 ** 14, 8, 1
FORM = re.compile(r"scrypt\$(\d{1,8})\$(\d{1,3})\$(\d{1,3})\$([A-Za-z0-9+/=]+)\$([A-Za-z0-9+/=]+)")
MAXMEM = 64 * 1024 * 1024


def is_hash(stored: str) -> bool:
    return stored.startswith("scrypt$")


def _scrypt(password: bytes, salt: bytes, n: int, r: int, p: int, length: int) -> bytes:
    return hashlib.scrypt(password, salt=salt, n=n, r=r, p=p, maxmem=MAXMEM, dklen=length)


def make_hash(password: bytes) -> str:
    """The hash of a password as the client sends its bytes (the users file's text is
    UTF-8, so a typed password is taken as its UTF-8 bytes, as the plain form is)."""
    salt = os.urandom(16)
    digest = _scrypt(password, salt, N, R, P, 32)
    return (f"scrypt${N}${R}${P}${base64.b64encode(salt).decode()}$"
            f"{base64.b64encode(digest).decode()}")


def parse(stored: str) -> tuple[int, int, int, bytes, bytes]:
    """The parameters, salt and digest of a hash; ValueError for one this host cannot use."""
    match = FORM.fullmatch(stored)
    if not match:
        raise ValueError("a password hash must be scrypt$N$r$p$salt$hash")
    n, r, p = int(match.group(1)), int(match.group(2)), int(match.group(3))
    if n < 2 or n & (n - 1) or 128 * r * n > MAXMEM // 2 or not r or not p or p > 16:
        raise ValueError("the scrypt parameters are out of range")
    try:
        salt, digest = base64.b64decode(match.group(4)), base64.b64decode(match.group(5))
    except binascii.Error:
        raise ValueError("a password hash holds no base64") from None
    if not salt or not 16 <= len(digest) <= 64:
        raise ValueError("a password hash holds no salt or too short a hash")
    return n, r, p, salt, digest


def matches(stored: str, given: bytes) -> bool:
    """Whether `given`, the bytes of a login's password, is the password `stored` (a hash or
    the plain form), in a time that does not depend on where the two differ."""
    if not is_hash(stored):
        return hmac.compare_digest(given, stored.encode())
    n, r, p, salt, digest = parse(stored)
    return hmac.compare_digest(_scrypt(given, salt, n, r, p, len(digest)), digest)


# Checked for a user name that is not in the users file, so that a refusal takes as long
# whether the name or the password was wrong. A random salt and digest serve as well as the
# hash of a random password and cost no scrypt at start, whose 16 MiB, once freed, would set
# the allocator to keep the large buffers of later messages in its heap.
DUMMY = (f"scrypt${N}${R}${P}${base64.b64encode(os.urandom(16)).decode()}$"
         f"{base64.b64encode(os.urandom(32)).decode()}")
