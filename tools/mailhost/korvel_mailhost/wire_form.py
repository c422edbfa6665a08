"""A message's text as POP2 sends it: each CR LF of the stored text as LF, then, with
--crlf, every LF as CR LF. Made whole, or a piece at a time while the text still arrives
(the same bytes either way). Pure functions of bytes; nothing here fails."""
from __future__ import annotations


def wire_form(data: bytes, crlf: bool) -> bytes:
    data = data.replace(b"\r\n", b"\n")
    return data.replace(b"\n", b"\r\n") if crlf else data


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
