#!/bin/sh
# Runs layering.sh on small trees with planted faults, so that a rule that
# stops seeing its fault fails here: layering_selftest.sh <layering.sh>
CHECKER=$(cd "$(dirname "${1:?usage: layering_selftest.sh <layering.sh>}")" && pwd)/$(basename "$1")
WORK=$(mktemp -d) || exit 2
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() { echo "FAIL $1"; failures=$((failures + 1)); }
put() { # file, lines...
  f=$1; shift
  mkdir -p "$(dirname "$f")" && printf '%s\n' "$@" > "$f"
}

# A clean tree passes.
cd "$WORK" && mkdir clean && cd clean || exit 2
put znutils/core/Text.h '#pragma once' '#include <string>'
put znutils/core/platform/Os.cpp '#include <unistd.h>' 'int e = errno;'
put znutils/core/tests/text_test.cpp '#include "znutils/core/tests/Helper.h"' '#include "tests/Shared.h"'
put znutils/core/tests/deep/deep_test.cpp '#include "znutils/core/tests/Helper.h"'
put tessaconv/main.cpp '#include "znutils/core/Text.h"' '// #include "znutils/core/tests/Helper.h" errno'
put tests/e2e.cpp '#include "tests/Shared.h"'
out=$(sh "$CHECKER" .) || fail "clean tree: $out"

# One tree with a fault for every rule.
cd "$WORK" && mkdir faults && cd faults || exit 2
put znutils/core/Up.h '#include "tessaconv/Options.h"'
put znutils/core/Sys.cpp '#include <unistd.h>' 'int e = errno;'
put znutils/core/tests/a_test.cpp \
  '#include "znutils/other/tests/Helper.h"' \
  '#include "znutils/core/tests/Own.h"' \
  '#include "../tests/Up.h"' \
  '#include "a/../b/tests/Sideways.h"' \
  '  #  include   "x/tests/Spaced.h" // a comment' \
  '#include "footests/NotATestFolder.h"'
put tessaconv/main.cpp '#include "znutils/core/tests/Own.h"'
put fuzz/tests/f.cpp '#include "bench/tests/Other.h"'
put bench/b.h '#include "x/tests/Bad.h"'
out=$(sh "$CHECKER" .) && fail "faults tree passed"
expected='znutils includes the program:
  znutils/core/Up.h:1:#include "tessaconv/Options.h"
system header outside platform/:
  znutils/core/Sys.cpp:1:#include <unistd.h>
errno outside platform/:
  znutils/core/Sys.cpp:2:int e = errno;
include of another component'"'"'s tests/:
  bench/b.h: x/tests/Bad.h
  fuzz/tests/f.cpp: bench/tests/Other.h
  tessaconv/main.cpp: znutils/core/tests/Own.h
  znutils/core/tests/a_test.cpp: znutils/other/tests/Helper.h
  znutils/core/tests/a_test.cpp: ../tests/Up.h
  znutils/core/tests/a_test.cpp: a/../b/tests/Sideways.h
  znutils/core/tests/a_test.cpp: x/tests/Spaced.h'
[ "$out" = "$expected" ] || fail "faults tree: got
$out"

[ $failures = 0 ] && echo "layering selftest: every planted fault found"
[ $failures = 0 ]
