#!/bin/bash
# pellam_pump relay on 127.0.0.1 under churn: short sessions that post one
# message and close at once after its acknowledgement all reach the
# destination through the relay; before a destination that accepts and
# never answers, the forwards in flight stay within their places (per
# source and in all, threads counted in /proc), the relay stops at once on
# SIGTERM and says for every acknowledged session that it was not
# forwarded whole; a forward refused because nothing listens names the
# system's reason.
#   pump_relay_test.sh <pellam_pump>
PUMP=$(realpath "${1:?usage: pump_relay_test.sh <pellam_pump>}")
HERE=$(realpath "$(dirname "$0")")
# shellcheck source=pump_tool_support.sh
. "$HERE/pump_tool_support.sh"

FRAGMENT=$("$PUMP" encode --id 0xA000000100000000 --code 100 --priority 3 --body-bytes 10 | head -n 1)
# churn OUT PORT ARGS...: short sessions against the relay's /r/ on PORT.
churn() {
  local out=$1 port=$2
  shift 2
  timeout 120 python3 "$HERE/pump_churn.py" --port "$port" --endpoint /r/ --fragment "$FRAGMENT" --body-bytes 10 \
    "$@" >"$out" 2>&1
}
threads_of() { sed -n 's/^Threads:[[:space:]]*//p' "/proc/$1/status"; }
# stop_relay PID: as stop_pump, but one that does not stop is killed
# rather than waited for.
stop_relay() {
  kill -TERM "$1" 2>/dev/null
  for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$1" 2>/dev/null; then
    fail "pellam_pump relay $1 did not end within 10 s of SIGTERM ($(threads_of "$1") threads)"
    kill -KILL "$1"
  fi
  wait "$1" 2>/dev/null
}

# Every acknowledged message arrives (refused sessions are tried again).
start_pump serve.out serve --endpoint /p/
SERVE=$STARTED_PID
start_pump relay.out relay --endpoint /r/ --forward "http://127.0.0.1:$STARTED_PORT/p/"
RELAY=$STARTED_PID
churn churn.out "$STARTED_PORT" --sessions 300 --parallel 8 --retries 500
acked=$(grep -c '^ACK$' churn.out)
[ "$acked" = 300 ] || fail "300 sessions through the relay, $acked acknowledged: $(grep -v '^ACK$' churn.out | head -n 3)"
# The sessions' ends print lines of their own: wait for the messages
# themselves (each session's forward may still be on its way).
for _ in $(seq 100); do [ "$(grep -c '"code":100,' serve.out)" -ge "$acked" ] && break; sleep 0.1; done
arrived=$(grep -c '"code":100,' serve.out)
[ "$arrived" = "$acked" ] ||
  fail "$acked messages acknowledged by the relay, $arrived arrived: $(grep -m 3 'not forwarded' relay.out.err)"
stop_relay "$RELAY"
stop_pump "$SERVE"

# A destination that accepts and never answers.
python3 "$HERE/stalled_listener.py" --seconds 120 >stalled.out &
STARTED_PIDS="$STARTED_PIDS $!"
wait_lines stalled.out 1 || fail "the stalled listener did not start"
STALLED=$(sed -n 's/^listening 127\.0\.0\.1:\([0-9]*\)$/\1/p' stalled.out)
start_pump stall.out relay --endpoint /r/ --forward "http://127.0.0.1:$STALLED/p/"
RELAY=$STARTED_PID
RPORT=$STARTED_PORT
base=$(threads_of "$RELAY")
# Serial sessions from one address hold at most 16 forwards (one reader
# thread each); the rest are refused.
churn one.out "$RPORT" --sessions 100000 --seconds 2
grep -q '^refused: Too many forwards in flight from 127.0.0.1 (limit 16)$' one.out ||
  fail "no refusal by the per-source bound: $(sort one.out | uniq -c | head -n 3)"
[ "$(threads_of "$RELAY")" -le $((base + 16 + 2)) ] || fail "one source: $(threads_of "$RELAY") threads (from $base)"
# Four more addresses at once: at most 48 forwards in all.
pids=""
for source in 127.0.0.2 127.0.0.3 127.0.0.4 127.0.0.5; do
  churn "from-$source.out" "$RPORT" --sessions 100000 --seconds 2 --source "$source" &
  pids="$pids $!"
done
# shellcheck disable=SC2086 # the PIDs are a word list
wait $pids
cat from-*.out >many.out
grep -q '^refused: Too many forwards in flight (limit 48)$' many.out ||
  fail "no refusal by the bound in all: $(sort many.out | uniq -c | head -n 3)"
[ "$(threads_of "$RELAY")" -le $((base + 48 + 2)) ] || fail "five sources: $(threads_of "$RELAY") threads (from $base)"
acked=$(cat one.out many.out | grep -c '^ACK$')
[ "$acked" -ge 48 ] || fail "only $acked sessions were taken before the stalled destination"
stop_relay "$RELAY"
reported=$(grep -c 'was not forwarded whole' stall.out.err)
[ "$reported" = "$acked" ] || fail "$acked sessions acknowledged before a stalled destination, $reported reported"

# Nothing listens where the relay forwards: the report names the reason.
start_pump refused.out relay --endpoint /r/ --forward "http://127.0.0.1:1/p/"
RELAY=$STARTED_PID
if timeout 60 "$PUMP" send --url "http://127.0.0.1:$STARTED_PORT/r/" --message 100:1:1 >send.out 2>send.err; then
  fail "a send through a relay whose destination is closed exited 0"
fi
stop_relay "$RELAY"
grep -q '^pellam_pump: relay: session 1 was not forwarded whole: Downstream to 127.0.0.1:1 failed: connection refused, OS error (111) ' \
  refused.out.err || fail "the refused forward does not name its reason: $(cat refused.out.err)"

[ $failures = 0 ] && echo "pellam_pump relay: bounded, and nothing acknowledged is lost"
[ $failures = 0 ]
