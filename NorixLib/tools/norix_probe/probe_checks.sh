# Sourced by the probe's shell tests: a temporary folder $work removed on
# exit, and check NAME EXPECTED ACTUAL counting $failures.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {
    if [[ "$2" != "$3" ]]; then
        printf 'FAIL %s\n--- expected\n%s\n--- got\n%s\n' "$1" "$2" "$3"
        failures=$((failures + 1))
    fi
}
