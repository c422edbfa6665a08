"""A message's text as POP2 sends it: each CR LF of the stored text as LF, then, with
--crlf, every LF as CR LF. Made whole, or a piece at a time while the text still arrives
or in a worker thread (the same bytes either way). Pure functions of bytes; nothing here
fails."""
from __future__ import annotations


def wire_form(data: bytes, crlf: bool) -> bytes:
    data = data.replace(b"\r\n", b"\n")
    return data.replace(b"\n", b"\r\n") if crlf else data


# The pieces a long text is made in by a worker thread: one replace() over many MiB holds
# the interpreter's lock throughout, and the loop's thread waits for it (some 20 ms a
# 20 MB text); between pieces it gets its turn.
PIECE = 256 * 1024


def wire_form_by_piece(data: bytes, crlf: bool) -> bytes:
    if len(data) <= PIECE or (not crlf and b"\r" not in data):
        return wire_form(data, crlf)  # (a text without CR comes back as it is, no copy)
    form = PiecewiseWireForm(crlf)
    view = memoryview(data)
    for at in range(0, len(data), PIECE):
        form.add(view[at:at + PIECE].tobytes())
    return form.text()


class PiecewiseWireForm:
    """The wire form of a text given in pieces. A CR that ends a piece is held back until
    the next shows whether a LF follows it, so that no CR LF is missed across a cut."""

    def __init__(self, crlf: bool) -> None:
        self.crlf = crlf
        self.pieces: list[bytes] = []
        self.held = b""

    def add(self, piece: bytes) -> None:
        if self.held:
            piece = self.held + piece
        self.held = b""
        if piece.endswith(b"\r"):
            piece, self.held = piece[:-1], b"\r"
        self.pieces.append(wire_form(piece, self.crlf))

    def text(self) -> bytes:
        """The wire form of all the pieces given; a CR held back ends it as it is."""
        return b"".join(self.pieces) + self.held
