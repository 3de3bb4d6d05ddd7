#!/usr/bin/env bash
# The model container verbs of norix_probe, as a user calls them.
set -euo pipefail
probe=${1:?usage: probe_model_test.sh <norix_probe>}
source "$(dirname "$0")/probe_checks.sh"

cat >"$work/diamond.graph" <<'GRAPH'
# A -> B, A -> C, both -> D; D's weak link back to A
node A value=1
node B
node C value=2.5
node D value=-0.125
ref A B
ref A C
ref B D
ref C D
weak D A
GRAPH
diamond='entity A value=1 children=B,C link=-
entity B value=0 children=D link=-
entity D value=-0.125 children=- link=A
entity C value=2.5 children=D link=-
entities 4'

"$probe" model-write binary "$work/plain.bin" "$work/diamond.graph"
check binary "model application/x-norix-probe 1
$diamond" "$("$probe" model-read binary "$work/plain.bin")"

"$probe" model-write binary "$work/deflate.bin" "$work/diamond.graph" --compression 1 --version 7 --no-controllers
check deflate "model application/x-norix-probe 7
$diamond" "$("$probe" model-read binary "$work/deflate.bin" --version 7 --no-controllers)"

# An animated value is saved through its controller and read back as keys
# (the graph walks of saving visit animated properties without a time).
cat >"$work/keys.graph" <<'GRAPH'
node R value=1
node K value=2
ref R K
key K 0 1
key K 10 5
GRAPH
"$probe" model-write binary "$work/keys.bin" "$work/keys.graph"
check keys "model application/x-norix-probe 1
entity R value=1 children=K link=-
entity K keys=0:1,10:5 children=- link=-
entities 2" "$("$probe" model-read binary "$work/keys.bin")"
"$probe" model-write xml "$work/keys/model.xml" "$work/keys.graph"
check xml-keys "model application/x-norix-probe 1
entity R value=1 children=K link=-
entity K keys=0:1,10:5 children=- link=-
entities 2" "$("$probe" model-read xml "$work/keys/model.xml")"

"$probe" model-write xml "$work/xml/model.xml" "$work/diamond.graph" --content-type Application/X-Mixed
check xml "model Application/X-Mixed 1
$diamond" "$("$probe" model-read xml "$work/xml/model.xml" --content-type application/x-mixed)"
check xml-files '.entity-data.xml
.type-definitions.xml
root.xml' "$(LC_ALL=C ls -A "$work/xml/streams")"

# A null link and a node without children read back as "-"; the weakly
# referenced-only node is gone once the reader has finished.
printf 'node R\nnode W\nweak R W\n' >"$work/weak.graph"
"$probe" model-write binary "$work/weak.bin" "$work/weak.graph"
check weak-only 'model application/x-norix-probe 1
entity R value=0 children=- link=-
entities 1' "$("$probe" model-read binary "$work/weak.bin")"

refused version 1 'Unexpected model version "1".' model-read binary "$work/plain.bin" --version 2
refused content-type 1 'Unexpected model content type "application/x-norix-probe". Expected: "text/plain".' \
    model-read binary "$work/plain.bin" --content-type text/plain
refused controllers 1 'The required container feature "PropertyControllers" is not supported.' \
    model-read binary "$work/plain.bin" --no-controllers
refused not-a-model 1 '' model-read binary "$work/diamond.graph"
refused missing-manifest 1 '' model-read xml "$work/none.xml"
refused form 2 '' model-read zip "$work/plain.bin"
refused option 2 '' model-write binary "$work/x.bin" "$work/diamond.graph" --compression 2
refused unknown 2 '' model-read binary "$work/plain.bin" --compression 1

# A refused save leaves the model stored before as it was.
printf 'node A\nref A B\n' >"$work/bad.graph"
refused bad-graph 1 '' model-write binary "$work/plain.bin" "$work/bad.graph"
check kept "model application/x-norix-probe 1
$diamond" "$("$probe" model-read binary "$work/plain.bin")"
check no-leftovers '' "$(ls -A "$work" | grep saving || true)"

# Edits under the testing undo manager, run once the graph is built.
cat >"$work/edits.graph" <<'GRAPH'
node A value=1
node B value=2
ref A B
set A 5
set B 7
set A 9
undo
undo
redo
GRAPH
"$probe" model-write binary "$work/edits.bin" "$work/edits.graph"
check undo-redo 'model application/x-norix-probe 1
entity A value=5 children=B link=-
entity B value=7 children=- link=-
entities 2' "$("$probe" model-read binary "$work/edits.bin")"
printf 'node A\nundo\n' >"$work/nothing.graph"
refused nothing-to-undo 1 "$work/nothing.graph:2: nothing to undo." model-write xml "$work/n.xml" "$work/nothing.graph"

exit $((failures > 0))
