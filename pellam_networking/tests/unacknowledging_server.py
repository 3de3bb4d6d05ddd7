#!/usr/bin/env python3
"""A pump endpoint on 127.0.0.1 that takes a session and never acknowledges
its end of session.

Prints "listening 127.0.0.1:PORT" (a free port). A downstream GET is
answered with the accepted notice (session 1, no secret); each upstream
POST is answered "ACK<cid>". Once an upstream was answered, the downstream
is ended cleanly (its last HTTP chunk) after --linger seconds: the session
ends without PNetMsg_EndOfSessionAcknowledged. Stops after --seconds.

  unacknowledging_server.py [--linger S] [--seconds S]
"""
import argparse
import socket
import struct
import sys
import threading
import time

# The accepted notice's fragment header (code 1, priority 5, 12 body bytes),
# as `pellam_pump encode --id 0 --code 1 --priority 5 --body-bytes 12` prints it.
ACCEPTED_FRAGMENT = bytes.fromhex("a5020080010000000c")


def read_request(sock, buf):
    """One request: (request line, body, bytes after it), or None at EOF."""
    while b"\r\n\r\n" not in buf:
        data = sock.recv(65536)
        if not data:
            return None
        buf += data
    head, rest = buf.split(b"\r\n\r\n", 1)
    lines = head.decode("latin-1").split("\r\n")
    length = 0
    for line in lines[1:]:
        name, _, value = line.partition(":")
        if name.strip().lower() == "content-length":
            length = int(value)
    while len(rest) < length:
        data = sock.recv(65536)
        if not data:
            return None
        rest += data
    return lines[0], rest[:length], rest[length:]


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--linger", type=float, default=0.5)
    p.add_argument("--seconds", type=float, default=60.0)
    args = p.parse_args()
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    listener.settimeout(0.5)
    print(f"listening 127.0.0.1:{listener.getsockname()[1]}", flush=True)
    answered = threading.Event()
    deadline = time.monotonic() + args.seconds

    def serve(conn):
        conn.settimeout(args.seconds)
        buf = b""
        try:
            while time.monotonic() < deadline:
                got = read_request(conn, buf)
                if got is None:
                    return
                line, body, buf = got
                target = line.split(" ")[1] if " " in line else ""
                if target.endswith("downstream"):
                    payload = ACCEPTED_FRAGMENT + struct.pack("<QI", 1, 0)
                    chunk = struct.pack("<BBI", 0xB4, 0, len(payload)) + payload
                    conn.sendall(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" +
                                 f"{len(chunk):x}\r\n".encode() + chunk + b"\r\n")
                    while not answered.wait(0.1):
                        if time.monotonic() >= deadline:
                            return
                    time.sleep(args.linger)
                    conn.sendall(b"0\r\n\r\n")  # a clean end, without the acknowledgement
                    return
                cid = target.rsplit("cid=", 1)[-1].split("&")[0]
                reply = f"ACK{cid}".encode()
                conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: " + str(len(reply)).encode() +
                             b"\r\n\r\n" + reply)
                answered.set()
        except OSError:
            pass
        finally:
            conn.close()

    while time.monotonic() < deadline:
        try:
            conn, _ = listener.accept()
        except socket.timeout:
            continue
        threading.Thread(target=serve, args=(conn,), daemon=True).start()
    return 0


if __name__ == "__main__":
    sys.exit(main())
