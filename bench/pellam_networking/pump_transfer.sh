#!/bin/sh
# A large file through the pump over loopback HTTP, in one run:
# 1. pellam_pump send (in 4 MiB pieces, 6 upstreams) to serve --out, against
#    curl --data-binary of the same bytes to pellam_httpd's /upload/ (in
#    32 MiB requests: the server takes bodies up to 64 MiB). Both receivers
#    write what they receive to a file; serve also prints the MD5 of every
#    piece it received, as it always does (beside the receiving). MB/s of
#    both and the ratio (target 0.9), peak memory of send and serve.
# 2. the same file through one pellam_pump relay against the direct
#    transfer above; the ratio (target 0.8) and the relay's peak memory.
# ROUNDS rounds (default 3) each make a direct, a curl and a relayed
# transfer, in turn (the order of the first two alternates from round to
# round), with the load average before each round; the ratios are of the
# medians, and every round is printed. Every received copy is checked
# against the file's MD5 (outside the timing; a copy that differs fails the
# run) and removed before the next transfer, so that each transfer finds the
# memory the one before it freed; dirty pages are written back before each
# timed transfer (sync), so no transfer pays for the writeback of the files
# written before it. Nothing is left behind.
# Usage: bench/pellam_networking/pump_transfer.sh BUILD_DIR [MiB, default 1024]
set -e
BUILD=$(realpath "${1:?build directory}")
MIB=${2:-1024}
ROUNDS=${ROUNDS:-3}
PUMP=$BUILD/pellam_networking/pellam_pump
HTTPD=$BUILD/pellam_networking/pellam_httpd
T=$(mktemp -d)
PIDS=""
trap 'for p in $PIDS; do kill $p 2>/dev/null || :; done; rm -rf "$T"' EXIT
trap 'exit 1' INT TERM HUP PIPE
cd "$T"
mkdir out far parts recv
head -c $((MIB * 1048576)) /dev/urandom > file.bin
SUM=$(md5sum < file.bin | cut -d' ' -f1)
now() { date +%s.%N; }
rate() { echo "$MIB $1 $2" | awk '{ printf "%.1f", $1 * 1.048576 / ($3 - $2) }'; }
hwm() { awk '/^VmHWM/ { printf "%.0f", $2 / 1024 }' /proc/$1/status; }
# median and min of the numbers on stdin, one a line
median() { sort -n | awk '{ v[NR] = $1 } END { printf "%.1f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
minimum() { sort -n | head -n 1; }
# start NAME ARGS...: a pellam_pump verb on a free port; sets PID and PORT.
start() {
  name=$1; shift
  "$PUMP" "$@" --listen 127.0.0.1:0 > "$name.out" 2> "$name.err" &
  PID=$!; PIDS="$PIDS $PID"
  for _ in $(seq 100); do PORT=$(sed -n 's/^listening 127.0.0.1:\([0-9]*\)$/\1/p' "$name.out"); [ -n "$PORT" ] && break; sleep 0.1; done
}
check() { [ "$(md5sum < "$1" | cut -d' ' -f1)" = "$SUM" ] || { echo "MD5 of $1 differs" >&2; exit 1; }; }

load() { cut -d' ' -f1-3 /proc/loadavg; }

"$HTTPD" --port 0 --root "$T/recv" > httpd.port 2>/dev/null &
PIDS="$PIDS $!"
for _ in $(seq 100); do HPORT=$(head -n 1 httpd.port); [ -n "$HPORT" ] && break; sleep 0.1; done
split -b 33554432 file.bin parts/part.

curl_round() {
  sync
  t0=$(now)
  for p in parts/part.*; do
    curl -sS -f -o /dev/null -H "Content-Type: application/octet-stream" --data-binary @"$p" \
      "http://127.0.0.1:$HPORT/upload/${p#parts/}"
  done
  t1=$(now)
  cat recv/part.* > recv.bin
  rm -f recv/part.*
  check recv.bin
  rm -f recv.bin
  CURL=$(rate "$t0" "$t1"); echo "$CURL" >> curl.rates
}

direct_round() {
  sync
  t0=$(now)
  /usr/bin/time -f %M -o send.rss "$PUMP" send --url "http://127.0.0.1:$SPORT/p/" --upstreams 6 \
    --attach file.bin=direct.bin --piece-bytes 4194304
  t1=$(now)
  check out/direct.bin
  rm -f out/direct.bin
  DIRECT=$(rate "$t0" "$t1"); echo "$DIRECT" >> direct.rates
  rss=$(( $(cat send.rss) / 1024 )); if [ "$rss" -gt "$SEND_MB" ]; then SEND_MB=$rss; fi
}

start serve serve --endpoint /p/ --out "$T/out"; SERVE=$PID; SPORT=$PORT
start far serve --endpoint /far/ --out "$T/far"; FAR=$PID; FPORT=$PORT
start relay relay --endpoint /r/ --forward "http://127.0.0.1:$FPORT/far/"; RELAY=$PID; RPORT=$PORT
: > direct.rates; : > curl.rates; : > relayed.rates; SEND_MB=0
for round in $(seq "$ROUNDS"); do
  LOAD=$(load)
  if [ $((round % 2)) = 1 ]; then direct_round; curl_round; else curl_round; direct_round; fi

  sync
  t0=$(now)
  "$PUMP" send --url "http://127.0.0.1:$RPORT/r/" --upstreams 6 --attach file.bin=relayed.bin --piece-bytes 4194304
  for _ in $(seq 6000); do [ -s far/relayed.bin ] && [ "$(stat -c %s far/relayed.bin)" = "$((MIB * 1048576))" ] && break; sleep 0.05; done
  t1=$(now)
  check far/relayed.bin
  rm -f far/relayed.bin
  RELAYED=$(rate "$t0" "$t1"); echo "$RELAYED" >> relayed.rates
  echo "round $round (load $LOAD): direct $DIRECT MB/s, curl $CURL MB/s, relayed $RELAYED MB/s" |
    awk '{ printf "%s, pump/curl %.2f, relayed/direct %.2f\n", $0, $8 / $11, $14 / $8 }'
done
SERVE_MB=$(hwm "$SERVE"); RELAY_MB=$(hwm "$RELAY"); FAR_MB=$(hwm "$FAR")
DIRECT=$(median < direct.rates); CURL=$(median < curl.rates); RELAYED=$(median < relayed.rates)

echo "file of $MIB MiB over 127.0.0.1, $ROUNDS rounds (MB/s: median, min; peak memory in MB)"
printf '%-40s %10s %10s\n' "pellam_pump send -> serve --out" "$DIRECT" "$(minimum < direct.rates)"
printf '%-40s %10s %10s\n' "curl --data-binary -> pellam_httpd" "$CURL" "$(minimum < curl.rates)"
echo "$DIRECT $CURL" | awk '{ printf "%-40s %10.2f (target 0.9)\n", "ratio pump / curl", $1 / $2 }'
printf '%-40s %10s %10s\n' "send -> relay -> serve --out" "$RELAYED" "$(minimum < relayed.rates)"
echo "$RELAYED $DIRECT" | awk '{ printf "%-40s %10.2f (target 0.8)\n", "ratio relayed / direct", $1 / $2 }'
printf '%-40s %10s\n' "peak memory: send" "$SEND_MB"
printf '%-40s %10s\n' "peak memory: serve" "$SERVE_MB"
printf '%-40s %10s\n' "peak memory: relay" "$RELAY_MB"
printf '%-40s %10s\n' "peak memory: far serve" "$FAR_MB"
