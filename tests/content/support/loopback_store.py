#!/usr/bin/python3
"""A stand-in object store on 127.0.0.1 for the content client's tests.

Serves the files under --root by path. A JSON routes file may give a path its own answer:
  {"/a": {"status": 301, "headers": {"Location": "..."}, "body": "text",
          "declare": 10 | "none", "stall": 2.0, "trickle": 0.5}}
"declare" sets the Content-Length sent ("none" sends no length and closes the connection to end
the body; a route without "body" sends the file under --root), "stall" waits after the headers, "trickle" sends the body one byte per that many seconds.
Every request's path is appended to --log. The port is printed on the first line of stdout.
--peak FILE keeps in FILE the most requests ever in flight at once. --gate N holds every answer
until N requests are in flight together (or 10 s passed), then answers all from then on (the path
given with --gate-except is answered at once all the same): a client
that keeps fewer in flight is slow to be served, one that sends more shows it in the peak.
"""
import argparse
import http.server
import json
import os
import ssl
import sys
import threading
import time
import urllib.parse


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--root", required=True)
    p.add_argument("--log", required=True)
    p.add_argument("--routes")
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--peak")
    p.add_argument("--gate", type=int, default=0)
    p.add_argument("--gate-except", default="", help="a path answered at once, outside the gate")
    args = p.parse_args()

    flight = threading.Condition()
    counts = {"now": 0, "peak": 0, "open": args.gate <= 0}

    def arrive(path):
        with flight:
            counts["now"] += 1
            if counts["now"] > counts["peak"]:
                counts["peak"] = counts["now"]
                if args.peak:
                    with open(args.peak, "w") as f:
                        f.write(str(counts["peak"]))
            if counts["now"] >= args.gate:
                counts["open"] = True
                flight.notify_all()
            if path != args.gate_except:
                flight.wait_for(lambda: counts["open"], timeout=10)

    def leave():
        with flight:
            counts["now"] -= 1

    routes = {}
    if args.routes:
        with open(args.routes) as f:
            routes = json.load(f)

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.0"

        def log_message(self, *a):
            pass

        def do_GET(self):
            with open(args.log, "a") as log:
                log.write(self.path + "\n")
            arrive(self.path)
            try:
                self.serve()
            finally:
                leave()

        def serve(self):
            path = urllib.parse.unquote(self.path)
            route = routes.get(self.path) or routes.get(path)
            file = os.path.join(args.root, path.lstrip("/"))
            if route is not None and "body" not in route and "bytes" not in route and os.path.isfile(file):
                with open(file, "rb") as f:
                    route = dict(route, bytes=f.read())
            if route is None:
                if not os.path.isfile(file):
                    route = {"status": 404, "body": "no such object"}
                else:
                    with open(file, "rb") as f:
                        route = {"status": 200, "bytes": f.read()}
            self.answer(route)

        def answer(self, route):
            body = route.get("bytes")
            if body is None:
                body = route.get("body", "").encode()
            self.send_response(route.get("status", 200))
            for name, value in route.get("headers", {}).items():
                self.send_header(name, value)
            declare = route.get("declare", len(body))
            if declare != "none":
                self.send_header("Content-Length", str(declare))
            self.end_headers()
            self.wfile.flush()
            time.sleep(route.get("stall", 0))
            trickle = route.get("trickle")
            try:
                if trickle:
                    for i in range(len(body)):
                        self.wfile.write(body[i:i + 1])
                        self.wfile.flush()
                        time.sleep(trickle)
                else:
                    self.wfile.write(body)
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
                pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if args.cert:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(args.cert, args.key)
        server.socket = ctx.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    sys.stdout.close()
    server.serve_forever()


if __name__ == "__main__":
    main()
