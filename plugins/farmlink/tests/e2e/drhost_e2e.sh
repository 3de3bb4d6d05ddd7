#!/bin/sh
# Whole DR sessions between drhost processes in a network namespace of
# their own (loopback only; broadcasts to 127.255.255.255 inside it).
# Usage: drhost_e2e.sh DRHOST SCENARIO   (re-runs itself under unshare -n)
# Exit 77 (skipped) where no namespace can be made.
set -u
DRHOST=$1
SCENARIO=$2
if [ "${FARMLINK_E2E_INSIDE:-}" != 1 ]; then
  if ! unshare -n true 2>/dev/null; then
    echo "skipped: no network namespace here"
    exit 77
  fi
  FARMLINK_E2E_INSIDE=1 exec unshare -n sh "$0" "$@"
fi
ip link set lo up 2>/dev/null || { echo "skipped: loopback cannot be raised"; exit 77; }

WORK=$(mktemp -d /tmp/farmlink_e2e.XXXXXX)
trap 'kill -9 $(jobs -p) 2>/dev/null; rm -rf "$WORK"' EXIT
export DRHOST_TIME_SCALE=0.05 ZUNO_DR_SUBNET=127.255.255.255 ZUNO_ASSETS_CACHE_FOLDER=$WORK/cache
export ZUNO_DR_BIND_ADDRESS=127.0.0.1
head -c 2500000 /dev/urandom > "$WORK/big.bin"
echo small > "$WORK/small.txt"
scene() { # frames frame_ms
  printf 'frames %s\nframe_ms %s\nasset %s/big.bin\nasset %s/small.txt\n' "$1" "$2" "$WORK" "$WORK" > "$WORK/scene.txt"
}
fail() { echo "FAIL ($SCENARIO): $*"; for f in "$WORK"/*.log; do echo "== $f"; grep -v '"trace"' "$f" | tail -40; done; exit 1; }
expect() { # file pattern what
  grep -q "$2" "$1" || fail "$3"
}
server() { # name port [extra]
  name=$1; port=$2; shift 2
  ZUNO_DR_CONTROLPORT=$port "$DRHOST" server --lifetime 40 "$@" > "$WORK/$name.log" 2>&1 &
}
wait_ready() { # name
  i=0
  while ! grep -q server_ready "$WORK/$1.log" 2>/dev/null; do
    i=$((i + 1)); [ $i -gt 200 ] && fail "server $1 did not start"; sleep 0.05
  done
}
client() { # args...
  timeout 60 "$DRHOST" client "$WORK/scene.txt" "$@" > "$WORK/client.log" 2>&1
}
digest() { # asset path: the content hash the client logged for it
  sed -n "s|.*\"event\":\"scene_asset\",\"asset\":\"$1\",\"digest\":\"\([0-9a-f]*\)\".*|\1|p" "$WORK/client.log" | head -1
}

case "$SCENARIO" in
basic)
  scene 3 20
  server a 20204 --sessions 1; wait_ready a
  client --host 127.0.0.1:20204 --timeout 20 || fail "client did not finish"
  wait
  expect "$WORK/client.log" '"finished":true' "all frames rendered"
  expect "$WORK/a.log" '"event":"scene_received"' "scene streamed"
  expect "$WORK/a.log" "\"digest\":\"$(digest "$WORK/big.bin")\"" "asset arrived whole"
  expect "$WORK/a.log" '"msg":"Closing DR session from 127.0.0.1"' "session closed"
  expect "$WORK/client.log" 'Scene transferred to' "scene transfer reported"
  [ -z "$(ls -A "$WORK/cache" 2>/dev/null)" ] || fail "received assets left in the cache"
  ;;
find)
  scene 2 10
  # The server's core stands in for the program that answers host searches.
  server a 20204 --sessions 1 --answer-search; wait_ready a
  client --find --timeout 20 || fail "client did not finish"
  expect "$WORK/client.log" '"event":"host_found","host":"127.0.0.1","flag":1' "answer to the host search collected"
  expect "$WORK/client.log" '"finished":true' "all frames rendered on the found host"
  ;;
limit)
  scene 8 30
  server a 20204; server b 20304; server c 20404
  wait_ready a; wait_ready b; wait_ready c
  client --host 127.0.0.1:20204 --host 127.0.0.1:20304 --host 127.0.0.1:20404 --max 2 --timeout 30 ||
    fail "client did not finish"
  expect "$WORK/client.log" 'Host 127.0.0.1:20404 added to waiting list' "third host waits"
  expect "$WORK/client.log" 'Using 2 hosts for distributed rendering.' "two hosts used"
  grep -q '"event":"frame_done"' "$WORK/c.log" && fail "the waiting host rendered"
  ;;
dropped)
  scene 12 100
  server a 20204; server b 20304; wait_ready a; wait_ready b
  client --host 127.0.0.1:20204 --host 127.0.0.1:20304 --max 1 --timeout 40 &
  cpid=$!
  i=0
  while ! grep -q '"event":"frame_done"' "$WORK/a.log"; do
    i=$((i + 1)); [ $i -gt 200 ] && fail "no frame rendered"; sleep 0.05
  done
  kill -9 $(grep -o '"pid":[0-9]*' "$WORK/a.log" | head -1 | cut -d: -f2)
  wait $cpid || fail "client did not finish after the drop"
  expect "$WORK/client.log" '"event":"host_removed","host":"127.0.0.1","port":20204,"reason":2' "dropped host reported"
  expect "$WORK/client.log" 'Skipped host 127.0.0.1 added' "waiting host taken on"
  expect "$WORK/b.log" '"event":"frame_done"' "second host rendered"
  ;;
restarted)
  scene 16 100
  server a 20204; wait_ready a
  client --host 127.0.0.1:20204 --timeout 40 &
  cpid=$!
  i=0
  while ! grep -q '"event":"frame_done"' "$WORK/a.log"; do
    i=$((i + 1)); [ $i -gt 200 ] && fail "no frame rendered"; sleep 0.05
  done
  apid=$(grep -o '"pid":[0-9]*' "$WORK/a.log" | head -1 | cut -d: -f2)
  kill -9 "$apid"
  # Its listening port is free once it is gone, which a loaded machine
  # takes a while to bring about.
  wait "$apid" 2>/dev/null
  i=0
  while kill -0 "$apid" 2>/dev/null; do
    i=$((i + 1)); [ $i -gt 200 ] && fail "killed server did not end"; sleep 0.05
  done
  sleep 0.3
  server a2 20204
  wait $cpid || fail "client did not finish after the restart"
  expect "$WORK/client.log" 'Render host 127.0.0.1:20204 added' "restarted server taken on again"
  expect "$WORK/a2.log" '"event":"frame_done"' "restarted server rendered"
  ;;
*)
  echo "unknown scenario $SCENARIO"; exit 2 ;;
esac
echo "ok ($SCENARIO)"
