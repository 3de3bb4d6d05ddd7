#!/usr/bin/env bash
# The evaluation-network verb of norix_probe, as a user calls it.
set -euo pipefail
probe=${1:?usage: probe_evalnet_test.sh <norix_probe>}
source "$(dirname "$0")/probe_checks.sh"
refused() { # refused NAME EXPECTED-MESSAGE SCRIPT-TEXT
    local name=$1 message=$2 rc
    printf '%s\n' "$3" >"$work/bad.txt"
    set +e
    "$probe" evalnet "$work/bad.txt" >/dev/null 2>"$work/err"; rc=$?
    set -e
    check "$name-rc" 1 "$rc"
    check "$name-err" "$message" "$(cat "$work/err")"
}

cat >"$work/views.txt" <<'SCRIPT'
# a view over two nodes, a view over that view
node a value=1
node b
view v reads a.value b.value
view w reads v a.value
sync w
stats
snapshot
set b 2     # releases b.value, then v and w through it
sync w
sync w      # still valid: nothing runs again
invalidate v
stats
SCRIPT
check views 'acquire w 1 Evaluation
push w
acquire v 2 Evaluation
push v
acquire a.value 3 DataAccess
depend v a.value
acquire b.value 4 DataAccess
depend v b.value
pop v
depend w v
depend w a.value
pop w
stats acquiredTotal=4 liveTokens=4 liveEvaluationTokens=2 liveDataAccessTokens=2 evaluations=2 dependencies=4 freshDependencies=4 dependenciesPerEvaluation=2
w
  v
    a.value
    b.value
  a.value
release b.value Invalidated
release v DependencyReleased
release w DependencyReleased
acquire w 5 Evaluation
push w
acquire v 6 Evaluation
push v
depend v a.value
acquire b.value 7 DataAccess
depend v b.value
pop v
depend w v
depend w a.value
pop w
release v Invalidated
release w DependencyReleased
stats acquiredTotal=7 liveTokens=2 liveEvaluationTokens=0 liveDataAccessTokens=2 evaluations=4 dependencies=8 freshDependencies=6 dependenciesPerEvaluation=2' "$("$probe" evalnet "$work/views.txt")"

# Before any evaluation the ratio is empty and the snapshot has no node.
printf 'node n\nview v reads n.value\nstats\nsnapshot\n' >"$work/empty.txt"
check empty 'stats acquiredTotal=0 liveTokens=0 liveEvaluationTokens=0 liveDataAccessTokens=0 evaluations=0 dependencies=0 freshDependencies=0 dependenciesPerEvaluation=-' \
    "$("$probe" evalnet "$work/empty.txt")"

refused unknown-node "$work/bad.txt:2: unknown node \"m\"." 'node n
view v reads m.value'
refused unknown-view "$work/bad.txt:1: unknown view \"v\"." 'sync v'
refused unknown-property "$work/bad.txt:2: Unknown property \"size\"." 'node n
view v reads n.size'
refused bad-number "$work/bad.txt:2: malformed number \"x\"." 'node n
set n x'
refused bad-line "$work/bad.txt:1: expected node, view, sync, set, invalidate, stats or snapshot." 'frobnicate'
refused taken "$work/bad.txt:2: the name \"n\" is taken." 'node n
view n reads'
set +e
"$probe" evalnet "$work/missing.txt" >/dev/null 2>"$work/err"; rc=$?
"$probe" evalnet >/dev/null 2>&1; usage=$?
set -e
check missing-file-rc 1 "$rc"
check missing-file "Cannot open the script file \"$work/missing.txt\"." "$(cat "$work/err")"
check usage-rc 2 "$usage"
exit $((failures > 0))
