#!/usr/bin/env python3
"""A small HTTPS server on 127.0.0.1 for download tests.

Usage: https_test_server.py CERT KEY ROOT
Prints "PORT <n>" on stdout once it listens, then serves until stdin closes
(so it never outlives the test that started it).

Routes (files come from ROOT):
  /static/NAME            200 with the file
  /status/CODE[/ANY]      that status with a short body
  /site/PATH              a tree of files below ROOT/site, as a web service serves them: where
                          PATH.status exists, the status it holds; where PATH.redirect exists, 302 to
                          the address it holds; where PATH.slow exists, 200 with its bytes in 16 KiB
                          pieces 50 ms apart; where PATH.endless exists, 200 with
                          no length announced, its bytes and then zero bytes for as long as the client
                          reads (up to 1 GiB), after which PATH.sent holds how many bytes were sent; else
                          200 with the file, or 404
  /redirect?to=URL        302 to URL
  /truncated/NAME         announces the file's full length, sends half, drops the connection
  /cut/NAME               200 with no length announced, half the file, then the connection closes
                          (which ends such a body as if it were complete)
  /flipped/NAME           200 with the file, one bit of its middle byte changed
  /extra/NAME             200 with the file followed by 4096 extra bytes
  /slow/NAME              200 with the file in 16 KiB pieces, 50 ms apart
"""
import os
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    root = "."

    def log_message(self, fmt, *args):  # keep test output quiet
        pass

    def _file(self, name):
        path = os.path.join(self.root, os.path.basename(name))
        with open(path, "rb") as f:
            return f.read()

    def _send(self, code, body, length=None, headers=()):
        self.send_response(code)
        if length != "none":
            self.send_header("Content-Length", str(len(body) if length is None else length))
        for k, v in headers:
            self.send_header(k, v)
        self.end_headers()

    def _site(self, relative):
        site = os.path.realpath(os.path.join(self.root, "site"))
        path = os.path.realpath(os.path.join(site, relative))
        if not path.startswith(site + os.sep):
            self._send(404, b"")
        elif os.path.isfile(path + ".status"):
            with open(path + ".status") as f:
                code = int(f.read().strip())
            body = b"status page\n"
            self._send(code, body)
            self.wfile.write(body)
        elif os.path.isfile(path + ".redirect"):
            with open(path + ".redirect") as f:
                to = f.read().strip()
            self._send(302, b"", headers=[("Location", to)])
        elif os.path.isfile(path + ".slow"):
            with open(path + ".slow", "rb") as f:
                body = f.read()
            self._send(200, body)
            for i in range(0, len(body), 16384):
                self.wfile.write(body[i : i + 16384])
                self.wfile.flush()
                time.sleep(0.05)
        elif os.path.isfile(path + ".endless"):
            with open(path + ".endless", "rb") as f:
                body = f.read()
            self.close_connection = True
            self._send(200, body, length="none", headers=[("Connection", "close")])
            sent = 0
            try:
                self.wfile.write(body)
                sent += len(body)
                zeros = b"\0" * 65536
                while sent < (1 << 30):
                    self.wfile.write(zeros)
                    sent += len(zeros)
            finally:
                with open(path + ".sent", "w") as f:
                    f.write(str(sent))
        elif os.path.isfile(path):
            with open(path, "rb") as f:
                body = f.read()
            self._send(200, body)
            self.wfile.write(body)
        else:
            self._send(404, b"")

    def do_GET(self):
        url = urllib.parse.urlparse(self.path)
        parts = url.path.strip("/").split("/", 1)
        route, arg = parts[0], (parts[1] if len(parts) > 1 else "")
        try:
            if route == "static":
                body = self._file(arg)
                self._send(200, body)
                self.wfile.write(body)
            elif route == "status":
                body = b"status page\n"
                self._send(int(arg.split("/", 1)[0]), body)
                self.wfile.write(body)
            elif route == "site":
                self._site(arg)
            elif route == "redirect":
                to = urllib.parse.parse_qs(url.query)["to"][0]
                self._send(302, b"", headers=[("Location", to)])
            elif route == "truncated":
                body = self._file(arg)
                self._send(200, body, length=len(body))
                self.wfile.write(body[: len(body) // 2])
                self.wfile.flush()
                self.close_connection = True
                self.connection.shutdown(2)
            elif route == "cut":
                body = self._file(arg)
                self.close_connection = True
                self._send(200, body, length="none", headers=[("Connection", "close")])
                self.wfile.write(body[: len(body) // 2])
                # A clean end of the TLS session, so that the client sees a body that ended normally. The
                # client answers only once the connection closes, so that answer is not waited for.
                self.connection.settimeout(0.2)
                try:
                    self.connection.unwrap()
                except (TimeoutError, OSError):
                    pass
            elif route == "flipped":
                body = bytearray(self._file(arg))
                body[len(body) // 2] ^= 1
                self._send(200, body)
                self.wfile.write(body)
            elif route == "extra":
                body = self._file(arg) + b"\0" * 4096
                self._send(200, body)
                self.wfile.write(body)
            elif route == "slow":
                body = self._file(arg)
                self._send(200, body)
                for i in range(0, len(body), 16384):
                    self.wfile.write(body[i : i + 16384])
                    self.wfile.flush()
                    time.sleep(0.05)
            else:
                self._send(404, b"")
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
            self.close_connection = True


def main():
    cert, key, root = sys.argv[1:4]
    Handler.root = root
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(f"PORT {server.server_address[1]}", flush=True)
    sys.stdin.read()  # the test closes our stdin (or dies): stop
    server.shutdown()


if __name__ == "__main__":
    main()
