#!/bin/bash
# pellam_pump end to end on 127.0.0.1: serve and send exchange prioritised,
# fragmented messages and an attachment with 1 and 6 upstreams, pipelined
# and not, with and without secrets and checksums; the serve side prints
# one line per message with the right sizes and digests. Also a refusal,
# a send to a port nothing listens on, a destination that ends the session
# without acknowledging its end (straight and through a relay), and encode.
#   pump_tool_test.sh <pellam_pump>
PUMP=$(realpath "${1:?usage: pump_tool_test.sh <pellam_pump>}")
HERE=$(realpath "$(dirname "$0")")
# shellcheck source=pump_tool_support.sh
. "$(dirname "$0")/pump_tool_support.sh"
SERVER_PID=""

# start_server <args...>: sets PORT and SERVER_PID.
start_server() {
  start_pump serve.out serve --endpoint /pump/ "$@"
  SERVER_PID=$STARTED_PID
  PORT=$STARTED_PORT
}
stop_server() {
  stop_pump "$SERVER_PID"
  SERVER_PID=""
}

head -c 3000000 /dev/urandom >attachment.bin
ATTACH_MD5=$(md5sum attachment.bin | cut -d' ' -f1)
MESSAGES=(--message 100:1:10 --message 101:5:200000 --message 102:3:0 --message 103:2:70000)

for security in "" "--secret" "--checksums" "--secret --checksums"; do
  # shellcheck disable=SC2086 # the options are a word list
  start_server $security
  for variant in "--upstreams 1" "--upstreams 1 --pipelined" "--upstreams 6" "--upstreams 6 --pipelined"; do
    before=$(wc -l <serve.out)
    # shellcheck disable=SC2086
    if ! timeout 120 "$PUMP" send --url "http://127.0.0.1:$PORT/pump/" $variant "${MESSAGES[@]}" \
        --attach attachment.bin --query "run=1" >send.out 2>send.err; then
      fail "send $variant ($security): $(cat send.err)"
      continue
    fi
    for _ in $(seq 50); do [ "$(wc -l <serve.out)" -ge $((before + 5)) ] && break; sleep 0.1; done
    lines=$(tail -n +$((before + 1)) serve.out)
    for expect in '"code":100,"priority":1,' '"code":101,"priority":5,"conversation":"0x0","body_bytes":200000' \
        '"code":102,"priority":3,"conversation":"0x0","body_bytes":0' \
        "\"code\":103,\"priority\":2,\"conversation\":\"0x0\",\"body_bytes\":70000,\"body_md5\":\"[0-9a-f]*\",\"attachments\":\[{\"bytes\":3000000,\"md5\":\"$ATTACH_MD5\"}\]"; do
      echo "$lines" | grep -q -- "$expect" || fail "send $variant ($security): no line with $expect in: $lines"
    done
  done
  stop_server
done

# A refusal reaches send as its error, with the text.
start_server --refuse "403:not today"
if timeout 60 "$PUMP" send --url "http://127.0.0.1:$PORT/pump/" --message 100:1:1 >send.out 2>send.err; then
  fail "a refused send exited 0"
fi
grep -q "not today" send.err || fail "the refusal text is not reported: $(cat send.err)"
stop_server

# Finished sessions do not keep their reader threads (a thread never
# joined keeps its 8 MiB stack mapped): a dozen sessions one after another
# leave serve with about the address space it had after the first.
start_server
vm_kib() { sed -n 's/^VmSize:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$SERVER_PID/status"; }
timeout 30 "$PUMP" send --url "http://127.0.0.1:$PORT/pump/" --message 100:1:1 >/dev/null 2>&1
sleep 0.3
first=$(vm_kib)
for _ in $(seq 12); do timeout 30 "$PUMP" send --url "http://127.0.0.1:$PORT/pump/" --message 100:1:1 >/dev/null 2>&1; done
sleep 0.3
[ "$(vm_kib)" -le $((first + 32768)) ] || fail "serve kept a thread per finished session: $first kB, then $(vm_kib) kB"

# A relay whose destination refuses fails its sender at once.
start_pump relay.out relay --endpoint /r/ --forward "http://127.0.0.1:$PORT/nowhere/"
RELAY=$STARTED_PID
started=$SECONDS
if timeout 30 "$PUMP" send --url "http://127.0.0.1:$STARTED_PORT/r/" --message 100:1:1 >send.out 2>send.err; then
  fail "a send through a relay whose destination refuses exited 0"
fi
[ $((SECONDS - started)) -lt 15 ] || fail "a send through a failing relay took $((SECONDS - started)) s"
stop_pump "$RELAY"
stop_server

# Forwards that fail, many at once and again: the relay stays up (a
# forward's state outlives the session thread that let it go), and says
# when the destination's cap on sessions from one address refused them.
start_server --refuse "503:Too many pump sessions from 127.0.0.1 (limit 64)"
start_pump relay.out relay --endpoint /r/ --forward "http://127.0.0.1:$PORT/pump/"
RELAY=$STARTED_PID
for round in 1 2 3 4; do
  pids=""
  for _ in $(seq 48); do
    timeout 30 "$PUMP" send --url "http://127.0.0.1:$STARTED_PORT/r/" --message 100:1:1 >/dev/null 2>&1 &
    pids="$pids $!"
  done
  # shellcheck disable=SC2086 # the PIDs are a word list
  wait $pids
  kill -0 "$RELAY" 2>/dev/null || { fail "the relay died in round $round of failing forwards: $(tail -n 3 relay.out.err)"; break; }
done
grep -q "refused its forward by its cap on sessions from one address" relay.out.err ||
  fail "the relay does not name the destination's per-peer cap: $(tail -n 3 relay.out.err)"
stop_pump "$RELAY"
stop_server

# Nothing listens: a transport error, exit non-zero.
if timeout 60 "$PUMP" send --url "http://127.0.0.1:1/pump/" --message 100:1:1 >send.out 2>send.err; then
  fail "a send to a closed port exited 0"
fi
grep -q "session error" send.err || fail "no error chain for a closed port: $(cat send.err)"

# A destination that takes everything and ends the session cleanly without
# acknowledging its end: the send fails (only the acknowledgement counts).
python3 "$HERE/unacknowledging_server.py" --seconds 60 >unack.out &
UNACK=$!
STARTED_PIDS="$STARTED_PIDS $UNACK"
for _ in $(seq 100); do grep -q '^listening' unack.out && break; sleep 0.1; done
UNACK_PORT=$(sed -n 's/^listening 127\.0\.0\.1:\([0-9]*\)$/\1/p' unack.out)
if timeout 60 "$PUMP" send --url "http://127.0.0.1:$UNACK_PORT/pump/" --message 100:3:10 >send.out 2>send.err; then
  fail "a send whose end of session was never acknowledged exited 0"
fi
grep -q "without the end of session being acknowledged" send.err ||
  fail "no reason for an unacknowledged end: $(cat send.err)"
# Through a relay alike: the relay acknowledges its sender's end only once
# its forward's end is acknowledged, so every relayed send fails too, and
# the relay's line names why.
start_pump relay.out relay --endpoint /r/ --forward "http://127.0.0.1:$UNACK_PORT/pump/"
RELAY=$STARTED_PID
relayed_ok=0
for round in $(seq 8); do
  timeout 60 "$PUMP" send --url "http://127.0.0.1:$STARTED_PORT/r/" --message 100:3:10 >send.out 2>send.err &&
    relayed_ok=$((relayed_ok + 1))
done
[ "$relayed_ok" = 0 ] || fail "$relayed_ok of 8 sends through a relay to a destination that never acknowledges exited 0"
stop_pump "$RELAY"
not_whole=$(grep -c "was not forwarded whole: ." relay.out.err)
[ "$not_whole" = 8 ] || fail "the relay named why for $not_whole of 8 sessions: $(head -n 3 relay.out.err)"
grep -q "not forwarded whole: the session ended without the end of session being acknowledged" relay.out.err ||
  fail "the relay does not name the missing acknowledgement: $(head -n 3 relay.out.err)"
kill "$UNACK" 2>/dev/null
wait "$UNACK" 2>/dev/null

# The end of session is acknowledged only once serve printed everything
# before it: with serve's output held (a pipe nobody reads), the sender
# waits; once the output is read it ends with every line printed.
mkfifo held.fifo
"$PUMP" serve --listen 127.0.0.1:0 --endpoint /pump/ >held.fifo 2>held.err &
HELD=$!
STARTED_PIDS="$STARTED_PIDS $HELD"
exec 7<held.fifo
read -r -t 10 listening <&7 || fail "serve with held output: no listening line"
HELD_PORT=${listening##*:}
many=()
for _ in $(seq 600); do many+=(--message 100:1:10); done
"$PUMP" send --url "http://127.0.0.1:$HELD_PORT/pump/" "${many[@]}" >/dev/null 2>held.send.err &
SENDER=$!
STARTED_PIDS="$STARTED_PIDS $SENDER"
sleep 2
kill -0 "$SENDER" 2>/dev/null || fail "the send ended while serve had not printed its messages"
cat <&7 >held.out &
DRAIN=$!
wait "$SENDER" || fail "the send with serve's output held failed: $(cat held.send.err)"
stop_pump "$HELD"
wait "$DRAIN"
exec 7<&-
[ "$(grep -c '"code":100,' held.out)" = 600 ] || fail "serve printed $(grep -c '"code":100,' held.out) of 600 messages"

# Many idle sessions that close at once (each posts its teardown to every
# server worker, far more tasks than a worker takes in one go): serve still
# stops at once on SIGTERM afterwards. While they are open, an idle session
# holds one thread of serve (its reader; its printer starts with its first
# message).
start_server
rm -f idle.open idle.go
timeout 120 python3 - "$PORT" 600 <<'EOF_IDLE' &
import os, socket, sys, time
port, n = int(sys.argv[1]), int(sys.argv[2])
held = []
for i in range(n):
    # Sources spread over 127.0.x.y: the per-address cap on sessions is not the point here.
    s = socket.create_connection(("127.0.0.1", port), timeout=10,
                                 source_address=("127.0.%d.%d" % (1 + i // 50, 1 + i % 50), 0))
    s.sendall(b"GET /pump/downstream HTTP/1.1\r\nHost: x\r\nConnection: keep-alive\r\n\r\n")
    head = b""
    while b"\r\n\r\n" not in head:
        data = s.recv(65536)
        if not data:
            sys.exit("session %d: closed before its response" % i)
        head += data
    if not head.startswith(b"HTTP/1.1 200"):
        sys.exit("session %d refused: %r" % (i, head[:80]))
    held.append(s)
open("idle.open", "w").close()
for _ in range(300):
    if os.path.exists("idle.go"):
        break
    time.sleep(0.1)
for s in held:
    s.close()
EOF_IDLE
IDLE=$!
for _ in $(seq 600); do [ -e idle.open ] && break; kill -0 "$IDLE" 2>/dev/null || break; sleep 0.1; done
if [ -e idle.open ]; then
  idle_threads=$(sed -n 's/^Threads:[[:space:]]*//p' "/proc/$SERVER_PID/status")
  [ "$idle_threads" -le 700 ] || fail "serve holds $idle_threads threads for 600 idle sessions"
else
  fail "the idle sessions could not be opened: $(head -c 300 serve.out.err)"
fi
touch idle.go
wait "$IDLE" || fail "the idle sessions ended badly"
sleep 0.5
stop_server

# encode: a free-standing ID, one word, a one-byte length.
out=$("$PUMP" encode --id 0xA000000100000000 --code 100 --priority 3 --body-bytes 10)
echo "$out" | grep -q '^encodedSize 23$' || fail "encode: $out"
echo "$out" | head -n 1 | grep -q -E '^[0-9a-f]{26}$' || fail "encode header: $out"
"$PUMP" encode --id xyz --code 1 --priority 1 --body-bytes 1 2>/dev/null && fail "encode accepted a malformed ID"

[ $failures = 0 ] && echo "pellam_pump: serve and send agree"
[ $failures = 0 ]
