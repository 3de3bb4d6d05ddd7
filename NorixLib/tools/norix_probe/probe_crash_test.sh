#!/usr/bin/env bash
# End-to-end checks of the crash verbs: each kind crashes by its signal and
# leaves a report pair with one base name whose texts name the exception.
set -uo pipefail
probe=${1:?usage: probe_crash_test.sh <norix_probe>}
# A sanitizer build handles fatal signals itself: nothing to check there.
if ldd "$probe" 2>/dev/null | grep -qE 'lib(asan|tsan)'; then echo "skipped: sanitizer build"; exit 77; fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

check() { # kind, expected exit status, expected exception line
    local kind=$1 status=$2 line=$3 folder=$work/$1
    "$probe" crash "$kind" "$folder" 2>"$work/$kind.err" >/dev/null
    local got=$?
    [[ $got == "$status" ]] || fail "$kind: exit status $got, expected $status"
    local dumps=("$folder"/*.dmp) reports=("$folder"/*.txt)
    [[ ${#dumps[@]} == 1 && -f ${dumps[0]} ]] || { fail "$kind: no single dump"; return; }
    [[ ${#reports[@]} == 1 && -f ${reports[0]} ]] || { fail "$kind: no single report"; return; }
    [[ ${dumps[0]%.dmp} == "${reports[0]%.txt}" ]] || fail "$kind: dump and report names differ"
    [[ $(basename "${dumps[0]}") =~ ^[0-9]{8}_[0-9]{6}-[0-9a-f-]{36}\.dmp$ ]] || fail "$kind: dump name ${dumps[0]}"
    [[ $(head -c 4 "${dumps[0]}") == MDMP ]] || fail "$kind: dump header"
    [[ $(head -n 1 "${reports[0]}") == "*** CRASH REPORT ***" ]] || fail "$kind: report header"
    grep -qxF -- "$line" "${reports[0]}" || fail "$kind: report lacks '$line'"
    grep -qxF -- "$line" "$work/$kind.err" || fail "$kind: standard error lacks '$line'"
    if grep -q "Application information:" "$work/$kind.err"; then fail "$kind: standard error shows the application section"; fi
    [[ $(tail -n 1 "${reports[0]}") == "*** END OF REPORT ***" ]] || fail "$kind: report footer"
}

check segv 139 "Access violation while trying to read from 0x0000000000000000."
check abort 134 "The application has requested unconditional termination."
check throw 134 'Unhandled C++ exception of type std::runtime_error with message "probe failure".'
check fpe 136 "Stack trace:"
check heap 134 "The application has requested unconditional termination."

# SIGTERM is no crash: the process ends at once with status 3 and leaves no report.
"$probe" crash term "$work/term" >"$work/term.out" 2>&1 &
pid=$!
for _ in $(seq 50); do grep -q waiting "$work/term.out" 2>/dev/null && break; sleep 0.1; done
kill -TERM "$pid"
wait "$pid"
[[ $? == 3 ]] || fail "term: exit status is not 3"
[[ -z $(ls -A "$work/term" 2>/dev/null) ]] || fail "term: a report was written"

((failures == 0)) && echo "probe crash verbs: all passed"
exit $((failures > 0))
