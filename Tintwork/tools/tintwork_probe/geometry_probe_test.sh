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

# Wireframe: the edge from vertex 0 to 1 is hidden ("e 3"), drawn only with
# allEdges; vertices over edges; screen widths in pixels of 0.5.
printf 'v 0 0 0\nv 1 0 0\nv 0 1 0\nt 0 1 2 e 3\n' >"$WORK/hidden-01.txt"
check "0 0 0 1
1 0 0 1
0 0 0 1" 0 eval WireframeMap widthSpace=world edgeWidthWorld=0.1 --ctx mesh="$WORK/hidden-01.txt" -- 0.5 0.05 0 0.05 0.5 0 0.3 0.3 0
check "1 0 0 1" 0 eval WireframeMap widthSpace=world edgeWidthWorld=0.1 allEdges=1 --ctx mesh="$WORK/hidden-01.txt" -- 0.5 0.05 0
check "0 1 0 1" 0 eval WireframeMap showVertices=1 --ctx mesh="$WORK/hidden-01.txt" --ctx pixelToWorld=0.5 -- 0.05 0.05 0
check "0 0 0 1" 0 eval WireframeMap -- 0 0 0
check "" 2 eval WireframeMap widthSpace=sideways -- 0 0 0

# Round edges by geometry on a cube with a normal per face: flat in the
# middle of the top face, bending towards the +x face near their edge.
printf 'v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n' >"$WORK/cube.txt"
printf 't 0 3 2\nt 0 2 1\nt 4 5 6\nt 4 6 7\nt 0 1 5\nt 0 5 4\nt 3 7 6\nt 3 6 2\nt 0 4 7\nt 0 7 3\nt 1 2 6\nt 1 6 5\n' >>"$WORK/cube.txt"
check "0 0 0
0.52855128 0 -0.151098609
0.702074826 0 -0.287896812" 0 eval RoundEdgesMap algorithm=geometry radius=0.1 --bump --ctx mesh="$WORK/cube.txt" -- 0.5 0.5 1 0.97 0.5 1 0.999 0.5 1
# Raytraced against a scripted wall of another object: counted, or ignored.
printf 'd=0.005 n=-1,0,0 node=5,1\n' >"$WORK/wall.txt"
check "-0.385579407 0 -0.0773254037" 0 eval RoundEdgesMap --bump --ctx hits="$WORK/wall.txt" -- 0 0 0
check "0 0 0" 0 eval RoundEdgesMap excludeMode=otherObjects --bump --ctx hits="$WORK/wall.txt" -- 0 0 0
check "0.393256545 1" 0 eval RoundEdgesMap --mono --ctx hits="$WORK/wall.txt" -- 0 0 0
check "0 0 0" 0 eval RoundEdgesMap --bump -- 0 0 0
check "" 2 eval RoundEdgesMap algorithm=polished -- 0 0 0

# Files and transforms that cannot be used.
check "" 2 eval FalloffMap --ctx mesh="$WORK/missing.txt" -- 0 0 0
check "" 2 eval FalloffMap --ctx mesh="$WORK/bad-index.txt" -- 0 0 0
check "" 2 eval FalloffMap --ctx hits="$WORK/bad-hits.txt" -- 0 0 0
check "" 2 eval FalloffMap --ctx objectTm=0,0,0,0,0,0,0,0,0 -- 0 0 0
check "" 2 eval FalloffMap --ctx objectTm=1,0,0,0,1,0,0,0 -- 0 0 0

exit $((failures > 0))
