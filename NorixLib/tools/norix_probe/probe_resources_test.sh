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
/x.png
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

exit $((failures > 0))
