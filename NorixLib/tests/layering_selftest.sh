#!/usr/bin/env bash
# Runs layering.sh on small trees, one planted fault each, so that a check
# that stops seeing its fault fails here.
#   layering_selftest.sh <layering.sh>
set -uo pipefail
checker=${1:?usage: layering_selftest.sh <layering.sh>}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
# case <name> <expected: pass | text the report must contain> <file> <content> [<file> <content>]
case_() {
    local name=$1 expected=$2 file=$3 content=$4 tree="$work/$1"
    mkdir -p "$tree/low" "$tree/high" "$tree/platform" "$tree/low/tests"
    printf '# test layers\nlow\nhigh platform\n' > "$tree/layers.txt"
    printf '#pragma once\n' > "$tree/low/Low.h"
    printf '#pragma once\n#include "NorixLib/low/Low.h"\n#include <vector>\n' > "$tree/high/High.h"
    mkdir -p "$tree/$(dirname "$file")"
    printf '%s\n' "$content" > "$tree/$file"
    if (($# > 4)); then
        mkdir -p "$tree/$(dirname "$5")"
        printf '%s\n' "$6" > "$tree/$5"
    fi
    local output status
    output=$(bash "$checker" "$tree" 2>&1)
    status=$?
    if [[ "$expected" == pass ]]; then
        ((status == 0)) || { echo "FAIL $name: expected a pass, got: $output"; failures=$((failures + 1)); }
    elif ((status == 0)) || [[ "$output" != *"$expected"* ]]; then
        echo "FAIL $name: expected a failure naming '$expected', got (status $status): $output"
        failures=$((failures + 1))
    fi
}

case_ clean pass high/Use.cpp '#include "NorixLib/high/High.h"
#include "NorixLib/low/Low.h"'
case_ sideways_in_one_rank pass high/Side.cpp '#include "NorixLib/platform/Os.h"'
case_ sideways_loop_in_one_rank "'high/' and 'platform/' share a rank and include each other" \
    high/Side.cpp '#include "NorixLib/platform/Os.h"' platform/Os.h '#pragma once
#include "NorixLib/high/High.h"'
case_ os_header_in_platform pass platform/Os.cpp '#include <unistd.h>
#include <sys/stat.h>'
case_ compiler_and_dependency_headers pass low/Math.cpp '#include <smmintrin.h>
#include <cxxabi.h>
#include <zlib.h>'
case_ tests_are_not_checked pass low/tests/x_test.cpp '#include "NorixLib/high/High.h"
#include <unistd.h>'
case_ upward_include "'low/' includes \"NorixLib/high/High.h\" of the higher layer 'high/'" low/Up.cpp \
    '#include "NorixLib/high/High.h"'
case_ upward_include_in_header "low/Up.h:2" low/Up.h '#pragma once
#include "NorixLib/platform/Os.h"'
case_ os_header_outside_platform "system header <sys/stat.h> outside a platform/ folder" high/Stat.cpp \
    '#include <sys/stat.h>'
case_ c_header_outside_platform "system header <pthread.h>" low/Lock.cpp '#include <pthread.h>'
case_ folder_not_a_layer "'extra/' is not a layer" extra/New.cpp '#include <vector>'
case_ include_of_unknown_folder "which is not a layer" low/Odd.cpp '#include "NorixLib/nowhere/X.h"'
case_ relative_include "by its path from the repository root" high/Rel.cpp '#include "High.h"'
case_ library_includes_test_header "test header" high/T.cpp '#include "NorixLib/low/tests/Helper.h"'

# Objects: a lower file that calls up is found; a call down, or a raiser of
# common/Raise.cpp, is not.
objects_case() {
    local name=$1 expected=$2 caller=$3 tree="$work/$1"
    mkdir -p "$tree/low" "$tree/high" "$tree/common" "$tree/obj/NorixLib.dir/low" \
        "$tree/obj/NorixLib.dir/high" "$tree/obj/NorixLib.dir/common"
    printf 'low\ncommon\nhigh\n' > "$tree/layers.txt"
    printf 'int highFunction() { return 1; }\nint lowFunction();\nint callsDown() { return lowFunction(); }\n' > "$tree/high/High.cpp"
    printf '[[noreturn]] void raiseSomething() { throw 1; }\n' > "$tree/common/Raise.cpp"
    printf 'int lowFunction() { return 2; }\n%s\n' "$caller" > "$tree/low/Low.cpp"
    local source
    for source in high/High.cpp common/Raise.cpp low/Low.cpp; do
        "${CXX:-c++}" -c "$tree/$source" -o "$tree/obj/NorixLib.dir/$source.o" || return
        # Listed as CMake lists them, the folder led by "./".
        echo "$tree/obj/NorixLib.dir/./$source.o" >> "$tree/objects.txt"
    done
    local output status
    output=$(bash "$checker" "$tree" "$tree/objects.txt" 2>&1)
    status=$?
    if [[ "$expected" == pass ]]; then
        ((status == 0)) || { echo "FAIL $name: expected a pass, got: $output"; failures=$((failures + 1)); }
    elif ((status == 0)) || [[ "$output" != *"$expected"* ]]; then
        echo "FAIL $name: expected a failure naming '$expected', got (status $status): $output"
        failures=$((failures + 1))
    fi
}
if command -v "${CXX:-c++}" > /dev/null && command -v nm > /dev/null; then
    objects_case call_up "low/Low.cpp uses highFunction() of the higher layer file high/High.cpp" \
        'int highFunction(); int callsUp() { return highFunction(); }'
    objects_case raiser_and_calls_down pass '[[noreturn]] void raiseSomething(); void fails() { raiseSomething(); }'
fi

if ((failures > 0)); then
    echo "layering self-test: $failures case(s) failed"
    exit 1
fi
echo "layering self-test: every planted fault was found"
