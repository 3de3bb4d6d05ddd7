# Shared helpers of the end-to-end scripts, sourced after TOOL and CASE are
# set. Each case runs in a fresh scratch folder, removed on exit; the tool's
# output of the last run is in out.txt.
WORK=$(mktemp -d "${TMPDIR:-/tmp}/tessaconv-e2e-XXXXXX") || exit 1
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1

fail() {
  echo "FAIL ($CASE): $*"
  echo "--- output ---"
  cat out.txt 2>/dev/null
  exit 1
}

# run <expected status> <args...>: runs the tool into out.txt.
run() {
  expected=$1
  shift
  "$TOOL" "$@" >out.txt 2>&1
  status=$?
  [ "$status" -eq "$expected" ] || fail "status $status, expected $expected for: $*"
}

has() { grep -qF -- "$1" out.txt || fail "missing: $1"; }
lacks() { ! grep -qF -- "$1" out.txt || fail "unexpected: $1"; }

# in_order <text...>: the texts appear on lines in this order.
in_order() {
  last=0
  for text in "$@"; do
    line=$(grep -nF -- "$text" out.txt | awk -F: -v after="$last" '$1 > after { print $1; exit }')
    [ -n "$line" ] || fail "missing after line $last: $text"
    last=$line
  done
}
