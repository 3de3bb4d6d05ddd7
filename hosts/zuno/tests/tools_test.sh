#!/bin/sh
# The command-line convention of zunohost and drhost: help and version on
# stdout, usage errors on stderr naming the option and the value (exit 2),
# failures of the work exit 1; drhost --port 0 and loopback by default
# (inside a network namespace of its own; skipped, 77, where none can be made).
# usage: tools_test.sh ZUNOHOST DRHOST
set -u
ZUNOHOST=$1 DRHOST=$2
WORK=$(mktemp -d "${TMPDIR:-/tmp}/zuno_tools_test.XXXXXX") || exit 1
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$WORK"' EXIT
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

# run RC STDOUT_TEXT STDERR_TEXT COMMAND...: exits RC, stdout holds
# STDOUT_TEXT and stderr STDERR_TEXT ("" for: empty).
run() {
  rc=$1 out=$2 err=$3; shift 3
  "$@" >"$WORK/out" 2>"$WORK/err"
  got=$?
  [ "$got" = "$rc" ] || fail "$*: exit $got, expected $rc"
  if [ -n "$out" ]; then grep -qF -- "$out" "$WORK/out" || fail "$*: no '$out' on stdout"
  else [ ! -s "$WORK/out" ] || fail "$*: stdout not empty"; fi
  if [ -n "$err" ]; then grep -qF -- "$err" "$WORK/err" || fail "$*: no '$err' on stderr: $(cat "$WORK/err")"
  else [ ! -s "$WORK/err" ] || fail "$*: stderr not empty: $(cat "$WORK/err")"; fi
}

echo "frames 1" >"$WORK/scene.txt"
[ "${ZUNO_TOOLS_INSIDE:-}" = 1 ] || while IFS='|' read -r rc out err args; do
  [ -n "$rc" ] || continue
  # shellcheck disable=SC2086
  set -- $args
  tool=$1; shift
  case $tool in zunohost) exe=$ZUNOHOST ;; *) exe=$DRHOST ;; esac
  run "$rc" "$out" "$err" "$exe" "$@"
done <<CASES
0|usage: zunohost LIB count||zunohost --help
0|usage: zunohost LIB count||zunohost -h
0| (build ||zunohost --version
2||unknown option '--frobnicate'|zunohost --frobnicate
2||unknown option '-x'|zunohost -x lib.so count
2||unknown verb 'frobnicate'|zunohost lib.so frobnicate
2||argument ID: malformed number '0x1G'|zunohost lib.so query T 0x1G
1||zunohost: |zunohost $WORK/none.so count
0|usage: drhost server||drhost --help
0|usage: drhost server||drhost server -h
0| (build ||drhost --version
2||unknown option '--frobnicate'|drhost --frobnicate
2||unknown option '--frobnicate'|drhost server --frobnicate
2||missing mode|drhost
2||unknown mode 'serve'|drhost serve
2||option '--port': malformed number 'abc' (expected an integer 0-65535)|drhost server --port abc
2||option '--port': malformed number '70000' (expected an integer 0-65535)|drhost server -p 70000
2||option '--port' needs a value|drhost server --port
2||option '--sessions': malformed number '1.5'|drhost server --sessions 1.5
2||option '--lifetime': malformed number 'soon'|drhost server --lifetime soon
2||option '--bind': malformed value '10.0.0' (expected an IPv4 address)|drhost server --bind 10.0.0
2||option '--find' takes no value|drhost client $WORK/scene.txt --find=yes
2||option '--max': malformed number 'x'|drhost client $WORK/scene.txt --max x
2||option '--host': malformed value '127.0.0.1:0'|drhost client $WORK/scene.txt --host 127.0.0.1:0
2||missing SCENE|drhost client
2||unexpected argument 'more'|drhost client $WORK/scene.txt more
CASES
if [ "${ZUNO_TOOLS_INSIDE:-}" != 1 ]; then
  # The time scale of the environment is read whole too.
  run 2 "" "DRHOST_TIME_SCALE: malformed number 'soon'" env DRHOST_TIME_SCALE=soon "$DRHOST" server --port 0
  # A scene that cannot be read is a failure of the work (its log line is data).
  run 1 '"level":"error"' "cannot read scene" "$DRHOST" client "$WORK/none.txt"
  if ! unshare -n true 2>/dev/null; then
    [ "$fails" = 0 ] || exit 1
    echo "servers skipped: no network namespace here"
    exit 77
  fi
  trap - EXIT
  rm -rf "$WORK"
  [ "$fails" = 0 ] || exit 1
  ZUNO_TOOLS_INSIDE=1 exec unshare -n sh "$0" "$ZUNOHOST" "$DRHOST"
fi

# Inside the namespace: the environment names no address; drhost keeps to
# loopback by itself.
ip link set lo up 2>/dev/null || { echo "skipped: loopback cannot be raised"; exit 77; }
unset ZUNO_DR_SUBNET ZUNO_DR_BIND_ADDRESS ZUNO_DR_CONTROLPORT
export DRHOST_TIME_SCALE=0.05 ZUNO_ASSETS_CACHE_FOLDER=$WORK/cache
ready_port() { # log: the port of its server_ready line, once there
  i=0
  while ! grep -q '"event":"server_ready"' "$1" 2>/dev/null; do
    i=$((i + 1)); [ $i -gt 200 ] && return 1; sleep 0.05
  done
  sed -n 's/.*"event":"server_ready","port":\([0-9]*\).*/\1/p' "$1"
}
"$DRHOST" server --port 0 --lifetime 20 --sessions 1 --answer-search >"$WORK/a.log" 2>&1 &
"$DRHOST" server --port 0 --lifetime 20 >"$WORK/b.log" 2>&1 &
a=$(ready_port "$WORK/a.log") || fail "server a did not start"
b=$(ready_port "$WORK/b.log") || fail "server b did not start"
[ "${a:-0}" -gt 0 ] && [ "${b:-0}" -gt 0 ] && [ "$a" != "$b" ] || fail "ports '$a' and '$b' are not two free ports"
if command -v ss >/dev/null 2>&1; then
  ss -Hltn | grep -q "127.0.0.1:$a " || fail "server a does not listen on 127.0.0.1:$a: $(ss -ltn)"
  # Render servers open no discovery listener.
  ! ss -Hlun | grep -q ":20203 " || fail "a render server listens for broadcasts: $(ss -lun)"
fi
# The client's discovery listener, on loopback, hears the answer that server
# a's core sends for the program outside the plug-in; a renders.
timeout 30 "$DRHOST" client "$WORK/scene.txt" --host "127.0.0.1:$a" --find --max 1 --timeout 20 \
  >"$WORK/client.log" 2>&1 || fail "client did not finish: $(tail -5 "$WORK/client.log")"
grep -q '"event":"host_found","host":"127.0.0.1","flag":1' "$WORK/client.log" ||
  fail "no answer to the host search heard on loopback"
# A port in use is a failure of the work.
run 1 '"level":"error"' "did not start" "$DRHOST" server --port "$b" --lifetime 1
# Without ZUNO_ASSETS_CACHE_FOLDER a server's cache folder is named from the
# port it bound, and goes when the server ends, unless it is to be kept.
mkdir "$WORK/tmp"
TMPDIR=$WORK/tmp ZUNO_ASSETS_CACHE_FOLDER='' "$DRHOST" server --port 0 --lifetime 20 >"$WORK/c.log" 2>&1 &
c_pid=$!
c=$(ready_port "$WORK/c.log") || fail "server c did not start"
[ -d "$WORK/tmp/zuno_assets_$(id -u)_$c" ] || fail "no cache folder zuno_assets_$(id -u)_$c: $(ls "$WORK/tmp")"
kill -TERM "$c_pid"; wait "$c_pid"
[ -z "$(ls -A "$WORK/tmp")" ] || fail "the server left $(ls "$WORK/tmp") behind"
TMPDIR=$WORK/tmp ZUNO_ASSETS_CACHE_FOLDER='' "$DRHOST" server --port 0 --lifetime 0.2 --keep-cache >"$WORK/d.log" 2>&1 ||
  fail "server d did not end cleanly"
d=$(ready_port "$WORK/d.log")
[ -d "$WORK/tmp/zuno_assets_$(id -u)_$d" ] || fail "--keep-cache did not keep zuno_assets_$(id -u)_$d"

[ "$fails" = 0 ] || { echo "$fails failures"; exit 1; }
echo "all tool checks passed"
