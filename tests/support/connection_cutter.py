"""A TCP relay on loopback in front of a server, which passes the first connection's bytes
both ways until the server has sent a given number, and then acts: cuts the connection
(after `at_cut` has run, e.g. stopping the server) or holds it open and passes no more.
Later connections are passed whole. The bytes are counted, not read, so the relay stands in
front of TLS as well: the point where it acts is fixed by the count alone."""
import socket
import threading


class ConnectionCutter:
    def __init__(self, port, after, stall=False, at_cut=None):
        self.target, self.after, self.stall, self.at_cut = port, after, stall, at_cut
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.acted = threading.Event()
        self.armed = True
        self.open = []
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            server = socket.create_connection(("127.0.0.1", self.target))
            self.open += [client, server]
            armed, self.armed = self.armed, False
            threading.Thread(target=self._pass, args=(client, server, None),
                             daemon=True).start()
            threading.Thread(target=self._pass, args=(server, client, armed),
                             daemon=True).start()

    def _pass(self, source, sink, counted):
        """Copies source to sink; with `counted`, acts once `after` bytes have gone by."""
        sent = 0
        try:
            while True:
                room = self.after - sent if counted else 65536
                data = source.recv(min(room, 65536))
                if not data:
                    break
                sink.sendall(data)
                sent += len(data)
                if counted and sent >= self.after:
                    self.acted.set()
                    if self.stall:
                        return  # both stay open: the other side hears nothing more
                    if self.at_cut:
                        self.at_cut()
                    break
        except OSError:
            pass
        for end in (source, sink):
            try:
                end.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def close(self):
        self.listener.close()
        for end in self.open:
            end.close()
