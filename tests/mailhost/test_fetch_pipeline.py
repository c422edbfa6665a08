"""The listing's FETCHes in a pipeline, over imaplib, against a scripted IMAP server that
answers two of them interleaved (as a server may answer commands sent without waiting)."""
import imaplib
import socket
import threading

from conftest import SUPPORT  # noqa: F401 (puts the package on the path)
from korvel_mailhost.fetch_pipeline import FetchPipeline

ITEMS = "(UID FLAGS BODY.PEEK[HEADER])"


def response(n, uid):
    head = b"Subject: %d\r\n\r\n" % uid
    return b"* %d FETCH (UID %d FLAGS () BODY[HEADER] {%d}\r\n%s)\r\n" % (n, uid, len(head), head)


def serve(listener, script):
    """Greets, answers the capability, the login and the select, then, for each step of
    `script`, reads that many commands and sends the answer made of their tags."""
    connection, _ = listener.accept()
    reader = connection.makefile("rb")
    connection.sendall(b"* OK ready\r\n")
    for extra in (b"* CAPABILITY IMAP4rev1\r\n", b"",
                  b"* 3 EXISTS\r\n* OK [UIDVALIDITY 7] ok\r\n"):
        tag = reader.readline().split()[0]
        connection.sendall(extra + tag + b" OK done\r\n")
    for count, answer in script:
        tags = [reader.readline().split()[0] for _ in range(count)]
        connection.sendall(answer(*tags))
    reader.read()  # up to the end of the connection
    connection.close()


def test_answers_interleaved_reach_their_own_batches():
    listener = socket.create_server(("127.0.0.1", 0))
    script = [
        # The first batch (UID 1) and the second (UIDs 2 and 3) sent together: one of the
        # second's responses comes before the first's completion.
        (2, lambda a, b: response(1, 1) + response(2, 2) + a + b" OK done\r\n" +
         response(3, 3) + b + b" OK done\r\n"),
        # A batch asked for alone, while nothing is in the pipeline.
        (1, lambda a: response(2, 2) + a + b" OK done\r\n"),
    ]
    server = threading.Thread(target=serve, args=(listener, script))
    server.start()
    try:
        connection = imaplib.IMAP4("127.0.0.1", listener.getsockname()[1], timeout=5)
        connection.login("ann", "pw")
        connection.select("INBOX")
        pipeline = FetchPipeline(connection, ITEMS)
        first = pipeline.answer(["1"], ["2", "3"])
        second = pipeline.answer(["2", "3"], [])
        alone = pipeline.answer(["2"], [])
        connection.shutdown()
    finally:
        server.join(5)
        listener.close()
    assert {k: v[1] for k, v in first.items()} == {"1": b"Subject: 1\r\n\r\n"}
    assert {k: v[1] for k, v in second.items()} == {"2": b"Subject: 2\r\n\r\n",
                                                     "3": b"Subject: 3\r\n\r\n"}
    assert list(alone) == ["2"] and not pipeline.sent and not pipeline.early
