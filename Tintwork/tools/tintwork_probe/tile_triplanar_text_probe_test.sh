#!/bin/bash
# eval of the tile, triplanar and text maps as a user types it. Each case is
# the command line, the expected standard output and the expected exit status.
#   tile_triplanar_text_probe_test.sh <tintwork_probe>
PROBE=${1:?usage: tile_triplanar_text_probe_test.sh <tintwork_probe>}
. "$(dirname "$0")/probe_check.sh"

# Text: the probe's context has no screen position, so the background shows.
check "0 0 0 1" 0 eval TextMap -- 0 0 0
check "1 0 0 1
1 0 0 1" 0 eval TextMap backgroundColor=1,0,0 text=Hello -- 0 0 0 5 5 0
check "0.333333343 1" 0 eval TextMap backgroundColor=0,1,0 --mono -- 0 0 0
check "0 0 0" 0 eval TextMap --bump -- 0 0 0
check "" 2 eval TextMap fontSize=big -- 0 0 0

# Tile: the default stretcher bond in uv, brick and mortar colours.
check "0.262745112 0.141176477 0.0901960805 1
0.800000012 0.78039217 0.752941191 1" 0 eval TileMap -- 0.125 0.25 0 0.999 0.25 0
# Stack bond of unit tiles in world space: tile, the gap of the cell, a blurred border.
STACK="patternType=StackBond tileSize=1,1 uvMapper=@UvMapper uvMapper.mode=world"
check "0.262745112 0.141176477 0.0901960805 1
0.800000012 0.78039217 0.752941191 1" 0 eval TileMap $STACK -- 0.5 0.5 0 1.08 0.5 0
check "0.716470599 1" 0 eval TileMap $STACK gapBlur=2 --mono -- 0.25 0.3 0
# The tile colour's input sees tile coordinates: a checker in every tile.
check "1 1 1 1
0 0 0 1
1 1 1 1" 0 eval TileMap $STACK tileColor=@CheckerMap -- 0.3 0.3 0 0.8 0.3 0 1.4 0.3 0
# An empty custom pattern shows only the gap; refusals when the evaluator is built.
check "0.800000012 0.78039217 0.752941191 1" 0 eval TileMap patternType=CustomPattern customPattern= -- 0.5 0.5 0
# A size of 0 (the declared minimum) is all gap. A value beyond a declared
# bound is passed on with a warning, and the data holds it at the bound as
# it would from a host: a negative size is all gap too. NaN sizes and
# negative pattern entries are refused when the evaluator is built.
check "0.800000012 0.78039217 0.752941191 1" 0 eval TileMap tileSize=0,2 -- 0.5 0.5 0
check "0.800000012 0.78039217 0.752941191 1" 0 eval TileMap tileSize=-1,2 -- 0.5 0.5 0
check "0.800000012 0.78039217 0.752941191 1" 0 eval TileMap tileSize=2,-0.001 -- 0.5 0.5 0
"$PROBE" eval TileMap tileSize=-1,2 -- 0.5 0.5 0 2>"$WORK/err.txt" >/dev/null
[ "$(cat "$WORK/err.txt")" = "tintwork_probe: warning: tileSize=-1,2 is below the minimum 0 0; passed on as given" ] ||
  { echo "FAIL: tileSize=-1,2 warning '$(cat "$WORK/err.txt")'"; failures=$((failures + 1)); }
"$PROBE" eval TileMap tileRotation=1.5 -- 0.5 0.5 0 2>"$WORK/err.txt" >/dev/null
[ "$(cat "$WORK/err.txt")" = "tintwork_probe: warning: tileRotation=1.5 is above the maximum 1; passed on as given" ] ||
  { echo "FAIL: tileRotation=1.5 warning '$(cat "$WORK/err.txt")'"; failures=$((failures + 1)); }
check "0.800000012 0.78039217 0.752941191 1" 0 eval TileMap patternType=CustomPattern "customPattern=0 1 0" -- 0.5 0.5 0
check "" 1 eval TileMap tileSize=nan,2 -- 0 0 0
check "" 1 eval TileMap patternType=CustomPattern "customPattern=0 1 -1" -- 0 0 0
check "" 2 eval TileMap patternType=Herringbone -- 0 0 0

# Triplanar: the plane facing the normal reads the projected point (a checker
# in world space), its u mirrored on the far side; blended planes; no surface.
check "1 1 1 1
0 0 0 1" 0 eval TriplanarMap inputMaps.x=@CheckerMap space=world --ctx normal=0,0,1 -- 0.25 0.25 0 -0.25 0.25 0
check "0 0 0 1" 0 eval TriplanarMap inputMaps.x=@CheckerMap space=world --ctx normal=0,0,-1 -- 0.25 0.25 0
check "0.428571403 0.571428537 0 1" 0 eval TriplanarMap useOnlyMap0=0 inputMaps.x=1,0,0 inputMaps.y=0,1,0 inputMaps.z=0,0,1 blending=1,1,1 space=world --ctx normal=0.6,0.8,0 -- 0 0 0
check "1 0 0 1" 0 eval TriplanarMap --ctx type=93 -- 0 0 0
check "0 1" 0 eval TriplanarMap --ctx type=93 --mono -- 0 0 0
check "" 2 eval TriplanarMap space=sideways -- 0 0 0

exit $((failures > 0))
