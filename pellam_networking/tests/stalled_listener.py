#!/usr/bin/env python3
"""A listener on 127.0.0.1 that accepts every connection and never answers.

Prints "listening 127.0.0.1:PORT" (a free port), then holds each accepted
connection open, reading and dropping what arrives, until it is killed or
--seconds have passed.

  stalled_listener.py [--seconds S]
"""
import argparse
import selectors
import socket
import sys
import time


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--seconds", type=float, default=600.0)
    args = p.parse_args()
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1024)
    listener.setblocking(False)
    print(f"listening 127.0.0.1:{listener.getsockname()[1]}", flush=True)
    sel = selectors.DefaultSelector()
    sel.register(listener, selectors.EVENT_READ)
    deadline = time.monotonic() + args.seconds
    while time.monotonic() < deadline:
        for key, _ in sel.select(timeout=0.5):
            if key.fileobj is listener:
                try:
                    conn, _ = listener.accept()
                except BlockingIOError:
                    continue
                conn.setblocking(False)
                sel.register(conn, selectors.EVENT_READ)
            else:
                try:
                    data = key.fileobj.recv(65536)
                except (BlockingIOError, ConnectionError):
                    data = b"x"
                if not data:
                    sel.unregister(key.fileobj)
                    key.fileobj.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
