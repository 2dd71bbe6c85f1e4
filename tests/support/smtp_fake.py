#!/usr/bin/python3
"""Scripted SMTP server for client tests that need a server the real bridge
cannot imitate: one without STARTTLS, without AUTH, with a chosen set of AUTH
mechanisms, or speaking TLS from the first byte.

Usage: smtp_fake.py --log FILE [--ext "STARTTLS" --ext "AUTH PLAIN LOGIN" ...]
                    [--cert PEM --key PEM [--implicit-tls]]
Prints the listening port (127.0.0.1, ephemeral) on stdout, then serves
connections one after another until killed. Every client line is appended
to FILE as "C: <line>", every reply as "S: <line>"; DATA content is logged
as one "D: <bytes as repr>" line. AUTH always succeeds.
"""
import argparse
import socket
import ssl
import sys

ap = argparse.ArgumentParser()
ap.add_argument("--log", required=True)
ap.add_argument("--ext", action="append", default=[])
ap.add_argument("--cert")
ap.add_argument("--key")
ap.add_argument("--implicit-tls", action="store_true")
args = ap.parse_args()

tls = None
if args.cert and args.key:
    tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    tls.load_cert_chain(args.cert, args.key)


def log(line):
    with open(args.log, "a") as f:
        f.write(line + "\n")


class Conn:
    def __init__(self, sock):
        self.sock = sock
        self.buf = b""

    def reply(self, line):
        log("S: " + line)
        self.sock.sendall(line.encode() + b"\r\n")

    def readline(self):
        while b"\r\n" not in self.buf:
            chunk = self.sock.recv(65536)
            if not chunk:
                return None
            self.buf += chunk
        line, self.buf = self.buf.split(b"\r\n", 1)
        return line.decode(errors="replace")

    def read_data(self):
        data = b""
        while True:
            line = self.readline()
            if line is None or line == ".":
                return data
            data += line.encode() + b"\r\n"


def serve(conn):
    conn.reply("220 fake ESMTP ready")
    while True:
        line = conn.readline()
        if line is None:
            log("closed")
            return
        log("C: " + line)
        verb = line.split(" ", 1)[0].upper()
        if verb in ("EHLO", "HELO"):
            lines = ["fake greets you"] + args.ext
            for ext in lines[:-1]:
                conn.reply("250-" + ext)
            conn.reply("250 " + lines[-1])
        elif verb == "STARTTLS" and "STARTTLS" in args.ext:
            conn.reply("220 go ahead")
            conn.sock = tls.wrap_socket(conn.sock, server_side=True)
            conn.buf = b""
        elif verb == "AUTH":
            parts = line.split(" ")
            if parts[1].upper() == "LOGIN":
                for prompt in ("334 VXNlcm5hbWU6", "334 UGFzc3dvcmQ6"):
                    conn.reply(prompt)
                    log("C: " + (conn.readline() or ""))
            elif len(parts) == 2:
                conn.reply("334 ")
                log("C: " + (conn.readline() or ""))
            conn.reply("235 2.7.0 accepted")
        elif verb in ("MAIL", "RCPT", "RSET", "NOOP"):
            conn.reply("250 ok")
        elif verb == "DATA":
            conn.reply("354 go on")
            log("D: " + repr(conn.read_data()))
            conn.reply("250 queued")
        elif verb == "QUIT":
            conn.reply("221 bye")
            return
        else:
            conn.reply("502 not here")


srv = socket.socket()
srv.bind(("127.0.0.1", 0))
srv.listen(4)
print(srv.getsockname()[1], flush=True)
while True:
    sock, _ = srv.accept()
    try:
        if args.implicit_tls:
            sock = tls.wrap_socket(sock, server_side=True)
        serve(Conn(sock))
    except (OSError, ssl.SSLError) as e:
        log("error: %s" % e)
    finally:
        sock.close()
    log("--")
