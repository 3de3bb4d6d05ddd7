#!/usr/bin/env python3
"""Short pump sessions against a pump endpoint on 127.0.0.1, at the wire.

Each session opens its downstream, reads the accepted notice, posts one
message (the body fragment header given in hex, as `pellam_pump encode`
prints it, then that many pseudo-random body bytes) as chunk 1, reads the
reply and closes both connections at once, without an end of session.
Prints one line per session: "ACK" when the message was acknowledged,
"refused: TEXT" when the downstream was refused (after --retries tries 20 ms
apart), else what went wrong. Every wait is bounded by --timeout.

  pump_churn.py --port P --endpoint /P/ --fragment HEX --body-bytes N
                [--sessions N] [--parallel K] [--timeout S] [--seconds S] [--retries N]
                [--source ADDR]

--source ADDR: the sessions' connections come from ADDR (a 127.x.y.z).

--seconds S: start sessions one after another (K at a time) until S
seconds have passed, then stop (--sessions is then the most started).
"""
import argparse
import os
import socket
import struct
import sys
import threading
import time


class Refused(Exception):
    pass


MAGIC = 0xB4
HAS_MD5, HAS_SECRET, HAS_CHUNK_ID = 1, 2, 4


def read_head(sock, buf):
    while b"\r\n\r\n" not in buf:
        data = sock.recv(65536)
        if not data:
            raise EOFError("connection closed inside the response head")
        buf += data
    head, rest = buf.split(b"\r\n\r\n", 1)
    return head.decode("latin-1"), rest


def read_body(sock, head, rest):
    """A body of the Content-Length the head gives."""
    length = 0
    for line in head.split("\r\n")[1:]:
        name, _, value = line.partition(":")
        if name.strip().lower() == "content-length":
            length = int(value)
    while len(rest) < length:
        data = sock.recv(65536)
        if not data:
            break
        rest += data
    return rest[:length]


def read_accepted(sock, port, endpoint):
    """The session ID and secret of a new downstream (chunked response)."""
    sock.sendall(f"GET {endpoint}downstream HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
                 "Connection: keep-alive\r\n\r\n".encode())
    head, body = read_head(sock, b"")
    status = head.split("\r\n", 1)[0]
    if " 200 " not in status + " ":
        raise Refused(read_body(sock, head, body).decode("latin-1"))
    # One HTTP chunk holds the first logical chunk, whose one fragment is
    # the accepted notice: 8 bytes of session ID and 4 of flags at its end.
    while b"\r\n" not in body:
        data = sock.recv(65536)
        if not data:
            raise EOFError("downstream closed before its first chunk")
        body += data
    size_line, body = body.split(b"\r\n", 1)
    size = int(size_line.split(b";")[0], 16)
    while len(body) < size:
        data = sock.recv(65536)
        if not data:
            raise EOFError("downstream closed inside its first chunk")
        body += data
    chunk = body[:size]
    if chunk[0] != MAGIC:
        raise RuntimeError("the first downstream chunk is not a logical chunk")
    flags = chunk[1]
    at = 6 + (8 if flags & HAS_CHUNK_ID else 0)
    secret = struct.unpack_from("<Q", chunk, at)[0] if flags & HAS_SECRET else 0
    session_id, value = struct.unpack_from("<QI", chunk, len(chunk) - 12)
    return session_id, secret if value & 1 else None


def connect(args):
    return socket.create_connection(("127.0.0.1", args.port), timeout=args.timeout,
                                    source_address=(args.source, 0) if args.source else None)


def one_session(args, fragment, body):
    down = connect(args)
    up = None
    try:
        session_id, secret = read_accepted(down, args.port, args.endpoint)
        payload = fragment + body
        header = struct.pack("<BBI", MAGIC, HAS_CHUNK_ID | (HAS_SECRET if secret is not None else 0),
                             len(payload)) + struct.pack("<Q", 1)
        if secret is not None:
            header += struct.pack("<Q", secret)
        chunk = header + payload
        up = connect(args)
        up.sendall(f"POST {args.endpoint}upstream?s={session_id}&cid=1 HTTP/1.1\r\n"
                   f"Host: 127.0.0.1:{args.port}\r\nContent-Length: {len(chunk)}\r\n"
                   "Connection: keep-alive\r\n\r\n".encode() + chunk)
        head, rest = read_head(up, b"")
        return read_body(up, head, rest).decode("latin-1")
    finally:
        # At once: no end of session, the session ends with its connections.
        if up:
            up.close()
        down.close()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--port", type=int, required=True)
    p.add_argument("--endpoint", required=True)
    p.add_argument("--fragment", required=True)
    p.add_argument("--body-bytes", type=int, required=True)
    p.add_argument("--sessions", type=int, default=1)
    p.add_argument("--parallel", type=int, default=1)
    p.add_argument("--timeout", type=float, default=10.0)
    p.add_argument("--seconds", type=float, default=0.0)
    p.add_argument("--retries", type=int, default=0)
    p.add_argument("--source", default="")
    args = p.parse_args()
    fragment = bytes.fromhex(args.fragment)
    lock = threading.Lock()
    started = [0]
    deadline = time.monotonic() + args.seconds if args.seconds > 0 else None

    def worker():
        while True:
            with lock:
                if started[0] >= args.sessions or (deadline and time.monotonic() >= deadline):
                    return
                started[0] += 1
            for attempt in range(args.retries + 1):
                try:
                    reply = one_session(args, fragment, os.urandom(args.body_bytes))
                    line = "ACK" if reply == "ACK1" else f"reply {reply!r}"
                    break
                except Refused as e:
                    line = f"refused: {e}"
                    time.sleep(0.02)
                except Exception as e:  # a bounded wait ran out or a peer went away
                    line = f"failed: {e}"
                    break
            with lock:
                print(line, flush=True)

    threads = [threading.Thread(target=worker) for _ in range(args.parallel)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return 0


if __name__ == "__main__":
    sys.exit(main())
