#!/usr/bin/env bash
# The data-object value verbs of norix_probe, as a user calls them.
set -euo pipefail
probe=${1:?usage: probe_values_test.sh <norix_probe>}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() { # check NAME EXPECTED ACTUAL
    if [[ "$2" != "$3" ]]; then
        echo "FAIL $1"; echo "  expected: $2"; echo "  actual:   $3"
        failures=$((failures + 1))
    fi
}
refused() { # refused NAME EXPECTED-MESSAGE ARGS...
    local name=$1 message=$2 out rc
    shift 2
    set +e
    out=$("$probe" "$@" 2>"$work/err"); rc=$?
    set -e
    check "$name-rc" 1 "$rc"
    check "$name-out" '' "$out"
    check "$name-err" "$message" "$(cat "$work/err")"
}
cat >"$work/s.schema" <<'SCHEMA'
# inner first, then a root with a nested object and a list
object Inner
property a int32
property b flt32
object Root version=3
property p flt32
property x Inner   # nested
property tags list<string>
object Derived parent=Root
property extra list<list<int32>>
SCHEMA
s=$work/s.schema
check parse 'path=x.b
code=10 radix=12' "$("$probe" prop-path "$s" Root parse x.b)"
check parse-empty 'path=
code=0 radix=1' "$("$probe" prop-path "$s" Root parse '')"
check decode 'path=x.b' "$("$probe" prop-path "$s" Root decode 10)"
check enum-all 'p
x
x.a
x.b
tags' "$("$probe" prop-path "$s" Root enum all)"
check enum-leaves-derived 'p
x.a
x.b
tags
extra' "$("$probe" prop-path "$s" Derived enum leaves)"
check enum-children-prefix 'x.a
x.b' "$("$probe" prop-path "$s" Root enum children x)"
refused unknown-property 'x: Unknown property "c".' prop-path "$s" Root parse x.c
refused not-an-object 'p: Type "flt32" is not an object type.' prop-path "$s" Root parse p.q
refused bad-digit 'Invalid sub-property index.' prop-path "$s" Root decode 4
refused unknown-root 'Unknown object type "Nope".' prop-path "$s" Nope parse p
echo 'object Broken
property a no_such_type' >"$work/bad.schema"
refused bad-schema "$work/bad.schema:2: unknown type \"no_such_type\"." prop-path "$work/bad.schema" Broken parse a
set +e
"$probe" prop-path "$s" Root enum sideways >/dev/null 2>&1; rc=$?
set -e
check usage-rc 2 "$rc"
exit $((failures > 0))
