#!/usr/bin/env python3
"""An HTTP CONNECT proxy on 127.0.0.1 for tests. Every tunnel goes to --to HOST:PORT, whatever host
it asks for, so it can stand for an honest proxy (--to the store) or one that intercepts TLS (--to a
server with its own certificate). Each CONNECT target is appended to --log. Prints its port."""
import argparse
import select
import socket
import socketserver


def relay(a, b):
    sockets = [a, b]
    while True:
        readable, _, _ = select.select(sockets, [], [])
        for s in readable:
            data = s.recv(65536)
            if not data:
                return
            (b if s is a else a).sendall(data)


class Handler(socketserver.StreamRequestHandler):
    def handle(self):
        request = self.rfile.readline(65536).decode("latin-1").split()
        while self.rfile.readline(65536) not in (b"\r\n", b"\n", b""):
            pass
        if len(request) != 3 or request[0] != "CONNECT":
            self.wfile.write(b"HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n")
            return
        with open(ARGS.log, "a") as log:
            log.write(request[1] + "\n")
        host, port = ARGS.to.rsplit(":", 1)
        with socket.create_connection((host, int(port))) as upstream:
            # The client sends nothing before this answer, so nothing waits in rfile's buffer.
            self.wfile.write(b"HTTP/1.1 200 Connection established\r\n\r\n")
            self.wfile.flush()
            relay(self.connection, upstream)


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--to", required=True)
    parser.add_argument("--log", required=True)
    ARGS = parser.parse_args()
    with Server(("127.0.0.1", 0), Handler) as server:
        print(server.server_address[1], flush=True)
        server.serve_forever()
