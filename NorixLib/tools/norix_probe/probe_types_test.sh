#!/usr/bin/env bash
# The data-object type verbs of norix_probe, as a user calls them.
set -euo pipefail
probe=${1:?usage: probe_types_test.sh <norix_probe>}
failures=0
check() { # check NAME EXPECTED ACTUAL
    if [[ "$2" != "$3" ]]; then
        echo "FAIL $1"; echo "  expected: $2"; echo "  actual:   $3"
        failures=$((failures + 1))
    fi
}
tab=$'\t'
check samples "Norix::Array<int>${tab}list<int32>
Norix::StaticArray<float,4>${tab}array<flt32,4>
Norix::FlatMap<int,float>${tab}map<int32,flt32>
Norix::Optional<double>${tab}optional<flt64>
Norix::Stack<Norix::Dir*>${tab}list<dir4^>
long${tab}int64" "$("$probe" type-name samples)"
check native 'Norix::Geo::Vertex*' "$("$probe" type-name native 'struct Norix::Geo::Vertex * __ptr64')"
check canonical 'list<int32>.Iterator' \
    "$("$probe" type-name canonical 'class Norix::Array<int,struct Norix::HeapAllocator>::Iterator')"
check canonical-unparsable 'Foo<int>*' "$("$probe" type-name canonical 'Foo<int>*')"
check sanitize 'my_type<a_b>' "$("$probe" type-name sanitize 'my type<a b>')"
check sanitize-empty 'BLANK' "$("$probe" type-name sanitize '')"
check sample 'name=probe_sample
signature=x{@F32},tags{*{@S}},mode{[NorixProbe.Render.Mode]}' "$("$probe" type-signature probe_sample)"
check nested-lists 'name=list<list<int32>>
signature=*{*{@I32}}' "$("$probe" type-signature 'list<list<int32>>')"
check enum 'name=NorixProbe.Render.Mode
signature=[NorixProbe.Render.Mode]' "$("$probe" type-signature probe_mode)"
set +e
out=$("$probe" type-signature no_such_type 2>/tmp/probe_types_err.$$); rc=$?
set -e
check refusal-rc 1 "$rc"
check refusal-out '' "$out"
check refusal-err 'Unknown type "no_such_type".' "$(cat /tmp/probe_types_err.$$)"
rm -f /tmp/probe_types_err.$$
set +e
"$probe" type-name bogus text >/dev/null 2>&1; rc=$?
set -e
check usage-rc 2 "$rc"
exit $((failures > 0))
