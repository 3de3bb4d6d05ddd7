#!/bin/bash
# The eval verb for the distance, colour-edge, curvature and ambient
# occlusion maps as a user types it: a mesh file as the distance map's
# objects (nodes=FILE) or as the hit mesh (mesh=FILE), and scripted traceRay
# hits (hits=FILE). Each case is the command line, the expected standard
# output and the expected exit status.
#   geometric_maps_probe_test.sh <tintwork_probe>
PROBE=${1:?usage: geometric_maps_probe_test.sh <tintwork_probe>}
. "$(dirname "$0")/probe_check.sh"

# The unit square in z = 0, two triangles sharing the diagonal from 0 to 2.
printf 'v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nt 0 1 2\nt 0 2 3\n' >"$WORK/square.txt"
printf 'd=0.5 t=0.5,0.5,0.5 node=9,1\n' >"$WORK/half.txt"
printf 'd=0.5 node=9,1\n' >"$WORK/opaque.txt"
printf 'd=1.5 n=0,0,1\n' >"$WORK/flat.txt"

# Distance: near colour within near, a blend, far colour beyond far.
check "1 1 1 1
0.5 0.5 0.5 1
0 0 0 1" 0 eval DistanceMap distanceNear=1 distanceFar=3 --ctx nodes="$WORK/square.txt" -- 0.5 0.5 0.5 0.5 0.5 2 0.5 0.5 4
check "0.5 1" 0 eval DistanceMap --ctx nodes="$WORK/square.txt" --mono -- 0.5 0.5 0.5
# The inside colour below the square's face (fast: by the face's side).
check "1 0 0 1
0.5 0.5 0.5 1" 0 eval DistanceMap useColorInside=1 normalInsideDetection=fast --ctx nodes="$WORK/square.txt" -- 0.5 0.5 -0.5 0.5 0.5 0.5
# The preview: near at the centre of the uvw square, half way at distance 0.5.
check "1 1 1 1
0.5 0.5 0.5 1" 0 eval DistanceMap --ctx preview=1 -- 0.5 0.5 0 0.5 1 0
# No objects: the map shows "Distance: no objects" (white on red; the mono
# of its red).
check "0.333333343 1" 0 eval DistanceMap --mono -- 0 0 0

# Colour edge: on the shared diagonal near, half way to far, beyond far.
check "0 0 0 1
0.5 0.5 0.5 1
1 1 1 1" 0 eval ColorEdgeMap farDistance=0.25 --ctx mesh="$WORK/square.txt" -- 0.5 0.5 0 0.5 0.125 0 0.5 -0.5 0
# Without a mesh: the far input.
check "1 1 1 1" 0 eval ColorEdgeMap -- 0.5 0.125 0

# Occlusion: no hits, a half transparent hit, an opaque one, and a hit on
# another object ignored.
check "1 1 1 1" 0 eval AoMap -- 0 0 0
check "0.5 0.5 0.5 1" 0 eval AoMap --ctx hits="$WORK/half.txt" -- 0 0 0
check "0 0 0 1" 0 eval AoMap --ctx hits="$WORK/opaque.txt" -- 0 0 0
check "1 1 1 1" 0 eval AoMap occlusionSource=OnlyTheSameObject --ctx hits="$WORK/opaque.txt" -- 0 0 0
check "0.5 1" 0 eval AoMap --ctx hits="$WORK/half.txt" --mono -- 0 0 0

# Curvature: no hits and a flat surface leave the base colour.
check "0 0 0 1" 0 eval CurvatureMap -- 0 0 0
check "0.25 0.25 0.25 1" 0 eval CurvatureMap base=0.25,0.25,0.25 --ctx hits="$WORK/flat.txt" -- 0 0 0

# Refusals: enumeration items, nodes for another map, a bad nodes file.
check "" 2 eval AoMap normalMode=Sideways -- 0 0 0
check "" 2 eval DistanceMap normalInsideDetection=exact -- 0 0 0
check "" 2 eval CheckerMap --ctx nodes="$WORK/square.txt" -- 0 0 0
check "" 2 eval DistanceMap --ctx nodes="$WORK/missing.txt" -- 0 0 0

exit $((failures > 0))
