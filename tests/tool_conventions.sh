#!/bin/sh
# The command-line convention of our helper programs, checked on one program:
#   tool_conventions.sh <program> <server> [<malformed-number arguments...>]
# <server> is "no", or "yes" followed by the arguments a server run needs
# besides "--port 0" (one word, blanks between arguments). Checks:
#  --help and -h: exit 0, a usage text on stdout, nothing on stderr;
#  --version: exit 0, the program's name on stdout;
#  an unknown option: exit 2, stderr names it, nothing on stdout;
#  the malformed-number arguments: exit 2, stderr names the option (the first
#  argument beginning with "-") and its value (the argument after it);
#  a server with --port 0: a line on stdout names the port it bound (not 0;
#  "port" followed by the number, or the number alone on a line)
#  within 10 seconds, and that port on 127.0.0.1 accepts a connection.
PROGRAM=${1:?usage: tool_conventions.sh <program> <server> <malformed-number arguments...>}
SERVER=${2:?}
shift 2
NAME=$(basename "$PROGRAM")
WORK=$(mktemp -d)
# Whatever a server keeps in a temporary folder stays in the test's own.
export TMPDIR="$WORK"
SERVER_PID=""
cleanup() {
  [ -z "$SERVER_PID" ] || kill "$SERVER_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
cd "$WORK" || exit 1
failures=0
fail() {
  echo "FAIL ($NAME): $*"
  for f in out.txt err.txt; do
    [ -s "$f" ] && { echo "--- $f"; cat "$f"; }
  done
  failures=$((failures + 1))
}
# run <expected status> <arguments...>: the program with stdout and stderr apart.
run() {
  expected=$1
  shift
  "$PROGRAM" "$@" >out.txt 2>err.txt </dev/null
  status=$?
  [ "$status" = "$expected" ] || { fail "status $status, expected $expected for: $*"; return 1; }
}

for help in --help -h; do
  if run 0 "$help"; then
    grep -qi usage out.txt || fail "$help prints no usage on stdout"
    [ ! -s err.txt ] || fail "$help writes to stderr"
  fi
done

if run 0 --version; then
  grep -q "$NAME" out.txt || fail "--version does not name $NAME"
fi

if run 2 --no-such-option; then
  grep -q -- "--no-such-option" err.txt || fail "the unknown option is not named on stderr"
  [ ! -s out.txt ] || fail "a usage error writes to stdout"
fi

if [ $# -gt 0 ]; then
  option=""
  value=""
  take=""
  for argument in "$@"; do
    if [ -n "$take" ]; then
      value=$argument
      break
    fi
    case "$argument" in -*) option=$argument take=1 ;; esac
  done
  [ -n "$option" ] && [ -n "$value" ] || fail "the table row gives no option with a value: $*"
  if run 2 "$@"; then
    grep -q -- "$option" err.txt || fail "the error does not name the option $option"
    grep -qF -- "$value" err.txt || fail "the error does not name the value '$value'"
    [ ! -s out.txt ] || fail "a usage error writes to stdout"
  fi
fi

case "$SERVER" in
yes*)
  # shellcheck disable=SC2086 # the server's arguments are one word list
  "$PROGRAM" ${SERVER#yes} --port 0 >server.txt 2>err.txt </dev/null &
  SERVER_PID=$!
  port=""
  tries=0
  while [ -z "$port" ] && [ $tries -lt 100 ] && kill -0 "$SERVER_PID" 2>/dev/null; do
    # "port": N, port=N, "listening ADDR:N" or a line of the number alone.
    port=$( (grep -o -i -E '"?port"?[": =]+[0-9]+' server.txt; grep -o -E '^[0-9]+$' server.txt) | grep -o -E '[0-9]+$' | head -n 1)
    [ -n "$port" ] || { sleep 0.1; tries=$((tries + 1)); }
  done
  if [ -z "$port" ] || [ "$port" = 0 ]; then
    cat server.txt
    fail "--port 0: no line names the port bound (got '${port}')"
  else
    # A port may be named a moment before the listener is up.
    tries=0
    until nc -z -w 2 127.0.0.1 "$port" 2>/dev/null; do
      tries=$((tries + 1))
      if [ $tries -ge 50 ]; then
        fail "--port 0 named port $port, which accepts no connection on 127.0.0.1"
        break
      fi
      sleep 0.1
    done
  fi
  ;;
no) ;;
*) fail "the server column is '$SERVER', not yes or no" ;;
esac

[ $failures = 0 ] && echo "$NAME: the command-line convention holds"
[ $failures = 0 ]
