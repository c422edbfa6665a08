"""Ways the host misbehaves on purpose, for the client's tests (--misbehave MODE). The
services ask one object at named points, so the protocol code holds no checks of its own."""

MODES = ("refuse", "stall", "close", "bad-greeting", "stall-login", "no-count", "overlong",
         "close-mid-message")

OVERLONG = 2000  # characters every reply is padded to in "overlong"


class Misbehaviour:
    def __init__(self, mode: str | None) -> None:
        self.mode = mode

    def listens(self) -> bool:
        """False: the services file names ports on which nothing listens."""
        return self.mode != "refuse"

    def closes_at_once(self) -> bool:
        return self.mode == "close"

    def stalls_at_once(self) -> bool:
        """Connections are accepted, nothing is ever sent."""
        return self.mode == "stall"

    def refuses_greeting(self) -> bool:
        return self.mode == "bad-greeting"

    def stalls_login(self) -> bool:
        return self.mode == "stall-login"

    def hides_count(self) -> bool:
        """A login is answered by '#' without a number."""
        return self.mode == "no-count"

    def pads_replies(self) -> bool:
        return self.mode == "overlong"

    def padded(self, data: bytes, eol: bytes) -> bytes:
        return data.rstrip(b"\r\n").ljust(OVERLONG, b"x") + eol if data else data

    def cuts_messages(self) -> bool:
        """RETR sends half of the message, then closes."""
        return self.mode == "close-mid-message"

    def says_idle(self) -> bool:
        """False where the host plays dead: an idle connection closes without a word."""
        return self.mode not in ("stall", "stall-login")
