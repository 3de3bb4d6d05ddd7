#!/bin/sh
# The command-line convention of our helper programs, checked on one program:
#   tool_conventions.sh <program> <version> [--option "<words>"]... [--server "<words>"]...
# Checks:
#  --help and -h: exit 0, a usage text on stdout, nothing on stderr;
#  --version: exit 0, one line "<name> <version> (build <revision>)";
#  an unknown option, given first and after the leading words of every
#  --option row: exit 2, "<name>: unknown option '--no-such-option'" on
#  stderr, nothing on stdout;
#  every --option row, "<leading words> --opt [VALUE [more words]]" (--opt
#  the last word that begins with "--"):
#   the row cut after --opt: exit 2, "option '--opt' needs a value";
#   with a VALUE, the whole row: exit 2, "option '--opt': malformed number
#   'VALUE' (expected ...)" or "... malformed value 'VALUE' (expected ...)";
#   nothing on stdout and the first line of stderr begins with "<name>: ";
#  every --server row, the arguments of a run that binds port 0: a line on
#  stdout names the port it bound (the number alone, "listening ADDR:PORT"
#  or "port": N) within 10 seconds, that port on 127.0.0.1 accepts a
#  connection, the process listens on loopback addresses only (when ss can
#  tell), and after SIGTERM it ends and leaves nothing in its TMPDIR.
PROGRAM=${1:?usage: tool_conventions.sh <program> <version> [--option WORDS]... [--server WORDS]...}
VERSION=${2:?}
shift 2
NAME=$(basename "$PROGRAM")
WORK=$(mktemp -d)
# Whatever a server keeps in a temporary folder stays in the test's own.
mkdir "$WORK/tmp"
export TMPDIR="$WORK/tmp"
SERVER_PID=""
cleanup() {
  [ -z "$SERVER_PID" ] || kill -KILL "$SERVER_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
cd "$WORK" || exit 1
failures=0
fail() {
  echo "FAIL ($NAME): $*"
  for f in out.txt err.txt; do
    [ -s "$f" ] && { echo "--- $f"; head -n 5 "$f"; }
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
# usage_error <text> <arguments...>: exit 2, the text on stderr after the
# program's name, nothing on stdout.
usage_error() {
  text=$1
  shift
  run 2 "$@" || return
  head -n 1 err.txt | grep -q "^$NAME: " || fail "the error does not begin with '$NAME: ' for: $*"
  grep -qF -- "$text" err.txt || fail "no \"$text\" on stderr for: $*"
  [ ! -s out.txt ] || fail "a usage error writes to stdout for: $*"
}

for help in --help -h; do
  if run 0 "$help"; then
    grep -qi usage out.txt || fail "$help prints no usage on stdout"
    [ ! -s err.txt ] || fail "$help writes to stderr"
  fi
done

if run 0 --version; then
  { [ "$(wc -l <out.txt)" = 1 ] && grep -q -E "^$NAME $VERSION \(build [^ ()]+\)$" out.txt; } ||
    fail "--version is not one line '$NAME $VERSION (build REVISION)'"
fi

usage_error "unknown option '--no-such-option'" --no-such-option

options=""
servers=""
prefixes=""
# Rows arrive as one word each; they are split at blanks below.
while [ $# -gt 0 ]; do
  case "$1" in
  --option) options="$options$2
" ;;
  --server) servers="$servers$2
" ;;
  *) fail "unknown argument '$1' of the table row" ;;
  esac
  shift 2
done

# An option row: the leading words, the option (the last word that begins
# with "--"), its value and the rest.
check_option() {
  lead=""
  option=""
  value=""
  rest=""
  for word in "$@"; do
    case "$word" in
    --*)
      lead="$lead${option:+ $option}${value:+ $value}$rest"
      option=$word value="" rest=""
      ;;
    *)
      if [ -z "$option" ]; then
        lead="$lead $word"
      elif [ -z "$value" ]; then
        value=$word
      else
        rest="$rest $word"
      fi
      ;;
    esac
  done
  [ -n "$option" ] || { fail "the row '$*' names no option"; return; }
  case "
$prefixes" in *"
$lead
"*) ;; *)
    prefixes="$prefixes$lead
"
    # shellcheck disable=SC2086 # the leading words are a word list
    usage_error "unknown option '--no-such-option'" $lead --no-such-option
    ;;
  esac
  # shellcheck disable=SC2086
  usage_error "option '$option' needs a value" $lead "$option"
  [ -n "$value" ] || return
  # shellcheck disable=SC2086
  run 2 $lead "$option" "$value" $rest || return
  grep -qF -- "option '$option': malformed number '$value' (expected " err.txt ||
    grep -qF -- "option '$option': malformed value '$value' (expected " err.txt ||
    fail "no \"option '$option': malformed number '$value' (expected ...)\" on stderr for: $*"
  [ ! -s out.txt ] || fail "a usage error writes to stdout for: $*"
}

IFS_SAVED=$IFS
IFS='
'
for row in $options; do
  IFS=$IFS_SAVED
  # shellcheck disable=SC2086
  check_option $row
done
IFS=$IFS_SAVED

# The sockets a process listens on: "ADDRESS:PORT" lines, empty when ss
# cannot name the processes here.
listening_of() {
  command -v ss >/dev/null 2>&1 || return
  ss -Hltunp 2>/dev/null | grep "pid=$1," | awk '{print $5}'
}

check_server() {
  "$PROGRAM" "$@" >server.txt 2>err.txt </dev/null &
  SERVER_PID=$!
  port=""
  tries=0
  while [ -z "$port" ] && [ $tries -lt 100 ] && kill -0 "$SERVER_PID" 2>/dev/null; do
    # "port": N, port=N, "listening ADDR:N" or a line of the number alone.
    port=$( (grep -o -i -E '"?port"?[": =]+[0-9]+' server.txt; grep -o -E '^listening [^ ]*:[0-9]+' server.txt
      grep -o -E '^[0-9]+$' server.txt) | grep -o -E '[0-9]+$' | head -n 1)
    [ -n "$port" ] || { sleep 0.1; tries=$((tries + 1)); }
  done
  if [ -z "$port" ] || [ "$port" = 0 ]; then
    cat server.txt
    fail "$*: no line names the port bound (got '${port}')"
  else
    # A port may be named a moment before the listener is up.
    tries=0
    until nc -z -w 2 127.0.0.1 "$port" 2>/dev/null; do
      tries=$((tries + 1))
      if [ $tries -ge 50 ]; then
        fail "$*: port $port accepts no connection on 127.0.0.1"
        break
      fi
      sleep 0.1
    done
    for at in $(listening_of "$SERVER_PID"); do
      case "$at" in 127.* | "[::1]:"*) ;; *) fail "$*: listens on $at, not on loopback" ;; esac
    done
  fi
  kill -TERM "$SERVER_PID" 2>/dev/null
  tries=0
  while kill -0 "$SERVER_PID" 2>/dev/null; do
    tries=$((tries + 1))
    if [ $tries -ge 100 ]; then
      fail "$*: still running 10 seconds after SIGTERM"
      kill -KILL "$SERVER_PID" 2>/dev/null
      break
    fi
    sleep 0.1
  done
  wait "$SERVER_PID" 2>/dev/null
  SERVER_PID=""
  left=$(ls -A "$TMPDIR")
  [ -z "$left" ] || fail "$*: left '$left' in its TMPDIR"
  rm -rf "${TMPDIR:?}"/* "${TMPDIR:?}"/.[!.]* 2>/dev/null
}

IFS='
'
for row in $servers; do
  IFS=$IFS_SAVED
  # shellcheck disable=SC2086
  check_server $row
done
IFS=$IFS_SAVED

[ $failures = 0 ] && echo "$NAME: the command-line convention holds"
[ $failures = 0 ]
