#!/usr/bin/env python3
"""A small HTTPS server on 127.0.0.1 for the network tests.

Usage: https_test_server.py CERT KEY STATE_DIR

Listens on an ephemeral port, and on a second one for plain HTTP, prints "PORT <n> PLAIN <m>"
on its first line of output, and serves until it is terminated. Every request line's path
and query is appended to STATE_DIR/requests.log, and every request that reaches the plain
HTTP listener to STATE_DIR/plain-requests.log. Neither listener ever looks a name up (no
DNS). Routes (the plain listener answers every path with 200 {"answer": 42}):

  /json               200  {"answer": 42}
  /text               200  the body given in STATE_DIR/text (raw bytes)
  /missing            404
  /trailing           200  [1, 2] followed by text
  /delay?ms=N         200  [] after N milliseconds
  /big                200  a JSON string of 2 MiB
  /redirect-http      302  to http://127.0.0.1:<plain port>/json
  /redirect-https     302  to https://127.0.0.1:<port>/json
  /redirect-loop      302  to itself
  /releases/Corvane   200  the body of STATE_DIR/releases.json (404 when it is missing);
                           held back while STATE_DIR/hold exists (at most 120 s)
"""

import http.server
import os
import socketserver
import ssl
import sys
import threading
import time
import urllib.parse


def main():
    cert, key, state_dir = sys.argv[1], sys.argv[2], sys.argv[3]
    log_lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        disable_nagle_algorithm = True  # headers and body go out in separate writes

        def log_message(self, format, *args):  # keep the test output clean
            pass

        def reply(self, status, body=b"", headers=()):
            self.send_response(status)
            self.send_header("Content-Length", str(len(body)))
            for name, value in headers:
                self.send_header(name, value)
            self.end_headers()
            self.wfile.write(body)

        def do_GET(self):
            with log_lock:
                with open(os.path.join(state_dir, "requests.log"), "a") as f:
                    f.write(self.path + "\n")
            url = urllib.parse.urlsplit(self.path)
            query = urllib.parse.parse_qs(url.query)
            port = self.server.server_address[1]
            path = url.path
            if path == "/json":
                self.reply(200, b'{"answer": 42}')
            elif path == "/text":
                with open(os.path.join(state_dir, "text"), "rb") as f:
                    self.reply(200, f.read())
            elif path == "/trailing":
                self.reply(200, b"[1, 2] and more")
            elif path == "/delay":
                time.sleep(int(query.get("ms", ["0"])[0]) / 1000.0)
                self.reply(200, b"[]")
            elif path == "/big":
                self.reply(200, b'"' + b"x" * (2 << 20) + b'"')
            elif path == "/redirect-http":
                self.reply(302, headers=[("Location", f"http://127.0.0.1:{plain.server_address[1]}/json")])
            elif path == "/redirect-https":
                self.reply(302, headers=[("Location", f"https://127.0.0.1:{port}/json")])
            elif path == "/redirect-loop":
                self.reply(302, headers=[("Location", f"https://127.0.0.1:{port}/redirect-loop")])
            elif path == "/releases/Corvane":
                deadline = time.monotonic() + 120
                while os.path.exists(os.path.join(state_dir, "hold")) and time.monotonic() < deadline:
                    time.sleep(0.02)
                try:
                    with open(os.path.join(state_dir, "releases.json"), "rb") as f:
                        self.reply(200, f.read())
                except FileNotFoundError:
                    self.reply(404)
            else:
                self.reply(404)

    class PlainHandler(Handler):
        def do_GET(self):
            with log_lock:
                with open(os.path.join(state_dir, "plain-requests.log"), "a") as f:
                    f.write(self.path + "\n")
            self.reply(200, b'{"answer": 42}')

    class Server(http.server.ThreadingHTTPServer):
        daemon_threads = True

        def handle_error(self, request, client_address):
            # A client that went away before its answer (the tests drop requests in flight).
            if isinstance(sys.exc_info()[1], (BrokenPipeError, ConnectionResetError, ssl.SSLError)):
                return
            super().handle_error(request, client_address)

        def server_bind(self):
            # http.server's own server_bind asks for the fully qualified name of the address
            # (a reverse DNS query, which may leave the machine or stall); the name is never used.
            socketserver.TCPServer.server_bind(self)
            self.server_name = "127.0.0.1"
            self.server_port = self.server_address[1]

    plain = Server(("127.0.0.1", 0), PlainHandler)
    threading.Thread(target=plain.serve_forever, daemon=True).start()
    server = Server(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(f"PORT {server.server_address[1]} PLAIN {plain.server_address[1]}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
