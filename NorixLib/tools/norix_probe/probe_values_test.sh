#!/usr/bin/env bash
# The data-object value verbs of norix_probe, as a user calls them.
set -euo pipefail
probe=${1:?usage: probe_values_test.sh <norix_probe>}
source "$(dirname "$0")/probe_checks.sh"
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
# catalog: file order, dependencies first, kinds and signatures.
check catalog 'int32 opaque @I32
flt32 opaque @F32
Inner object
string opaque @S
list<string> generated *{%0}
Root object
list<int32> generated *{%0}
list<list<int32>> generated *{*{@I32}}
Derived object' "$("$probe" catalog "$s")"
# value-write / value-read, both forms, with and without the schema.
"$probe" value-write binary "$s" Root "$work/v.bin" p=1.5 x.a=7 'tags={ one two }'
root_values='type Root
p=1.5
x.a=7
x.b=0
tags={ one two }'
check read-binary "$root_values" "$("$probe" value-read binary "$work/v.bin")"
check read-binary-schema "$root_values" "$("$probe" value-read binary "$work/v.bin" --schema "$s")"
"$probe" value-write xml "$s" Derived "$work/v" x.b=2.25 'extra={ { 1 2 } { 3 } }'
check xml-files '.type-definitions.xml
.type-metadata.xml
value.xml' "$(LC_ALL=C ls -A "$work/v")"
check xml-declaration '<?xml version="1.0" encoding="UTF-8"?>
<type-definitions version="20230606">' "$(head -2 "$work/v/.type-definitions.xml")"
check xml-roots '<value type="Derived">
<type-metadata version="20220202"/>' "$(sed -n 2p "$work/v/value.xml"; sed -n 2p "$work/v/.type-metadata.xml")"
check read-xml 'type Derived
p=0
x.a=0
x.b=2.25
tags={}
extra={ { 1 2 } { 3 } }' "$("$probe" value-read xml "$work/v")"
# v1 writes no list entries and objects as "group".
"$probe" value-write xml "$s" Root "$work/v1" --definitions-version 1
check v1-kinds 'opaque opaque group opaque group' \
    "$(grep -o 'kind="[a-z]*"' "$work/v1/.type-definitions.xml" | sed 's/kind="\(.*\)"/\1/' | tr '\n' ' ' | sed 's/ $//')"
refused write-bad-path 'x: Unknown property "q".' value-write binary "$s" Root "$work/w.bin" x.q=1
refused write-bad-form 'Unknown stored form "json" (binary or xml).' value-write json "$s" Root "$work/w.bin"
check write-left-nothing '' "$(ls "$work" | grep -e '^w\.bin' || true)"
printf 'not a container' >"$work/bad.bin"
refused read-damaged 'The binary stream is corrupted.' value-read binary "$work/bad.bin"
set +e
"$probe" prop-path "$s" Root enum sideways >/dev/null 2>&1; rc=$?
set -e
check usage-rc 2 "$rc"
exit $((failures > 0))
