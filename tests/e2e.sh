#!/bin/sh
# End-to-end cases of the converter: e2e.sh <tessaconv> <make_sample_mesh> <case>
TOOL=$1
MAKE=$2
CASE=$3
. "$(dirname "$0")/e2e_common.sh"

sample() { "$MAKE" "$@" >/dev/null || fail "make_sample_mesh $*"; }

case "$CASE" in
no_arguments)
  run 255
  in_order "Converter of .ply .obj .bin .geo .abc and .znscene files to .znmesh files" "Build from " \
    "Usage:" "  tessaconv <inputFile> [<outputFile>] [options]" "or" "  tessaconv <znmeshFile> -info [options]" \
    "Arguments:" "Options:" "Alembic specific:" "*.znscene specific:" "Generic:" "-padding <padding> - "
  # Every entry of every section, in its order.
  in_order "Arguments:" "  <inputFile> - " "  <outputFile> - " \
    "Options:" "  -verboseLevel " "  -append - " "  -smoothNormals - " "  -smoothAngle " "  -flipNormals - " \
    "  -flipVertexNormals - " "  -flipFaceNormals - " "  -flipYZ - " "  -flipYPosZ - " "  -flipXPosZ - " \
    "  -mapChannel <chanIndex> - " "  -disableColorSetPacking - " "  -materialIDs - " \
    "  -materialIDs_splitGroups - " "  -sortMaterialIDs - " "  -fps <fpsValue> - " "  -previewFaces <numFaces> - " \
    "  -previewType <type> - " "clustering" "edge_collapse" "combined" "face_sampling" \
    "  -facesPerVoxel <numFaces> - " "  -previewHairs <numHairs> - " "  -segmentsPerVoxel <numSegments> - " \
    "  -hairWidthMultiplier <multiplier> - " "  -previewParticles <numParticles> - " \
    "  -particlesPerVoxel <numParticles> - " "  -particleWidthMultiplier <multiplier> - " "  -mergeVoxels - " \
    "  -velocityAttrName <name> - " "  -pointSize" "  -velocityOffset <offset> - " "  -mergeFiles - " \
    "  -mergeShaders - " \
    "Alembic specific:" "  -alembicMode" "  -subdivideAllMeshes - " "  -subdivisionLevel" \
    "  -subdivideUVs <value> - " "  -preserveGeomBorders - " "  -preserveMapBordersMode <mode> - " \
    "*.znscene specific:" "  -znsceneList - " "  -znsceneWholeScene - " "  -znsceneSkipMissing - " \
    "  -znsceneNodeName <name> - " "  -znsceneApplyTm - " "  -znsceneVelocity - " "  -znsceneFrames start[-end] - " \
    "Generic:" "  -info - " "  -perObject - " "  -frame <frameIndex> - " "  -oneFramePerFile - " \
    "  -padding <padding> - "
  ;;
unrecognized_argument)
  sample a.znmesh
  run 255 a.znmesh b.znmesh c.znmesh
  has 'Unrecognized argument "c.znmesh"'
  [ ! -e b.znmesh ] || fail "an output was written"
  run 255 a.znmesh b.znmesh -MergeVoxels
  has 'Unrecognized argument "-MergeVoxels"'
  ;;
dash_output)
  # A second bare word is the output name, also when it looks like an option.
  printf 'v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n' >in.obj
  run 0 in.obj -foo
  [ -s ./-foo ] || fail "no output named -foo"
  [ ! -e in.znmesh ] || fail "the default output was written"
  ;;
option_value_errors)
  sample a.znmesh
  while IFS='|' read -r option value message; do
    if [ -n "$value" ]; then run 255 a.znmesh o.znmesh "$option" "$value"; else run 255 a.znmesh o.znmesh "$option"; fi
    grep -qxF -- "$message" out.txt || fail "$option $value: expected line: $message"
    [ ! -e o.znmesh ] || fail "$option: an output was written"
  done <<'TABLE'
-frame||Frame index expected after -frame.
-frame|-2|Frame index must be a non-negative number.
-padding|11|Frame padding must be a number between 1 and 10.
-fps|abc|Floating point number expected for fps value.
-smoothAngle|-1|Smooth andgle must be a positive number.
-mapChannel|x|Integer number expected for mapping channel index.
-previewFaces|-3|Number of preview faces must be a non-negative number.
-previewType|best|Invalid preview type (expected clustering/edge_collapse/combined)
-previewHairs||Number of preview hairs expected after -previewHairs.
-previewParticles|-1|Number of preview particles must be a non-negative number.
-facesPerVoxel|0|Faces per voxel must be a positive number.
-segmentsPerVoxel|q|Integer number expected for number of segments per voxel.
-particlesPerVoxel|0|Particles per voxel must be a positive number.
-hairWidthMultiplier|-1|Hair width multiplier must be a positive number.
-particleWidthMultiplier||Float number expected after -particleWidthMultiplier.
-pointSize|-1|Point size must be a non-negative number.
-velocityOffset|v|Float number expected for velocity offset.
-velocityAttrName||Name of the attribute expected after -velocityAttrName.
-znsceneNodeName||Node name expected after -znsceneNodeName.
-znsceneFrames|x|Expecting frameStart[-frameEnd]
-alembicMode||Number expected after -alembicMode.
-subdivisionLevel|-1|Subdivision level must be a non-negative number.
-subdivideUVs|no|Integer value 0 or 1 expected after -subdivideUVs.
-preserveMapBordersMode|most|Mode "none", "internal" or "all" expected after -preserveMapBordersMode.
-verboseLevel||Integer value expected after -verboseLevel.
TABLE
  ;;
no_files_match)
  run 246 'nothing*.znmesh'
  has 'No files match "nothing*.znmesh"'
  ;;
sorted_inputs_append)
  sample b.znmesh
  sample B.znmesh --rings 10 --segments 12
  sample a.znmesh --rings 20 --segments 20
  run 0 '*.znmesh' all.znmesh
  in_order 'Converting file "B.znmesh"' 'Output file is  "all.znmesh"' 'Mesh successfully subdivided to file "all.znmesh"' \
    'Appending file "a.znmesh"' 'Appending file "b.znmesh"'
  run 0 all.znmesh -info
  in_order '  Number of frames: 3' '  Frame 0' '    Total number of triangles: 240' '  Frame 1' \
    '    Total number of triangles: 800' '  Frame 2' '    Total number of triangles: 5,120'
  ;;
frame_out_of_range)
  sample a.znmesh
  run 251 a.znmesh -frame 1
  has 'The specified frame is out of range.'
  [ ! -e a.0001.znmesh ] || fail "an output was written"
  run 0 a.znmesh out.znmesh -frame 0.5 -padding 3
  [ -s out.000.znmesh ] || fail "no out.000.znmesh"
  ;;
one_frame_per_file)
  sample a.znmesh --rings 4 --segments 6
  sample b.znmesh --rings 5 --segments 6
  sample c.znmesh --rings 6 --segments 6
  run 0 '?.znmesh' anim.znmesh
  run 0 anim.znmesh split.znmesh -oneFramePerFile -padding 2
  for f in 00:48 01:60 02:72; do
    name=split.${f%%:*}.znmesh
    [ -s "$name" ] || fail "no $name"
    run 0 "$name" -info
    has '  Number of frames: 1'
    has "  Total number of triangles: ${f##*:}"
  done
  [ ! -e split.03.znmesh ] || fail "a fourth frame file"
  ;;
info_frame)
  sample a.znmesh --rings 4 --segments 6
  sample b.znmesh --rings 5 --segments 6
  sample c.znmesh --rings 6 --segments 6
  run 0 '?.znmesh' anim.znmesh
  run 0 anim.znmesh -info -frame 1
  in_order '  Number of frames: 3' '  Frame 1' '    Number of voxels: 2' '    Total number of triangles: 60'
  lacks '  Frame 0'
  lacks '  Frame 2'
  run 253 anim.znmesh -info -frame 5
  has 'Invalid frame index (5)'
  ;;
merge_errors)
  sample a.znmesh
  run 254 a.znmesh out.znmesh -mergeFiles
  has 'Only one input file specified. Specify at least two files to merge.'
  sample b.znmesh
  run 254 '*.znmesh' -mergeFiles
  has 'No output file specified.'
  [ ! -e out.znmesh ] || fail "an output was written"
  ;;
verbose_level_zero)
  sample a.znmesh
  run 0 a.znmesh out.znmesh -verboseLevel 0
  [ -s out.znmesh ] || fail "no output"
  lacks 'Converting file'
  lacks 'Mesh successfully'
  [ "$(wc -l <out.txt)" -le 3 ] || fail "more than the banner was printed"
  ;;
info_report)
  sample a.znmesh
  run 0 a.znmesh out.znmesh
  run 0 out.znmesh -info -perObject
  in_order 'Information for "out.znmesh"' '  Number of frames: 1' '  Number of voxels: 2' 'Reading voxels... done' \
    '  Exporter: make_sample_mesh' '  Generated sphere' '  Total number of objects: 1' '  Objects:' \
    '    Name: sphere' '      ID: 1' '      Voxel index: 0' '      Number of vertices: 2665' \
    '  Total number of triangles: 5,120' '  Preview triangles: 192' '  Channels:' '    Vertices' '    Faces' \
    '    Vertex normals' '    Normals faces' '    Face info' '    Maya info channel (data is valid)' \
    '    Object info channel' '    Number of texture channels: 1' "    Texture channels list: 1 - 'map1'" \
    '  File bounding box:     [-1.000, -1.000, -1.000] - [1.000, 1.000, 1.000]' \
    '  Voxels bounding box:   [-1.000, -1.000, -1.000] - [1.000, 1.000, 1.000]' \
    '  Vertices bounding box: [-1.000, -1.000, -1.000] - [1.000, 1.000, 1.000]' \
    "    UV sets: 1 ('map1')" '    Color sets: 0' "    Shader sets: 1 ('default')"
  ;;
recut_large)
  sample big.znmesh --rings 125 --segments 100
  run 0 big.znmesh cut.znmesh -facesPerVoxel 10000
  run 0 cut.znmesh -info -perObject
  has '  Total number of triangles: 25,000'
  has '  Number of voxels: 5'
  has '      Voxel indices: 0-3'
  ;;
refuse_overwrite)
  sample a.znmesh
  cp a.znmesh copy.znmesh
  run 250 a.znmesh
  has 'is the input file'
  cmp -s a.znmesh copy.znmesh || fail "the input was changed"
  run 250 '*.znmesh' copy.znmesh
  has 'is one of the input files'
  cmp -s a.znmesh copy.znmesh || fail "an input was changed"
  ;;
write_failure)
  [ -e /dev/full ] || exit 0
  sample a.znmesh
  "$TOOL" a.znmesh /dev/full >out.txt 2>&1 && fail "writing to /dev/full succeeded"
  lacks 'Mesh successfully subdivided'
  has 'error:'
  ;;
damaged_voxel)
  # A damaged voxel is never passed over: conversion fails naming frame and
  # voxel; -info keeps its report, warns with the chain and fails.
  sample a.znmesh
  dd if=/dev/zero of=a.znmesh bs=1 seek=300 count=4 conv=notrunc 2>/dev/null
  run 253 a.znmesh b.znmesh
  in_order "Cannot write frame 0" "Cannot load voxel 0" 'Error loading voxel 0 for mesh file "a.znmesh"'
  [ "$(grep -cF 'Error loading voxel 0 for mesh file' out.txt)" -eq 1 ] || fail "the voxel's chain is not printed once"
  [ ! -e b.znmesh ] || fail "an output was written"
  run 253 a.znmesh -info
  has 'warning: Frame 0, [voxelLoadError] -3: Cannot load voxel 0'
  [ "$(grep -cF 'Error loading voxel 0 for mesh file' out.txt)" -eq 1 ] || fail "-info prints the voxel's chain more than once"
  has 'Shader sets: 1'
  has '1 damaged voxel(s) in "a.znmesh"'
  ;;
interrupted_conversion)
  # An interrupted conversion removes its temporary file; the old output stays.
  sample big.znmesh --rings 600 --segments 600
  echo old >cut.znmesh
  # (a background job of a script ignores SIGINT, so only these two here)
  for signal in TERM HUP; do
    "$TOOL" big.znmesh cut.znmesh -facesPerVoxel 10000 >out.txt 2>&1 &
    pid=$!
    tries=0
    while ! ls cut.znmesh.*.tmp >/dev/null 2>&1 && [ $tries -lt 200 ]; do
      sleep 0.05
      tries=$((tries + 1))
    done
    kill -$signal $pid
    wait $pid
    ! ls cut.znmesh.*.tmp >/dev/null 2>&1 || fail "a temporary file was left after SIG$signal"
    [ "$(cat cut.znmesh)" = old ] || fail "the old output was replaced after SIG$signal"
  done
  ;;
not_regular_inputs)
  # FIFOs and devices are refused at once, never read.
  mkfifo pipe.obj || exit 0
  ln -s /dev/zero zero.znmesh
  for f in pipe.obj zero.znmesh /dev/null; do
    run 251 $f out.znmesh
    has "Input \"$f\" is not a regular file"
  done
  # An .obj whose .mtl is a FIFO is converted without its material order.
  printf 'v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n' >tri.obj
  mkfifo tri.mtl
  run 0 tri.obj tri.znmesh
  has 'Input "tri.mtl" is not a regular file'
  mkdir m && mv pipe.obj m/ && "$MAKE" m/a.znmesh >/dev/null
  run 251 "m/*" merged.znmesh -mergeFiles
  has 'Input "m/pipe.obj" is not a regular file'
  ;;
unknown_extension)
  # An input without a reader is passed over without a message; a run in
  # which no input has one fails, naming the input pattern.
  echo text >notes.txt
  echo text >scene.emp
  echo text >noextension
  for f in notes.txt scene.emp noextension; do
    run 251 $f out.znmesh
    has "File format not supported: \"$f\""
    run 251 $f -info
    has "File format not supported: \"$f\""
  done
  [ ! -e out.znmesh ] || fail "an output was written"
  mkdir mixed && mv notes.txt scene.emp mixed/ && sample mixed/z.znmesh # sorts after them
  run 0 "mixed/*" out.znmesh
  [ -s out.znmesh ] || fail "the readable input was not converted"
  if grep -q 'notes.txt\|scene.emp\|not supported' out.txt; then fail "a passed-over input was named"; fi
  run 0 "mixed/*" -info
  if grep -q 'notes.txt\|scene.emp\|not supported' out.txt; then fail "-info named a passed-over input"; fi
  # Only a converted input switches appending on: run again, the first
  # converted input replaces the output (passed-over inputs sort before it).
  run 0 "mixed/*" out.znmesh
  lacks 'Appending file'
  run 0 out.znmesh -info
  has '  Number of frames: 1'
  ;;
*)
  echo "unknown case $CASE"
  exit 2
  ;;
esac
exit 0
