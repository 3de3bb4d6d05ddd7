#!/usr/bin/env bash
# The resource verbs of norix_probe (path-resolve, assets, cli,
# memory-source), as a user calls them.
set -euo pipefail
probe=${1:?usage: probe_resources_test.sh <norix_probe>}
source "$(dirname "$0")/probe_checks.sh"

check relative "tex/a.png
tex/b.png
../other/c.png
C:/d.png" "$("$probe" path-resolve relative /scene /scene/tex/a.png tex/b.png /other/c.png C:/d.png)"
check absolute "/scene/tex/a.png
/scene/sub/../../x.png
/abs" "$("$probe" path-resolve absolute /scene/ tex/a.png sub/../../x.png /abs)"
refused resolve-mode 2 '' path-resolve sideways /scene a

mkdir -p "$work/src/a" "$work/src/b" "$work/out/in"
echo one >"$work/src/a/tex.png"
echo two >"$work/src/b/tex.png"
echo six >"$work/src/c.png"
echo in >"$work/out/in/x.png"
check assets "tex.png
tex_001.png
tex.png
in/x.png
$work/src/c.png
$work/src/c.png
rel/y.png" "$("$probe" assets "$work/out" "$work/src/a/tex.png=tex.png" "$work/src/b/tex.png=tex.png" \
    "$work/src/a/tex.png=other.png" "$work/out/in/x.png=z.png" "$work/src/c.png=../escape.png" \
    "$work/src/c.png=" rel/y.png=y.png)"
check copied-a one "$(cat "$work/out/tex.png")"
check copied-b two "$(cat "$work/out/tex_001.png")"
check no-escape "" "$(ls "$work" | grep escape || true)"
refused assets-pair 2 '' assets "$work/out" no-equals-sign


# cli: the example options type
check cli-values "output=out/a.png
verbose=2
size=3
mode=hi
name=job
inputs=[a.png,b/c.png]
level=1
force=true
showHelp=false
showVersion=false
positionalArguments=[x,y]" "$("$probe" cli -n job --in=a.png -i 'b\c.png' --verbose --verbose -l -f --fast -o out/a.png x y)"
# The parser's errors go to standard error; standard output gets only the
# console colour escapes around them (red, then the default), as
# setConsoleColor writes them also when the output is no terminal.
colouredRefusal() {
    local name=$1 err_expected=$2 out rc
    shift 2
    set +e
    out=$("$probe" "$@" 2>"$work/err"); rc=$?
    set -e
    check "$name-rc" 1 "$rc"
    check "$name-out" $'\e[0;31m\e[0;0m' "$out"
    check "$name-err" "$err_expected" "$(cat "$work/err")"
}
colouredRefusal cli-size 'Error: Cannot parse argument -s, --size, error: malformed value: "abc"' cli -n j -i a --size=abc
colouredRefusal cli-missing 'Error: Missing required arguments: -i, --in; -n, --name' cli
colouredRefusal cli-unknown 'Error: Unknown argument --nope' cli --nope
colouredRefusal cli-level 'Error: Cannot increment argument -l, --level more than 2 times.' cli -lll
help=$("$probe" cli --help)
check cli-help-usage "    norix_probe [options...]" "$(grep -F '[options...]' <<<"$help")"
check cli-help-row "    -o, --output=<path>    Where the result goes." "$(grep -F -- '--output=' <<<"$help")"
check cli-version-rc 0 "$("$probe" cli --version >/dev/null; echo $?)"

# memory-source: the text form of a memory source's bytes
check encode-abc YWJj "$("$probe" memory-source encode 616263)"
check encode-one YQ== "$("$probe" memory-source encode 61)"
check encode-none '""' "$("$probe" memory-source encode '')"
check decode-abc 616263 "$("$probe" memory-source decode YWJj)"
check decode-null '(null)' "$("$probe" memory-source decode '(null)')"
check decode-empty "" "$("$probe" memory-source decode '')"
check decode-one "" "$("$probe" memory-source decode 'x===')"
refused decode-padding 1 'Base64-encoded data is corrupted.' memory-source decode '===='
refused decode-length 1 'Base64-encoded data is corrupted.' memory-source decode 'abc'
refused decode-alphabet 1 'Base64-encoded data is corrupted.' memory-source decode 'ab*c'
refused encode-hex 2 '' memory-source encode 6g

exit $((failures > 0))
