#!/bin/bash
# The eval verb over geometry as a user types it: the object transform, a
# mesh file whose nearest triangle places each point, scripted traceRay
# hits, and the maps that read them. Each case is the command line, the
# expected standard output and the expected exit status.
#   geometry_probe_test.sh <tintwork_probe>
PROBE=${1:?usage: geometry_probe_test.sh <tintwork_probe>}
. "$(dirname "$0")/probe_check.sh"

# One triangle in the xz plane, facing +y.
printf 'v 0 0 0\nv 1 0 0\nv 0 0 1\nt 0 2 1\n' >"$WORK/facing-y.txt"
printf 'v 0 0 0\nt 0 0 1\n' >"$WORK/bad-index.txt"
printf 'd=1\nd=x\n' >"$WORK/bad-hits.txt"
printf 'd=0.5 n=0,1,0\n' >"$WORK/one-hit.txt"

# The mesh's face normal replaces the context's normal (0, 0, 1).
check "1 1 1 1" 0 eval FalloffMap --ctx ray=0,1,0 -- 0.2 0.5 0.2
check "0 0 0 1" 0 eval FalloffMap --ctx mesh="$WORK/facing-y.txt" --ctx ray=0,1,0 -- 0.2 0.5 0.2
check "1 1 1 1" 0 eval FalloffMap --ctx mesh="$WORK/facing-y.txt" --ctx normal=0,0,1 --ctx ray=0,1,0 -- 0.2 0.5 0.2
# The local falloff axis turned by the object-to-world transform (x to z).
check "1 1 1 1" 0 eval FalloffMap mode=local axis=1,0,0 --ctx normal=0,0,1 -- 0 0 0
check "0 0 0 1" 0 eval FalloffMap mode=local axis=1,0,0 --ctx normal=0,0,1 --ctx objectTm=0,0,-1,0,1,0,1,0,0 -- 0 0 0
check "0 0 0 1" 0 eval FalloffMap mode=local axis=1,0,0 --ctx normal=0,0,1 --ctx objectTm=0,0,-1,5,0,1,0,0,1,0,0,0 -- 0 0 0
check "1 1 1 1" 0 eval FalloffMap --ctx hits="$WORK/one-hit.txt" --ctx rayType=1 --ctx rayLevel=2 -- 0 0 0

# Files and transforms that cannot be used.
check "" 2 eval FalloffMap --ctx mesh="$WORK/missing.txt" -- 0 0 0
check "" 2 eval FalloffMap --ctx mesh="$WORK/bad-index.txt" -- 0 0 0
check "" 2 eval FalloffMap --ctx hits="$WORK/bad-hits.txt" -- 0 0 0
check "" 2 eval FalloffMap --ctx objectTm=0,0,0,0,0,0,0,0,0 -- 0 0 0
check "" 2 eval FalloffMap --ctx objectTm=1,0,0,0,1,0,0,0 -- 0 0 0

exit $((failures > 0))
