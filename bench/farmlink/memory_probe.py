#!/usr/bin/env python3
"""Memory of a render server under peers that announce large frames.

Starts `drhost server` on loopback (inside a network namespace of its own
where `unshare -n` works), connects PEERS raw TCP peers that each announce
one application message of MIB MiB and send it, and samples the server's
VmRSS and VmHWM from /proc while they send and after they closed. Prints one
JSON line per run with the peak and the resident size once it holds still
after they closed, and the load.

  bench/farmlink/memory_probe.py DRHOST [--peers 6] [--mib 250]
      [--mode full|slow|midway] [--type status|filelist|assetlist|hash]
      [--rounds 1] [--settle 3]

Modes: full sends each frame as fast as the server takes it; slow paces
every peer at 40 MiB/s; midway paces them and closes each connection
halfway through its frame. Types: the TM message the frames announce
(status: a status request, handled and dropped; filelist, assetlist and
hash: the answers a server keeps for a request of its own). Every peer
gives up after 120 s and the whole run after 300 s.
"""

import argparse
import json
import os
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

FRAME_MAGIC = 0x63270900
FRAME_FORMAT = 0x123
FRAME_TRAILER = 0x63270901
NET_APP_MESSAGE = 1002
TYPES = {"status": 0x1010, "filelist": 0x100C, "assetlist": 0x100A, "hash": 0x1014}
PIECE = 1 << 20
PACE = 40 << 20  # bytes per second of a paced peer
PEER_DEADLINE = 120.0
RUN_DEADLINE = 300.0


def enter_namespace():
    """Re-runs this script in a network namespace of its own with loopback up."""
    if os.environ.get("FARMLINK_PROBE_INSIDE") == "1":
        subprocess.run(["ip", "link", "set", "lo", "up"], check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return
    if subprocess.run(["unshare", "-n", "true"], stdout=subprocess.DEVNULL,
                      stderr=subprocess.DEVNULL).returncode != 0:
        return  # plain loopback of this machine
    env = dict(os.environ, FARMLINK_PROBE_INSIDE="1")
    os.execvpe("unshare", ["unshare", "-n", sys.executable] + sys.argv, env)


def frame_header(payload):
    return struct.pack("<8I", FRAME_MAGIC, int(time.time()) & 0xFFFFFFFF, FRAME_FORMAT, 7000, 0,
                       NET_APP_MESSAGE, payload, 0)


def memory(pid):
    """(VmRSS, VmHWM) of pid in bytes, or None when it is gone."""
    try:
        with open(f"/proc/{pid}/status") as f:
            fields = dict(line.split(":", 1) for line in f if ":" in line)
        return int(fields["VmRSS"].split()[0]) * 1024, int(fields["VmHWM"].split()[0]) * 1024
    except (OSError, KeyError, ValueError):
        return None


class Sampler(threading.Thread):
    def __init__(self, pid):
        super().__init__(daemon=True)
        self.pid, self.peak, self.last, self.stop = pid, 0, 0, threading.Event()

    def run(self):
        while not self.stop.is_set():
            m = memory(self.pid)
            if m:
                self.last = m[0]
                self.peak = max(self.peak, m[0])
            time.sleep(0.02)


def settle(pid, least):
    """Waits `least` seconds, then until the server's resident size holds
    still (within 1 MiB for 1 s) or 30 s have passed: the frames still in
    its socket buffers are read and handled by then."""
    time.sleep(least)
    end, last, still = time.monotonic() + 30, None, 0
    while time.monotonic() < end and still < 10:
        now = memory(pid)[0]
        still = still + 1 if last is not None and abs(now - last) < 2**20 else 0
        last = now
        time.sleep(0.1)


def peer(port, payload, message_type, mode, outcome):
    """One hostile peer; outcome gets 'sent', 'stopped' or 'refused'."""
    deadline = time.monotonic() + PEER_DEADLINE
    s = socket.create_connection(("127.0.0.1", port), timeout=10)
    try:
        data = payload - 28
        s.sendall(frame_header(payload) + struct.pack("<7i", 0, message_type, 0, 0, 0, 0, 0))
        piece = b"\x5a" * PIECE
        stop_at = data // 2 if mode == "midway" else data
        sent, start = 0, time.monotonic()
        while sent < stop_at and time.monotonic() < deadline:
            n = min(PIECE, stop_at - sent)
            s.sendall(piece[:n])
            sent += n
            if mode != "full":
                ahead = sent / PACE - (time.monotonic() - start)
                if ahead > 0:
                    time.sleep(ahead)
        if sent < data:
            outcome.append("stopped")
            return
        s.sendall(struct.pack("<I", FRAME_TRAILER))
        outcome.append("sent")
        time.sleep(0.5)  # the server reads the frame before the end arrives
    except OSError:
        outcome.append("refused")
    finally:
        s.close()


def start_server(drhost, work):
    env = dict(os.environ, ZUNO_ASSETS_CACHE_FOLDER=os.path.join(work, "cache"))
    log = open(os.path.join(work, "server.log"), "w+")
    proc = subprocess.Popen([drhost, "server", "--port", "0", "--lifetime", str(int(RUN_DEADLINE))],
                            stdout=log, stderr=subprocess.STDOUT, env=env)
    end = time.monotonic() + 10
    while time.monotonic() < end:
        log.seek(0)
        for line in log:
            try:
                event = json.loads(line)
            except ValueError:
                continue
            if event.get("event") == "server_ready":
                return proc, int(event["port"])
        if proc.poll() is not None:
            break
        time.sleep(0.05)
    proc.kill()
    raise SystemExit("drhost server did not start; see " + log.name)


def run_once(args):
    with tempfile.TemporaryDirectory() as work:
        proc, port = start_server(args.drhost, work)
        try:
            time.sleep(0.5)
            baseline = memory(proc.pid)[0]
            sampler = Sampler(proc.pid)
            sampler.start()
            outcome = []
            payload = args.mib << 20
            peers = [threading.Thread(target=peer, daemon=True,
                                      args=(port, payload, TYPES[args.type], args.mode, outcome))
                     for _ in range(args.peers)]
            began = time.monotonic()
            for p in peers:
                p.start()
            for p in peers:
                p.join(max(0.0, PEER_DEADLINE + 10 - (time.monotonic() - began)))
            closed = time.monotonic()
            settle(proc.pid, args.settle)
            sampler.stop.set()
            sampler.join()
            rss, hwm = memory(proc.pid)
            return {
                "mode": args.mode, "type": args.type, "peers": args.peers, "mib": args.mib,
                "baseline_mib": round(baseline / 2**20, 1),
                "peak_rss_mib": round(sampler.peak / 2**20, 1),
                "hwm_mib": round(hwm / 2**20, 1),
                "after_mib": round(rss / 2**20, 1),
                "sent": outcome.count("sent"), "refused": outcome.count("refused"),
                "stopped": outcome.count("stopped"),
                "seconds": round(closed - began, 1),
                "load": open("/proc/loadavg").read().split()[:3],
            }
        finally:
            proc.terminate()
            try:
                proc.wait(10)
            except subprocess.TimeoutExpired:
                proc.kill()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("drhost")
    parser.add_argument("--peers", type=int, default=6, choices=range(1, 33), metavar="1-32")
    parser.add_argument("--mib", type=int, default=250, choices=range(1, 512), metavar="1-511")
    parser.add_argument("--mode", default="full", choices=["full", "slow", "midway"])
    parser.add_argument("--type", default="status", choices=sorted(TYPES))
    parser.add_argument("--rounds", type=int, default=1, choices=range(1, 11), metavar="1-10")
    parser.add_argument("--settle", type=float, default=3.0)
    args = parser.parse_args()
    enter_namespace()
    for _ in range(args.rounds):
        print(json.dumps(run_once(args)), flush=True)


if __name__ == "__main__":
    main()
