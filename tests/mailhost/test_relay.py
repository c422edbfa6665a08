"""Mail going out, in process: the client's message made into MIME, the relay through a
submission server with STARTTLS and AUTH, the credentials file, and the queue with its
retries and bounces."""
import binascii
import email.parser
import email.policy
import os
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "mailhost"))

from korvel_mailhost.bounce import bounce_message  # noqa: E402
from korvel_mailhost.relay_worker import RelayWorker  # noqa: E402
from korvel_mailhost.mail_queue import MailQueue  # noqa: E402
from korvel_mailhost.outgoing import outgoing_message  # noqa: E402
from korvel_mailhost.relay import Outcome, Relay, RelayError, load_credentials  # noqa: E402
from submission_server import LOGINS, SubmissionServer  # noqa: E402

ANN = ("ann@example.org", LOGINS["ann@example.org"])


def parsed(message):
    """A message as a reader finds it: its bytes, with LF line ends, parsed again."""
    if not isinstance(message, bytes):
        message = message.as_bytes()
    return email.parser.BytesParser(policy=email.policy.default).parsebytes(
        message.replace(b"\r\n", b"\n"))


def uuencoded(name, data):
    lines = [binascii.b2a_uu(data[i:i + 45], backtick=True) for i in range(0, len(data), 45)]
    return b"begin 644 " + name + b"\n" + b"".join(lines) + b"`\nend\n"


# The client's message file as it arrives after DATA, and what a reader must find in it.
CLIENT_MESSAGES = [
    # the client's own head: a Subject line and the text straight after it
    (b"Subject: Lunch\nHello Bob,\nsee you.\n", "Lunch", "Hello Bob,\nsee you.\n"),
    # a writer's header is taken; a first text line that only looks like one stays text
    (b"Subject: Re: plan\nIn-Reply-To: <1@x>\nNote: bring tea\n\nThanks\n", "Re: plan",
     "Note: bring tea\n\nThanks\n"),
    # a forward: the forwarded message's head is its text, not the new message's head
    (b"Subject: Fwd: hi\nReturn-Path: <bob@x.org>\nFrom: bob@x.org (Bob)\nSubject: hi\n\n"
     b"the text\n", "Fwd: hi",
     "Return-Path: <bob@x.org>\nFrom: bob@x.org (Bob)\nSubject: hi\n\nthe text\n"),
    # code page 437 text and subject
    (b"Subject: Gr\x81\xe1e\nK\x94ln \x9c5\n", "Grüße", "Köln £5\n"),
    # UTF-8 typed in a modern editor is taken as it is
    (b"Subject: caf\xc3\xa9\nna\xc3\xafve \xe2\x82\xac\n", "café", "naïve €\n"),
    # the line end korvel sends before its end of data is not the text's
    (b"Subject: end\nlast line\n\n", "end", "last line\n"),
    # a line of more than 998 characters
    (b"Subject: long\n" + b"x" * 1500 + b"\n", "long", "x" * 1500 + "\n"),
]


@pytest.mark.parametrize("data,subject,text", CLIENT_MESSAGES, ids=range(len(CLIENT_MESSAGES)))
def test_the_clients_message_becomes_valid_mime(data, subject, text):
    message = parsed(outgoing_message(data, "ann@example.org", ["bob@example.org",
                                                                 "carol@example.org"],
                                      "example.org"))
    assert message["From"] == "ann@example.org"
    assert message["To"] == "bob@example.org, carol@example.org"
    assert message["MIME-Version"] == "1.0"
    assert message["Date"] and message["Message-ID"].endswith("@example.org>")
    assert message["Subject"] == subject
    assert message.get_content_type() == "text/plain"
    assert message.get_content_charset() == "utf-8"
    assert message.get_content() == text
    raw = message.as_bytes()
    assert max(len(line) for line in raw.split(b"\n")) <= 998 and raw.isascii()


def test_uuencoded_blocks_become_attachments_with_their_names():
    files = {b"photo.jpg": bytes(range(256)) * 3, b"empty.bin": b""}
    data = (b"Subject: Bin: two files\nHere they are.\n" +
            uuencoded(b"photo.jpg", files[b"photo.jpg"]) + b"and\n" +
            uuencoded(b"empty.bin", b"") + b"begin 644 broken.txt\n!!!! not uu\nend\n")
    message = parsed(outgoing_message(data, "ann@example.org", ["bob@example.org"], ""))
    assert message.get_content_type() == "multipart/mixed"
    body = message.get_body(("plain",)).get_content()
    assert body == "Here they are.\nand\nbegin 644 broken.txt\n!!!! not uu\nend\n"
    got = {a.get_filename(): (a.get_content_type(), a.get_content())
           for a in message.iter_attachments()}
    assert got == {"photo.jpg": ("image/jpeg", files[b"photo.jpg"]),
                   "empty.bin": ("application/octet-stream", b"")}


@pytest.fixture
def submission(tmp_path):
    server = SubmissionServer(str(tmp_path), refuse={"nobody@example.org"}).start()
    yield server
    server.stop()


def relay_for(server, **logins):
    return Relay(server.url, {"ann": ANN, **logins}, ca_file=server.cert, timeout=5)


def test_relay_sends_through_starttls_and_auth(submission):
    relay = relay_for(submission, eve=("ann@example.org", "wrong"))
    message = outgoing_message(b"Subject: hi\nhello\n", "ann@example.org",
                               ["bob@example.org", "nobody@example.org"], "example.org")
    outcomes = relay.send("ann", message, "ann@example.org",
                          ["bob@example.org", "nobody@example.org"])
    assert outcomes["bob@example.org"].delivered
    assert outcomes["nobody@example.org"].permanent
    [(sender, recipients, data, login)] = submission.received
    assert (sender, recipients, login) == ("ann@example.org", ["bob@example.org"],
                                           "ann@example.org")
    assert parsed(data).get_content() == "hello\n"
    # A wrong password and a user without a login are refused for good, not retried.
    for user in ("eve", "zed"):
        [outcome] = relay.send(user, message, "ann@example.org", ["bob@example.org"]).values()
        assert outcome.permanent
    assert len(submission.received) == 1


@pytest.mark.filterwarnings("ignore:Requiring AUTH while not requiring TLS")
def test_relay_is_never_sent_to_unchecked_or_in_the_clear(tmp_path, submission):
    message = outgoing_message(b"Subject: hi\nhello\n", "ann@example.org",
                               ["bob@example.org"], "")
    unchecked = Relay(submission.url, {"ann": ANN}, timeout=5)  # the system's CAs only
    plain = SubmissionServer(str(tmp_path), starttls=False).start()
    try:
        for relay in (unchecked, relay_for(plain)):
            [outcome] = relay.send("ann", message, "ann@example.org",
                                   ["bob@example.org"]).values()
            assert not outcome.delivered and not outcome.permanent  # tried again later
    finally:
        plain.stop()
    assert submission.received == [] and plain.received == []


def test_a_relay_gone_inside_data_or_away_is_tried_again(submission):
    relay = relay_for(submission)
    message = outgoing_message(b"Subject: hi\nhello\n", "ann@example.org",
                               ["bob@example.org"], "")
    submission.drops_in_data = 1
    [inside] = relay.send("ann", message, "ann@example.org", ["bob@example.org"]).values()
    submission.stop()
    [away] = relay.send("ann", message, "ann@example.org", ["bob@example.org"]).values()
    for outcome in (inside, away):
        assert not outcome.delivered and not outcome.permanent
    assert submission.received == []


@pytest.mark.parametrize("mode,text,problem", [
    (0o600, "ann:ann@example.org:pass:with:colons\n# note\n\nbob:b@x.org:p\n", None),
    (0o640, "ann:ann@example.org:p\n", "mode 0600"),
    (0o600, "ann:ann@example.org\n", "line 1"),
    (0o600, "ann:a@x:p\nann:b@x:q\n", "line 2"),
])
def test_credentials_file(tmp_path, mode, text, problem):
    path = tmp_path / "credentials"
    path.write_text(text)
    path.chmod(mode)
    if problem is None:
        assert load_credentials(str(path)) == {"ann": ("ann@example.org", "pass:with:colons"),
                                               "bob": ("b@x.org", "p")}
    else:
        with pytest.raises(RelayError, match=problem):
            load_credentials(str(path))


def test_queue_keeps_its_entries_across_a_restart_and_backs_off(tmp_path):
    folder = str(tmp_path / "queue")
    queue = MailQueue(folder, lifetime=1000, first_retry=10)
    entry = queue.put("ann", "ann@example.org", ["a@x.org", "b@x.org", "c@x.org"], b"msg",
                      now=0)
    (tmp_path / "queue" / "cut.msg").write_bytes(b"a write cut short")
    # A host started again finds the entry as it was, and nothing else.
    [entry] = MailQueue(folder).entries()
    assert queue.message(entry) == b"msg" and entry.due(0) == ["a@x.org", "b@x.org", "c@x.org"]
    bounces = queue.settle(entry, {"a@x.org": Outcome(250, "ok"), "b@x.org": Outcome(550, "no"),
                                   "c@x.org": Outcome(421, "busy")}, now=0)
    queue.save(entry)
    assert bounces == [("b@x.org", "The relay refused it: 550 no")]
    waits = []
    for now in (0, 10, 30, 70):
        [entry] = MailQueue(folder).entries()
        assert list(entry.recipients) == ["c@x.org"]
        waits.append(entry.recipients["c@x.org"]["next"] - now)
        queue.settle(entry, {"c@x.org": Outcome(0, "no connection")}, now=now + waits[-1])
        queue.save(entry)
    assert waits == [10, 20, 40, 80]
    [entry] = queue.entries()
    [(who, reason)] = queue.settle(entry, {"c@x.org": Outcome(451, "later")}, now=1000)
    assert who == "c@x.org" and "451 later" in reason
    queue.save(entry)
    assert queue.entries() == [] and sorted(os.listdir(folder)) == ["cut.msg"]


class ScriptedRelay:
    def __init__(self, *answers):
        self.answers = list(answers)
        self.sent = []

    def send(self, user, message, sender, recipients):
        self.sent.append((user, sender, list(recipients), message["Subject"]))
        code = self.answers.pop(0)
        return {r: Outcome(code, "scripted") for r in recipients}


def test_delivery_bounces_into_the_mailbox_before_the_queue_forgets(tmp_path):
    queue = MailQueue(str(tmp_path), first_retry=0)
    relay = ScriptedRelay(0, 550)
    bounced = []

    def bounce(entry, recipient, reason, data):
        assert queue.entries(), "the entry is still on disk while its bounce is delivered"
        bounced.append(bounce_message(data, recipient, reason, "ann@example.org", "host",
                                      date="Wed, 25 Dec 2024 10:00:00 +0000"))

    data = outgoing_message(b"Subject: Lunch\nhi\n", "ann@example.org", ["x@y.org"], "").as_bytes()
    queue.put("ann", "ann@example.org", ["x@y.org"], data)
    worker = RelayWorker(queue, relay, bounce)
    worker.run_once()
    worker.run_once()
    assert [s[2:] for s in relay.sent] == [(["x@y.org"], "Lunch")] * 2
    assert queue.entries() == []
    [text] = bounced
    head, body = text.decode("cp437").split("\n\n", 1)
    assert head.split("\n") == ["From: MAILER-DAEMON@host (Mail host)", "To: ann@example.org",
                                "Date: Wed, 25 Dec 2024 10:00:00 +0000",
                                "Subject: Undelivered: Lunch"]
    assert body.startswith("Your message to x@y.org could not be delivered.\n\n"
                           "The relay refused it: 550 scripted\n")


def test_outbound_queues_sends_and_bounces(tmp_path, submission):
    import time
    from korvel_mailhost.outbound import Outbound

    bounced = []
    queue = MailQueue(str(tmp_path / "queue"), first_retry=0.2)
    relay = Relay(submission.url, {"ann": ANN}, ca_file=submission.cert, timeout=5)
    outbound = Outbound(relay, queue, "example.org",
                        lambda user, data: bounced.append((user, data)), "host", None)
    outbound.start()
    try:
        submission.drops_in_data = 1  # the first attempt is cut inside DATA
        outbound.submit("ann", ["bob", "nobody@example.org"], ["bob", "nobody@example.org", "cc"],
                        b"Subject: Lunch\nHello\n")
        deadline = time.monotonic() + 20
        while (not submission.received or queue.entries()) and time.monotonic() < deadline:
            time.sleep(0.05)
    finally:
        outbound.stop()
    [(sender, recipients, data, login)] = submission.received
    assert (sender, recipients) == ("ann@example.org", ["bob@example.org"])
    message = parsed(data)
    assert message["To"] == "bob@example.org, nobody@example.org, cc@example.org"
    assert message.get_content() == "Hello\n"
    [(user, text)] = bounced
    assert user == "ann" and b"Your message to nobody@example.org could not" in text
    assert queue.entries() == []


def test_a_failing_bounce_or_send_never_sends_again_at_once(tmp_path):
    queue = MailQueue(str(tmp_path), first_retry=60)
    logged = []

    class Broken(ScriptedRelay):
        def send(self, user, message, sender, recipients):
            if not self.answers:
                raise RuntimeError("the relay's library broke")
            return super().send(user, message, sender, recipients)

    def bounce(entry, recipient, reason, data):
        raise OSError("the mailbox is full")

    relay = Broken(550)
    queue.put("ann", "ann@example.org", ["x@y.org"], b"Subject: a\n\nhi\n")
    queue.put("ann", "ann@example.org", ["z@y.org"], b"Subject: b\n\nhi\n")
    worker = RelayWorker(queue, relay, bounce, logged.append)
    worker.run_once()
    worker.run_once()
    # The refused one is gone though its bounce could not be put anywhere (and said so);
    # the one whose send broke waits for its retry instead of going to the relay again.
    assert len(relay.sent) == 1
    [entry] = queue.entries()
    assert list(entry.recipients) == ["z@y.org"] and entry.recipients["z@y.org"]["attempts"] == 1
    assert any(r.get("bounce lost") == "x@y.org" for r in logged)
