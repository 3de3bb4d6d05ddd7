# Helpers of the pellam_pump shell tests (sourced): a work folder removed
# at exit, failures counted, and servers started on 127.0.0.1 and stopped.
#   needs PUMP set to the pellam_pump binary
WORK=$(mktemp -d)
export TMPDIR="$WORK"
STARTED_PIDS=""
cleanup() {
  for pid in $STARTED_PIDS; do kill "$pid" 2>/dev/null; done
  rm -rf "$WORK"
}
trap cleanup EXIT
cd "$WORK" || exit 1
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# start_pump OUT VERB ARGS...: runs "pellam_pump VERB --listen 127.0.0.1:0
# ARGS..." with stdout in OUT (stderr in OUT.err); sets STARTED_PID and
# STARTED_PORT (empty when no listening line came within 10 s).
start_pump() {
  local out=$1 verb=$2
  shift 2
  : >"$out"
  "$PUMP" "$verb" --listen 127.0.0.1:0 "$@" >"$out" 2>"$out.err" &
  STARTED_PID=$!
  STARTED_PIDS="$STARTED_PIDS $STARTED_PID"
  STARTED_PORT=""
  for _ in $(seq 100); do
    STARTED_PORT=$(sed -n 's/^listening 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$out" | head -n 1)
    [ -n "$STARTED_PORT" ] && break
    sleep 0.1
  done
  [ -n "$STARTED_PORT" ] || fail "$verb $*: no listening line"
}

# stop_pump PID: SIGTERM, then at most 10 s for it to end.
stop_pump() {
  kill -TERM "$1" 2>/dev/null
  for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$1" 2>/dev/null && fail "pellam_pump $1 did not end on SIGTERM"
  wait "$1" 2>/dev/null
}

# wait_lines FILE N: at most 10 s until FILE has N lines.
wait_lines() {
  for _ in $(seq 100); do [ "$(wc -l <"$1")" -ge "$2" ] && return 0; sleep 0.1; done
  return 1
}
