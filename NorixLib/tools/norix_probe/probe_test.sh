#!/usr/bin/env bash
# End-to-end checks of norix_probe's utility verbs: probe_test.sh <norix_probe>
set -u
probe=${1:?usage: probe_test.sh <norix_probe>}
source "$(dirname "$0")/probe_checks.sh"

printf '#if defined(X) && X > 2\nyes\n#else\nno\n#endif\nX' > "$work/a.h"
check "preprocess -D" $'#if defined(X) && X > 2\nyes\n#else\n// no\n#endif\n3' "$("$probe" preprocess "$work/a.h" -D X=3)"
printf 'a\n#if (1\n#endif\n' > "$work/bad.h"
out=$("$probe" preprocess "$work/bad.h" 2>&1); rc=$?
check "preprocess error status" 1 "$rc"
check "preprocess error text" "norix_probe preprocess: $work/bad.h: line 1: Malformed expression, mismatched parenthesis" "$out"

check "regex groups" $'1 2 1 2\n4 1 4 1' "$("$probe" regex '(\d+)' 'a12b3')"
check "regex utf-16 positions" "3 1" "$("$probe" regex 'b' $'a\xf0\x9f\x98\x80b')"
"$probe" regex '(' x > /dev/null 2>&1; check "regex bad pattern status" 1 "$?"

printf '\x00\x04\x00\x01\x00\x02\x00\x00\x00\x00\x00\xff\x00\xff' > "$work/c.acv"
check "acv-dump" $'curve 0: 2 points\n0 0\n1 1' "$("$probe" acv-dump "$work/c.acv")"
printf '\x00\x05\x00\x00' > "$work/v5.acv"
check "acv-dump version" "norix_probe acv-dump: Version 1 of acv file is not supported." "$("$probe" acv-dump "$work/v5.acv" 2>&1)"
mkfifo "$work/fifo.acv"
out=$(timeout 20 "$probe" acv-dump "$work/fifo.acv" 2>&1); rc=$?
check "acv-dump fifo status" 1 "$rc"
check "acv-dump fifo text" "norix_probe acv-dump: Cannot open/read/write file \"$work/fifo.acv\": not a regular file (a FIFO, socket or device)" "$out"

touch "$work/s_0002.exr" "$work/s_0010.exr" "$work/s_x.exr" "$work/s_0001.png"
check "sequence" "$(printf '2 %s\n10 %s' "$work/s_0002.exr" "$work/s_0010.exr")" "$("$probe" sequence "$work/s_0001.exr")"
"$probe" sequence "$work/plain.exr" > /dev/null 2>&1; check "sequence without number status" 1 "$?"

exit $((failures > 0))
