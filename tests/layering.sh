#!/bin/sh
# Layering rules of the tool's sources: layering.sh <source root>
#  1. nothing under znutils/ includes the program (tessaconv/);
#  2. system headers and errno only in platform/ folders (znutils/, tessaconv/;
#     third_party/ folders hold others' sources as their authors wrote them);
#  3. a test includes no other component's tests/ folder.
# Prints every violation as file:line: text, and fails when there is one.
ROOT=${1:?usage: layering.sh <source root>}
cd "$ROOT" || exit 2
status=0
report() { # rule, grep output
  [ -n "$2" ] || return 0
  echo "$1:"
  echo "$2" | sed 's/^/  /'
  status=1
}

sources() { # folders...: C++ sources and headers below them
  find "$@" \( -name '*.cpp' -o -name '*.h' \) -type f 2>/dev/null | sort
}

# Code with comments removed, so that a comment naming a header or errno
# does not count. Output: file:line:text.
code() {
  [ $# -gt 0 ] || return 0
  awk '{ line = $0; sub(/\/\/.*/, "", line); print FILENAME ":" FNR ":" line }' "$@"
}

report "znutils includes the program" \
  "$(code $(sources znutils) | grep -E ':#include "tessaconv/')"

SYSTEM_HEADERS='unistd|strings|fcntl|dlfcn|pthread|sched|signal|poll|dirent|errno|termios|stdlib|time|malloc|alloca|libgen|glob|fnmatch|pwd|grp|spawn|semaphore|syslog|netdb|cpuid|x86intrin|immintrin|emmintrin|windows|io|direct|sys/[a-z_]+|linux/[a-z_]+|netinet/[a-z_]+|arpa/[a-z_]+'
OUTSIDE_PLATFORM=$(sources znutils tessaconv | grep -v -e '/platform/' -e '/third_party/')
report "system header outside platform/" \
  "$(code $OUTSIDE_PLATFORM | grep -E ":[[:space:]]*#[[:space:]]*include[[:space:]]*<($SYSTEM_HEADERS)\.h>")"
report "errno outside platform/" \
  "$(code $OUTSIDE_PLATFORM | grep -E '(^|[^A-Za-z0-9_])errno([^A-Za-z0-9_]|$)' | grep -v ':[0-9]*:[[:space:]]*#')"

# A test file's own tests folder is the nearest one it sits in; any other
# tests/ folder in an include (by root path or by ..) belongs to another
# component. Sources outside tests/ folders include none. One pass over all
# files: a process per file is slow on a loaded machine.
violations=$(awk '
  FNR == 1 {
    test = FILENAME ~ /(^|\/)tests\//
    own = FILENAME
    if (test) {
      sub(/\/[^\/]*$/, "", own)
      while (own !~ /(^|\/)tests$/ && sub(/\/[^\/]*$/, "", own)) ;
    }
  }
  /^[[:space:]]*#[[:space:]]*include[[:space:]]*"/ {
    inc = $0
    sub(/^[[:space:]]*#[[:space:]]*include[[:space:]]*"/, "", inc)
    if (index(inc, "\"") == 0) next
    inc = substr(inc, 1, index(inc, "\"") - 1)
    if (test) {
      if (index(inc, "tests/") == 0 || index(inc, own "/") == 1) next
      if (inc ~ /^\.\.\// || inc ~ /\/\.\.\// || inc ~ /\/tests\//) print FILENAME ": " inc
    } else if (inc ~ /\/tests\//) {
      print FILENAME ": " inc
    }
  }' $(sources znutils tessaconv fuzz bench tests))
report "include of another component's tests/" "$violations"

[ $status = 0 ] && echo "layering: all rules hold"
exit $status
