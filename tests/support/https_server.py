#!/usr/bin/python3
"""Local HTTPS (and plain HTTP) test server for the HTTP client's callers.

Usage: https_server.py ROOT CERT KEY PORTS_FILE
Serves files below ROOT on an HTTPS port and, identically, on a plain HTTP
port; writes "https_port http_port" to PORTS_FILE once both listen. Special
paths:
  /__status/<code>       answers with that status
  /__redirect?to=<url>   302 to <url>
  /__hang                never answers (for time-outs)
  /__stream/<n>          n bytes of "a" without Content-Length
  /__echo                JSON of the request's method, headers and body
  /__log                 the paths requested so far, one a line; clears the list
  /oauth/...             an OAuth 2.0 authorization server (oauth_endpoints.py)
"""
import json
import os
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import oauth_endpoints  # noqa: E402

ROOT, CERT, KEY, PORTS_FILE = sys.argv[1:5]
LOG = []
LOG_LOCK = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, status, body, content_type="application/octet-stream", extra=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def echo(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length).decode("utf-8", "replace")
        doc = {"method": self.command, "headers": {k.lower(): v for k, v in self.headers.items()}, "body": body}
        self.send_body(200, json.dumps(doc).encode(), "application/json")

    def serve_file(self, path):
        parts = [p for p in urllib.parse.unquote(path).split("/") if p]
        if any(p in (".", "..") for p in parts):
            return self.send_body(400, b"bad path")
        full = os.path.join(ROOT, *parts)
        if not os.path.isfile(full):
            return self.send_body(404, b"not found")
        with open(full, "rb") as f:
            self.send_body(200, f.read())

    def route(self):
        url = urllib.parse.urlsplit(self.path)
        if url.path != "/__log":
            with LOG_LOCK:
                LOG.append(url.path)
        if url.path.startswith("/oauth/") and oauth_endpoints.handle(self, url.path, url.query):
            return None
        if url.path.startswith("/__status/"):
            return self.send_body(int(url.path.rsplit("/", 1)[1]), b"status")
        if url.path == "/__redirect":
            target = urllib.parse.parse_qs(url.query)["to"][0]
            return self.send_body(302, b"", extra=[("Location", target)])
        if url.path == "/__hang":
            time.sleep(3600)
            return None
        if url.path.startswith("/__stream/"):
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            remaining = int(url.path.rsplit("/", 1)[1])
            while remaining > 0:
                chunk = min(remaining, 65536)
                self.wfile.write(b"a" * chunk)
                remaining -= chunk
            self.close_connection = True
            return None
        if url.path == "/__echo":
            return self.echo()
        if url.path == "/__log":
            with LOG_LOCK:
                body = "".join(p + "\n" for p in LOG).encode()
                LOG.clear()
            return self.send_body(200, body, "text/plain")
        return self.serve_file(url.path)

    def do_GET(self):
        try:
            self.route()
        except (BrokenPipeError, ConnectionResetError):
            pass

    do_POST = do_GET


class Server(ThreadingHTTPServer):
    daemon_threads = True


def main():
    secure = Server(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(CERT, KEY)
    secure.socket = context.wrap_socket(secure.socket, server_side=True)
    plain = Server(("127.0.0.1", 0), Handler)
    threading.Thread(target=plain.serve_forever, daemon=True).start()
    with open(PORTS_FILE + ".tmp", "w") as f:
        f.write(f"{secure.server_address[1]} {plain.server_address[1]}\n")
    os.rename(PORTS_FILE + ".tmp", PORTS_FILE)
    secure.serve_forever()


main()
