#!/bin/bash
# pellam_httpd and pellam_http: the option conventions (help, version,
# refused options and numbers with exit 2, failures with exit 1), --port 0,
# pellam_httpd's file serving inside --root and its uploads. Loopback only; everything
# under one temporary folder, removed at the end.
# Usage: tools_test.sh BUILD_DIR_OF_pellam_networking
set -u
BIN=${1:?folder of pellam_httpd and pellam_http}
T=$(mktemp -d)
HTTPD_PID=""
cleanup() {
  [ -n "$HTTPD_PID" ] && kill "$HTTPD_PID" 2>/dev/null && wait "$HTTPD_PID" 2>/dev/null
  rm -rf "$T"
}
trap cleanup EXIT
FAILS=0
fail() { echo "FAIL: $*"; FAILS=$((FAILS + 1)); }

# expect NAME EXIT STDOUT_PATTERN STDERR_PATTERN -- command...
# (an empty pattern means that stream must be empty)
expect() {
  local name=$1 code=$2 outPat=$3 errPat=$4
  shift 5
  "$@" >"$T/out" 2>"$T/err" </dev/null
  local got=$?
  [ "$got" = "$code" ] || fail "$name: exit $got, wanted $code ($(head -c 300 "$T/err"))"
  if [ -z "$outPat" ]; then [ -s "$T/out" ] && fail "$name: unexpected stdout: $(head -c 200 "$T/out")"
  else grep -qF -- "$outPat" "$T/out" || fail "$name: stdout lacks '$outPat': $(head -c 200 "$T/out")"; fi
  if [ -z "$errPat" ]; then [ -s "$T/err" ] && fail "$name: unexpected stderr: $(head -c 200 "$T/err")"
  else grep -qF -- "$errPat" "$T/err" || fail "$name: stderr lacks '$errPat': $(head -c 200 "$T/err")"; fi
}

for tool in pellam_httpd pellam_http; do
  expect "$tool --help" 0 "Usage: $tool" "" -- "$BIN/$tool" --help
  expect "$tool -h" 0 "Usage: $tool" "" -- "$BIN/$tool" -h
  expect "$tool --version" 0 " (build " "" -- "$BIN/$tool" --version
  expect "$tool unknown option" 2 "" "unknown option '--bogus'" -- "$BIN/$tool" --bogus
  expect "$tool unknown short option" 2 "" "unknown option '-Z'" -- "$BIN/$tool" -Z
done
expect "httpd malformed port" 2 "" "option '--port': malformed number 'abc' (expected an integer 0-65535)" -- "$BIN/pellam_httpd" --port abc
expect "httpd port out of range" 2 "" "option '--port': malformed number '70000'" -- "$BIN/pellam_httpd" --port 70000
expect "httpd missing value" 2 "" "option '--port' needs a value" -- "$BIN/pellam_httpd" --port
expect "httpd malformed threads" 2 "" "option '--threads': malformed number '4x' (expected an integer 1-256)" -- "$BIN/pellam_httpd" --threads 4x
expect "httpd missing root" 1 "" "--root: cannot open folder '$T/none'" -- "$BIN/pellam_httpd" --root "$T/none"
expect "http malformed timeout" 2 "" "option '--timeout': malformed number 'soon'" -- "$BIN/pellam_http" --timeout soon http://127.0.0.1/
expect "http malformed proxy" 2 "" "option '--proxy': malformed value 'nohost' (expected HOST:PORT" -- "$BIN/pellam_http" --proxy nohost http://127.0.0.1/
expect "http no URL" 2 "" "missing URL" -- "$BIN/pellam_http"
expect "http not a URL" 2 "" "argument URL: malformed value 'notaurl'" -- "$BIN/pellam_http" notaurl
expect "http URL without a host" 1 "" "pellam_http: http:///x: the URL names no valid HOST[:PORT]" -- "$BIN/pellam_http" http:///x

# --port 0: a free port, named on the ready line.
mkdir -p "$T/root/sub" "$T/outside"
echo inside > "$T/root/sub/a.txt"
echo secret > "$T/outside/secret.txt"
ln -s "$T/outside" "$T/root/link"
ln -s "$T/root/sub/a.txt" "$T/root/alias.txt"
"$BIN/pellam_httpd" --root "$T/root" --port 0 >"$T/ready" 2>"$T/httpd.err" &
HTTPD_PID=$!
for _ in $(seq 50); do [ -s "$T/ready" ] && break; sleep 0.1; done
PORT=$(head -n 1 "$T/ready")
case "$PORT" in ''|*[!0-9]*) fail "ready line is not a port: '$PORT'"; exit 1 ;; esac

status() { curl -s --path-as-is -o /dev/null -w '%{http_code}' --max-time 5 "http://127.0.0.1:$PORT$1"; }
[ "$(status /sub/a.txt)" = 200 ] || fail "file inside the root"
[ "$(status /alias.txt)" = 200 ] || fail "link to a file inside the root"
[ "$(status /link/secret.txt)" = 404 ] || fail "linked folder pointing outside the root is served"
[ "$(status /sub/../../outside/secret.txt)" = 404 ] || fail "dot-dot out of the root is served"

# A control byte in the target, sent raw (curl would escape it).
raw() {
  exec 3<>"/dev/tcp/127.0.0.1/$PORT"
  printf "$1" >&3
  timeout 5 head -c 12 <&3
  exec 3>&-
}
[ "$(raw 'GET /sub/a\001.txt HTTP/1.1\r\nHost: h\r\n\r\n')" = "HTTP/1.1 400" ] || fail "control byte in the target"

# The test endpoints read their number whole: anything else is a bad request.
[ "$(status /status/404)" = 404 ] || fail "/status/404"
[ "$(status /status/404x)" = 400 ] || fail "/status/404x is not refused"
[ "$(status /delay/5)" = 200 ] || fail "/delay/5"
[ "$(status /delay/-5)" = 400 ] || fail "/delay/-5 is not refused"
[ "$(status /delay/99999999999)" = 400 ] || fail "/delay/99999999999 is not refused"
# curl sends -d and --data-binary as a form: the body is stored or echoed
# as it came, and the URL's query is only what the URL holds.
head -c 3000000 /dev/urandom > "$T/upload.bin"
[ "$(curl -s -o /dev/null -w '%{http_code}' --max-time 10 --data-binary @"$T/upload.bin" \
     "http://127.0.0.1:$PORT/upload/up.bin")" = 200 ] && cmp -s "$T/upload.bin" "$T/root/up.bin" ||
  fail "curl --data-binary upload"
[ "$(curl -s --max-time 5 -d a=1 "http://127.0.0.1:$PORT/echo")" = "$(printf 'POST /echo\na=1')" ] ||
  fail "a form body reported as the URL's query"
expect "http fetch" 0 "inside" "" -- "$BIN/pellam_http" "http://127.0.0.1:$PORT/sub/a.txt"
expect "http 404 fails" 1 "404" "" -- "$BIN/pellam_http" "http://127.0.0.1:$PORT/missing"
kill "$HTTPD_PID"; wait "$HTTPD_PID" 2>/dev/null; HTTPD_PID=""
# Port 1: nothing listens there, while the port just freed may already serve
# another test of a parallel run.
expect "http refused" 1 "" "connection refused" -- "$BIN/pellam_http" --timeout 2000 "http://127.0.0.1:1/"

[ "$FAILS" = 0 ] && echo "all tool checks passed"
exit $((FAILS > 0))
