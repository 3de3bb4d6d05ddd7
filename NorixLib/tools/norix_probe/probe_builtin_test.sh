#!/usr/bin/env bash
# The built-in value type verbs of norix_probe, as a user calls them.
set -euo pipefail
probe=${1:?usage: probe_builtin_test.sh <norix_probe>}
source "$(dirname "$0")/probe_checks.sh"

types=$("$probe" types)
for name in bool int8 uint8 int16 uint16 int32 uint32 int64 uint64 flt32 flt64 string path content_type \
            pixel region vec4 rgb4 pos4 dir4 vec2 pos3 packed_normal matrix33 affine_tm prs_tm \
            'optional<int32>' 'optional<string>' entity Pellam.DataObjects.ExplicitAutoRegistration; do
    grep -qxF -- "$name" <<<"$types" || { echo "FAIL types: $name missing"; failures=$((failures + 1)); }
done

check value-type-pos4 'supported=11
default=0 0 0
binary=000000000000000000000000' "$("$probe" value-type pos4)"
check value-type-int16 'supported=15
default=0
binary=0000' "$("$probe" value-type int16)"
check value-type-affine 'supported=8
default=1 0 0 0 0 1 0 0 0 0 1 0
binary=0000803f000000000000000000000000000000000000803f000000000000000000000000000000000000803f00000000' \
    "$("$probe" value-type affine_tm)"
check value-type-packed-normal 'supported=8
default=0 2
binary=0000000000000040' "$("$probe" value-type packed_normal)"
check value-type-prs 'supported=8
default=0 0 0 0 0 0 1 1 1 1 0 0 0 1 0 0 0 1' "$("$probe" value-type prs_tm | sed -n 1,2p)"
check value-type-optional 'supported=7
default=false
binary=00' "$("$probe" value-type 'optional<int32>')"
# Types without a binary form of a bare value still show what they have.
check value-type-object 'supported=0
default=null
binary=none (Invalid value objects cannot be serialized without the ITypeDefinitionSaver decorator.)' \
    "$("$probe" value-type object)"
check value-type-list 'supported=0
default=none (The list object is invalid (does not have element type specified).)
binary=none (The list object is invalid (does not have element type specified).)' "$("$probe" value-type list)"

# name op A B [T] -> expected output
while IFS='|' read -r name op a b t expected; do
    args=("$name" "$op" "$a" "$b")
    [[ -n "$t" ]] && args+=("$t")
    check "type-op $name $op $a $b $t" "$expected" "$("$probe" type-op "${args[@]}")"
done <<'CASES'
int8|lerp|0|3|0.5|2
int8|lerp|0|-3|0.5|-2
uint32|min|4294967295|1||1
int32|less|-2|1||true
flt64|lerp|1|3|0.75|2.5
pos4|min|1 5 2|3 4 6||1 4 2
vec4|max|1 5 2 8|3 4 6 0||3 5 6 8
vec2|lerp|0 4|2 8|0.25|0.5 5
pixel|max|1 -9|-4 10||1 10
content_type|min|text/plain|TEXT/PLAIN||TEXT/PLAIN
content_type|max|text/plain|TEXT/PLAIN||text/plain
content_type|equal|text/plain|TEXT/PLAIN||true
string|less|ab|abc||true
pos4|equal|default|0 0 0||true
optional<int32>|less|default|true 5||true
packed_normal|lerp|default|default|0.7|0 2
prs_tm|lerp|default|2 4 6 1 2 3 3 3 3 0 1 0 1 0 0 0 0 1|0.5|1 2 3 0.5 1 1.5 2 2 2 0.5 0.5 0 0.5 0.5 0 0 0 1
CASES

refused unsupported 1 "Operator '<' not supported!" type-op pos4 less default default
refused lerp-refused 1 "Operator 'lerp' not supported!" type-op pixel lerp default default 0.5
refused region-min 1 "Operator 'min' not supported!" type-op region min default default
refused unknown-type 1 'Unknown type "no_such_type".' value-type no_such_type
refused bad-value 1 '' type-op int32 min 1 abc
refused trailing-text 1 'Unexpected text after the value: " 3".' type-op int32 min 1 '2 3'
refused missing-t 2 '' type-op int32 lerp 1 2
refused bad-t 2 '' type-op int32 lerp 1 2 x
refused bad-op 2 '' type-op int32 avg 1 2
exit $((failures > 0))
