# Sourced by the verb tests of tintwork_probe: a work folder removed on exit,
# a failure count, and check "<expected stdout>" <status> <arguments...>,
# which runs the probe ($PROBE) and compares its output and exit status.
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0

check() {
  expected=$1 status=$2
  shift 2
  "$PROBE" "$@" >"$WORK/out" 2>"$WORK/err"
  got=$?
  if [ "$got" != "$status" ] || [ "$(cat "$WORK/out")" != "$expected" ]; then
    echo "FAIL: tintwork_probe $* (status $got, expected $status)"
    echo "--- got:"; cat "$WORK/out"; echo "--- expected:"; echo "$expected"; cat "$WORK/err"
    failures=$((failures + 1))
  fi
}
