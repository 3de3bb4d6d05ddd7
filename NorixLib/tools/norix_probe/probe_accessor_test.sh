#!/usr/bin/env bash
# The generic accessor verb of norix_probe, as a user calls it.
set -euo pipefail
probe=${1:?usage: probe_accessor_test.sh <norix_probe>}
source "$(dirname "$0")/probe_checks.sh"

set_() { "$probe" accessor-set "$@"; }

check int8-rounds-down $'ok\nvalue: 127' "$(set_ int8 numeric 127.4)"
check int8-half-out-of-range $'error: The value is out of the range.\nvalue: 0' "$(set_ int8 numeric 127.5)"
check int8-negative-half $'error: The value is out of the range.\nvalue: 0' "$(set_ int8 numeric -128.5)"
check uint8-small-negative $'ok\nvalue: 0' "$(set_ uint8 numeric -0.4)"
check int32-half-away $'ok\nvalue: -3' "$(set_ int32 numeric -2.5)"
check int32-infinite $'error: The value is not finite.\nvalue: 0' "$(set_ int32 numeric inf)"
check int64-lowest $'ok\nvalue: -9223372036854775808' "$(set_ int64 numeric -9223372036854775808)"
check int64-2-63 $'error: The value is out of the range.\nvalue: 0' "$(set_ int64 numeric 9223372036854775808)"
check uint64-2-64 $'error: The value is out of the range.\nvalue: 0' "$(set_ uint64 numeric 18446744073709551616)"
check float-infinite $'error: The value is out of the range.\nvalue: 0' "$(set_ flt32 numeric inf)"
check double-value $'ok\nvalue: 0.125' "$(set_ flt64 numeric 0.125)"
check nan-first $'error: The value is not a number.\nvalue: ' "$(set_ string numeric nan)"
check string-not-numeric $'error: This is not a numeric value.\nvalue: ' "$(set_ string numeric 1)"
check bool-not-numeric $'error: This is not a numeric value.\nvalue: false' "$(set_ bool numeric 1)"

check text-string $'ok\nvalue: two words' "$(set_ string text 'two words')"
check text-int $'ok\nvalue: 42' "$(set_ int32 text ' 42 ')"
check text-incomplete $'error: Incompletely set value.\nvalue: 12' "$(set_ int32 text '12 34')"
check text-vector $'ok\nvalue: 1 2 3' "$(set_ pos4 text '1 2 3')"
check text-unreadable-is-an-error "error: " "$(set_ int32 text abc | head -c 7)"
check text-unreadable-keeps-default "value: 0" "$(set_ int32 text abc | tail -n 1)"

refused unknown-type 1 'Unknown type "no_such_type".' accessor-set no_such_type text 1
refused bad-mode 2 '' accessor-set int32 binary 1
refused missing-value 2 '' accessor-set int32 text
refused extra-argument 2 '' accessor-set int32 text 1 2
exit $((failures > 0))
