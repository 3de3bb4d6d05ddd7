#!/usr/bin/env bash
# End-to-end checks of norix_probe's system verbs: probe_system_test.sh <norix_probe>
set -u
probe=${1:?usage: probe_system_test.sh <norix_probe>}
source "$(dirname "$0")/probe_checks.sh"

check "hash md5" "$(printf abc | md5sum | cut -d' ' -f1)" "$("$probe" hash md5 abc)"
check "hash sha256" "$(printf 'a b' | sha256sum | cut -d' ' -f1)" "$("$probe" hash sha256 'a b')"
head -c 300000 /dev/urandom > "$work/blob"
check "hash-file md5" "$(md5sum < "$work/blob" | cut -d' ' -f1)" "$("$probe" hash-file md5 "$work/blob")"
check "hash-file sha256" "$(sha256sum < "$work/blob" | cut -d' ' -f1)" "$("$probe" hash-file sha256 "$work/blob")"
"$probe" hash-file md5 "$work/missing" > /dev/null 2>&1
check "hash-file missing status" 1 "$?"
check "hmac-md5" 750c783e6ab0b503eaa86e310a5db738 "$("$probe" hmac-md5 Jefe 'what do ya want for nothing?')"

printf '\xef\xbb\xbfa,"b,""c"""\r\n\r\nlast,\n' > "$work/t.csv"
check "csv-dump" $'["a","b,\\"c\\""]\n[]\n["last"]' "$("$probe" csv-dump "$work/t.csv")"
printf 'tab\there,\x01\xc3\xa9\\\n' > "$work/u.csv"
check "csv-dump escapes controls, keeps UTF-8" '["tab\there","\u0001é\\"]' "$("$probe" csv-dump "$work/u.csv")"
check "csv-write" $'a,"b""c","d,e"\r' "$("$probe" csv-write a 'b"c' d,e)"
"$probe" csv-dump "$work/missing.csv" > /dev/null 2>&1
check "csv-dump missing status" 1 "$?"
# A FIFO is refused at once, not waited on for a writer.
mkfifo "$work/fifo.csv"
timeout 10 "$probe" csv-dump "$work/fifo.csv" > /dev/null 2> "$work/fifo.err"
check "csv-dump FIFO status" 1 "$?"
[[ -s "$work/fifo.err" ]] || check "csv-dump FIFO says why" "a message" ""

out=$("$probe" run /bin/sh -c 'echo out; exit 2')
check "run exit code" $'exit code: 2\nerror: Unexpected exit code: 2\noutput:\nout' "$out"
check "run verbatim" $'exit code: 0\nerror: \noutput:\na b;"c"' "$("$probe" run printf '%s' 'a b;"c"')"
"$probe" run /nonexistent/program > /dev/null 2>&1
check "run missing status" 1 "$?"

uuid=$("$probe" uuid)
[[ "$uuid" =~ ^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$ ]] || check "uuid form" "a UUID" "$uuid"
[[ "$uuid" != "$("$probe" uuid)" ]] || check "uuid unique" "two texts" "$uuid twice"
"$probe" sysinfo | grep -q '^logical processors: [1-9]' || check "sysinfo" "logical processors" "$("$probe" sysinfo)"

exit $((failures > 0))
