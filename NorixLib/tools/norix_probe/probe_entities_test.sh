#!/usr/bin/env bash
# The entity verbs of norix_probe, as a user calls them.
set -euo pipefail
probe=${1:?usage: probe_entities_test.sh <norix_probe>}
source "$(dirname "$0")/probe_checks.sh"

cat >"$work/diamond.graph" <<'GRAPH'
# A -> B, A -> C, both -> D; D's weak link back to A is no edge
node A value=1
node B
node C value=2.5
node D
ref A B
ref A C
ref B D
ref C D
weak D A
GRAPH
check diamond 'node A
node B
node D
node C
path A
path A/B
path A/B/D
path A/C
path A/C/D
cycle none
copies 4' "$("$probe" graph-walk "$work/diamond.graph")"

cat >"$work/self.graph" <<'GRAPH'
node S
ref S S
GRAPH
check self 'node S
path S
error Entity graph cycle encountered!
cycle Entity graph cycle encountered: S -> S
copies 1' "$("$probe" graph-walk "$work/self.graph")"

{
    echo "node root"
    for i in 0 1 2 3 4 5 6 7 8 9; do echo "node n$i"; done
    echo "ref root n0"
    for i in 0 1 2 3 4 5 6 7 8; do echo "ref n$i n$((i + 1))"; done
    echo "ref n9 n0"
} >"$work/ring.graph"
check ring-cycle 'cycle Entity graph cycle encountered: n0 -> n1 -> n2 -> ... -> n8 -> n9 -> n0' \
    "$("$probe" graph-walk "$work/ring.graph" | grep '^cycle')"
check ring-copies 'copies 11' "$("$probe" graph-walk "$work/ring.graph" | grep '^copies')"

printf 'node a\nnode b\nref a b\nweak b a\n' >"$work/weak.graph"
check weak-cycle 'cycle none' "$("$probe" graph-walk "$work/weak.graph" | grep '^cycle')"

g=$work/bad.graph
printf 'node a\nref a zz\n' >"$g"
refused unknown-node 1 "$g:2: unknown node \"zz\"." graph-walk "$g"
printf 'node a\nnode a\n' >"$g"
refused twice 1 "$g:2: the node \"a\" is defined twice." graph-walk "$g"
printf 'node a value=x\n' >"$g"
refused bad-value 1 "$g:1: expected \"value=NUMBER\", not \"value=x\"." graph-walk "$g"
printf 'node a\nlink a a\n' >"$g"
refused bad-line 1 "$g:2: expected \"node NAME [value=NUMBER]\", \"ref FROM TO\" or \"weak FROM TO\"." graph-walk "$g"
printf '# nothing\n' >"$g"
refused empty 1 "$g: the graph has no node." graph-walk "$g"
refused missing 1 "Cannot open the graph file \"$work/none.graph\"." graph-walk "$work/none.graph"
refused usage 2 'usage: norix_probe graph-walk GRAPH' graph-walk

if ((failures > 0)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "probe entity verbs: all checks passed"
