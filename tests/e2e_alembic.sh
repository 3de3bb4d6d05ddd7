#!/bin/sh
# End-to-end cases of Alembic input: e2e_alembic.sh <tessaconv> <fixtures> <case>
TOOL=$1
FIX=$2/alembic
CASE=$3
. "$(dirname "$0")/e2e_common.sh"

# convert <fixture> [options]: converts into out.znmesh, then -info into out.txt.
convert() {
  name=$1
  shift
  run 0 "$FIX/$name.abc" out.znmesh "$@"
  has "Mesh successfully subdivided to file"
  run 0 out.znmesh -info
}
# count <n> <text>: the line occurs n times.
count() {
  n=$(grep -cF -- "$2" out.txt)
  [ "$n" -eq "$1" ] || fail "$n times, expected $1: $2"
}

case "$CASE" in
animated_cube)
  convert animatedCube
  has "Number of frames: 10"
  count 10 "Total number of triangles: 12"
  count 10 "Preview triangles: 12"
  count 10 "Vertex velocity"
  count 10 "Vertex normals"
  has "Vertices bounding box: [-0.500, -0.500, -0.500] - [0.500, 2.000, 0.500]"
  run 0 "$FIX/animatedCube.abc" fast.znmesh -fps 48
  run 0 fast.znmesh -info
  has "Number of frames: 19"
  ;;
rotating_cube)
  convert rotatingCube
  has "Number of frames: 24"
  count 24 "Total number of triangles: 12"
  ;;
cube_transforms)
  convert cube
  has "Number of frames: 1"
  has "Total number of triangles: 12"
  # Object space in the vertices, the two parent transforms in the voxel box.
  has "Vertices bounding box: [-1.000, -1.000, -1.000] - [1.000, 1.000, 1.000]"
  has "Voxels bounding box:   [-2.000, -2.000, -2.000] - [2.000, 2.000, 2.000]"
  has "Shader sets: 1 ('pCubeShape1')"
  ;;
bool_plane)
  convert bool
  has "Total number of triangles: 200"
  has "Vertex normals"
  ;;
colored_subdivision)
  convert coloredMesh
  has "Total number of triangles: 8"
  has "Texture channels list: 0 - 'uv', 1 - 'colorSet1'"
  has "UV sets: 1 ('uv')"
  ;;
creases_subdivision)
  convert creases
  has "Total number of triangles: 48"
  has "Preview triangles: 12"
  run 0 "$FIX/creases.abc" two.znmesh -subdivisionLevel 2
  run 0 two.znmesh -info
  has "Total number of triangles: 192"
  run 0 "$FIX/creases.abc" none.znmesh -subdivisionLevel 0
  run 0 none.znmesh -info
  has "Total number of triangles: 12"
  ;;
no_top_level_bounds)
  convert noTopLevelStoredBounds
  has "Total number of triangles: 80"
  has "Shader sets: 1 ('group1')"
  ;;
face_set_materials)
  convert sphereWithShadingGroups
  has "Total number of triangles: 760"
  has "Shader sets: 2 ('pSphereShape1blinn2SG', 'pSphereShape1blinn1SG')"
  ;;
animated_points)
  convert points
  has "Number of frames: 8"
  has "Total number of particles: 2"
  has "Total number of particles: 9"
  has "Texture channels list: 0 - 'velocity'"
  ;;
varying_points)
  convert varyingPoints
  has "Total number of particles: 10"
  has "Preview particles: 10"
  has "Color sets: 1 ('r_test; ')"
  ;;
hair_and_particles)
  convert widthTest
  has "Total number of hairs: 2"
  has "Preview hairs: 2"
  has "Total number of particles: 4"
  has "Shader sets: 3 ('curve', 'curve', 'fromTheCurve')"
  ;;
smooth_normals)
  convert noTopLevelStoredBounds -smoothNormals
  has "Vertex normals"
  ;;
errors)
  run 246 missing.abc out.znmesh
  has 'No files match "missing.abc"'
  echo "not an archive" >text.abc
  run 254 text.abc out.znmesh
  has '[AlembicMeshFile::init()] -2: File "text.abc" is empty!'
  printf '\211HDF\r\n\032\n\000\000\000\000\000\000\000\000' >layout.abc
  run 254 layout.abc out.znmesh
  has 'File "layout.abc" is empty!'
  has '"layout.abc": HDF5-based Alembic archives are not supported; re-export as Ogawa'
  head -c 1500 "$FIX/cube.abc" >damaged.abc
  run 254 damaged.abc out.znmesh
  has 'File "damaged.abc" is empty!'
  [ ! -e out.znmesh ] || fail "an output was written"
  ;;
damaged_mesh)
  # cube.abc with one face count raised from 4 to 5, or one face index moved
  # past the points: the mesh's voxel is damaged, so the conversion writes
  # nothing (never a cube with fewer triangles) and -info warns and fails.
  spot() { LC_ALL=C grep -obUaP "$1" "$FIX/cube.abc" | head -n 1 | cut -d: -f1; }
  counts=$(spot '(\x04\x00\x00\x00){6}')
  indices=$(spot '\x02\x00\x00\x00\x03\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x04\x00\x00\x00')
  [ -n "$counts" ] && [ -n "$indices" ] || fail "face counts or indices not found in cube.abc"
  for damage in "counts $counts 5 face counts add up to 25 but there are 24 face indices" \
                "indices $indices 9 face indices refer to points that do not exist"; do
    set -- $damage
    name=$1 at=$2 value=$3
    shift 3
    cp "$FIX/cube.abc" "$name.abc"
    chmod u+w "$name.abc"
    printf "\\$(printf %o "$value")" | dd of="$name.abc" bs=1 seek="$at" conv=notrunc 2>/dev/null
    run 253 "$name.abc" out.znmesh
    has 'Cannot load voxel 0'
    has "Error reading Alembic object \"/group1/pCube1/pCubeShape1\" at time 0: $*"
    [ ! -e out.znmesh ] || fail "an output was written for damaged $name"
    run 253 "$name.abc" -info
    has "warning: Frame 0, [voxelLoadError] -3: Cannot load voxel 0"
    has "$*"
    has "1 damaged voxel(s) in \"$name.abc\""
  done
  ;;
esac
