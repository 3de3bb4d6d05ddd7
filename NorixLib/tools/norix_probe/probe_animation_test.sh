#!/usr/bin/env bash
# The animation verb of norix_probe, as a user calls it.
set -euo pipefail
probe=${1:?usage: probe_animation_test.sh <norix_probe>}
source "$(dirname "$0")/probe_checks.sh"

check float-blends $'0\n0\n0.5\n1\n1' "$("$probe" animate flt32 0=0 10=1 --at -5 0 5 10 20)"
check string-steps $'first\nfirst\nsecond\nsecond' "$("$probe" animate string 0=first 10=second --at 0 9 10 11)"
check int8-rounds-halves-away '2' "$("$probe" animate int8 0=0 10=3 --at 5)"
check pos4-lanes '1 2 3' "$("$probe" animate pos4 '0=0 0 0' '10=2 4 6' --at 5)"
check key-replaced '7' "$("$probe" animate flt64 4=1 4=7 --at 0)"
check one-key-needs-no-time '2.5' "$("$probe" animate flt32 3=2.5)"
check no-key-is-the-default '0' "$("$probe" animate int32)"

refused two-keys-without-time 1 'The animation time has not been specified.' animate flt32 0=1 4=2
refused unknown-type 1 'Unknown type "no_such_type".' animate no_such_type 0=1
refused trailing-text 1 'Unexpected text after the value: " 3".' animate int32 '0=2 3' --at 0
refused bad-value 1 '' animate int32 0=abc --at 0
refused bad-time 2 '' animate flt32 x=1
refused bad-at-time 2 '' animate flt32 0=1 --at soon
refused at-without-times 2 '' animate flt32 0=1 --at
refused key-without-value 2 '' animate flt32 5
refused no-type 2 '' animate
exit $((failures > 0))
