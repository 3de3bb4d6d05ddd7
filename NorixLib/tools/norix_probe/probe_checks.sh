# Sourced by the probe's shell tests: a temporary folder $work removed on
# exit, check NAME EXPECTED ACTUAL counting $failures, and refused for a
# call of $probe that must fail (a test may define its own instead).
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {
    if [[ "$2" != "$3" ]]; then
        printf 'FAIL %s\n--- expected\n%s\n--- got\n%s\n' "$1" "$2" "$3"
        failures=$((failures + 1))
    fi
}

# refused NAME EXPECTED-RC EXPECTED-STDERR ARGS...: nothing on stdout
# (an empty EXPECTED-STDERR leaves standard error unchecked).
refused() {
    local name=$1 rc_expected=$2 err_expected=$3 out rc
    shift 3
    set +e
    out=$("$probe" "$@" 2>"$work/err"); rc=$?
    set -e
    check "$name-rc" "$rc_expected" "$rc"
    check "$name-out" '' "$out"
    [[ -n "$err_expected" ]] && check "$name-err" "$err_expected" "$(cat "$work/err")"
    return 0
}
