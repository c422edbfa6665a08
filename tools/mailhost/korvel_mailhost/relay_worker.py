"""The queue drained through the relay, in a thread of its own (smtplib blocks)."""
import email.parser
import email.policy
import threading
import time
from collections.abc import Callable
from typing import Any

from .mail_queue import Entry, MailQueue
from .relay import Outcome, Relay

Bounce = Callable[[Entry, str, str, bytes], None]
Log = Callable[[dict[str, Any]], None]

IDLE_WAIT = 60.0  # seconds between looks at an idle queue, besides being woken
AFTER_ERROR = 5.0  # seconds before the next look when one went wrong


class RelayWorker:
    def __init__(self, queue: MailQueue, relay: Relay, bounce: Bounce,
                 log: Log | None = None) -> None:
        """`bounce(entry, recipient, reason, message)` puts a bounce in the user's mailbox;
        `log(record)` notes what each attempt gave."""
        self.queue, self.relay, self.bounce = queue, relay, bounce
        self.log: Log = log or (lambda record: None)
        self._woken = threading.Event()
        self._stopped = False
        self._thread: threading.Thread | None = None

    def start(self) -> None:
        self._thread = threading.Thread(target=self._run, name="relay", daemon=True)
        self._thread.start()

    def wake(self) -> None:
        """Something new is in the queue: try it now."""
        self._woken.set()

    def stop(self) -> None:
        self._stopped = True
        self._woken.set()
        if self._thread:
            self._thread.join(timeout=5)

    def _run(self) -> None:
        while not self._stopped:
            wait = IDLE_WAIT
            try:
                self.run_once()
                due = self.queue.next_due()
                if due is not None:
                    wait = max(0.0, min(IDLE_WAIT, due - time.time()))
            except Exception as e:  # the queue folder itself failed: never a busy loop
                self.log({"relay": "error", "reason": repr(e)})
                wait = AFTER_ERROR
            self._woken.wait(wait)
            self._woken.clear()

    def run_once(self, now: float | None = None) -> None:
        """One attempt for every recipient that is due."""
        for entry in self.queue.entries():
            if self._stopped:
                return
            current = time.time() if now is None else now
            recipients = entry.due(current)
            if not recipients:
                continue
            data = b""
            try:
                data = self.queue.message(entry)
                message = email.parser.BytesParser(policy=email.policy.SMTP).parsebytes(data)
                outcomes = self.relay.send(entry.user, message, entry.sender, recipients)
            except Exception as e:  # an entry that cannot be read or sent: tried again later
                outcomes = {r: Outcome(0, f"not sent: {e!r}") for r in recipients}
            self.log({"relay": entry.id, "user": entry.user,
                      "outcomes": {r: f"{o.code} {o.text}" for r, o in outcomes.items()}})
            for recipient, reason in self.queue.settle(entry, outcomes, now):
                try:
                    self.bounce(entry, recipient, reason, data)
                except Exception as e:  # logged; retrying would send to the relay again
                    self.log({"relay": entry.id, "bounce lost": recipient, "reason": repr(e)})
            self.queue.save(entry)
