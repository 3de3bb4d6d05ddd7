#!/bin/sh
# End-to-end cases of the geometry readers:
# readers_e2e.sh <tessaconv> <make_reader_fixtures> <fixtures folder> <case>
TOOL=$1
MAKE=$2
FIXTURES=$3
CASE=$4
. "$(dirname "$0")/e2e_common.sh"
"$MAKE" || exit 1

# info <file> <texts...>: -info of a converted file shows every text.
info() {
  file=$1
  shift
  run 0 "$file" -info
  for t in "$@"; do has "$t"; done
}
# once <text>: the text is on exactly one line of the output.
once() {
  [ "$(grep -cF -- "$1" out.txt)" -eq 1 ] || fail "not once: $1"
}
# fixture <name>: copies a mesh of tests/fixtures/meshes/ into the scratch folder.
fixture() {
  cp "$FIXTURES/meshes/$1" . || fail "no fixture $FIXTURES/meshes/$1"
}

case $CASE in
blender_ply)
  fixture suzanne_cube_binary.ply
  fixture suzanne_cube_ascii.ply
  for f in suzanne_cube_binary suzanne_cube_ascii; do
    run 0 $f.ply $f.znmesh
    info $f.znmesh "Total number of triangles: 15,756" "Preview triangles: 9973" "Shader sets: 1 ('default')"
  done ;;
blender_obj)
  fixture suzanne_cube.obj
  fixture suzanne_cube.mtl
  run 0 suzanne_cube.obj o.znmesh -previewFaces 500 -previewType face_sampling
  info o.znmesh "Total number of triangles: 15,756" "Preview triangles: 500" "UV sets: 1 ('uvmap1')" \
    "Shader sets: 3 ('box', 'eyes', 'skin')" "Vertex normals" "Face info" ;;
merge_obj_mtl_order)
  fixture suzanne_cube.obj
  fixture suzanne_cube.mtl
  mkdir in && cp suzanne_cube.obj in/a.obj && cp suzanne_cube.obj in/b.obj && cp suzanne_cube.mtl in/
  run 0 "in/*.obj" merged.znmesh -mergeFiles -mergeShaders
  info merged.znmesh "Total number of triangles: 31,512" "Shader sets: 3 ('box', 'eyes', 'skin')" "UV sets: 1 ('uvmap1')"
  run 0 "in/*.obj" separate.znmesh -mergeFiles
  info separate.znmesh "Shader sets: 6"
  # A .mtl sorted before the meshes is passed over, not the end of the merge.
  mkdir first && cp suzanne_cube.mtl first/a.mtl && cp suzanne_cube.obj first/m1.obj && cp suzanne_cube.obj first/m2.obj
  run 0 "first/*" all.znmesh -mergeFiles -mergeShaders
  info all.znmesh "Total number of triangles: 31,512"
  # One readable input left: it is converted, the other one passed over.
  rm first/m2.obj
  run 0 "first/*" one.znmesh -mergeFiles
  has 'Skipping'
  info one.znmesh "Total number of triangles: 15,756" ;;
ply_big_endian)
  run 0 grid_be.ply g.znmesh -previewFaces 3
  info g.znmesh "Total number of triangles: 8" "Preview triangles: 3" "Vertices bounding box: [0.000, 0.000, 0.000] - [2.000, 2.000, 0.000]"
  run 0 grid_be.ply f.znmesh -flipYZ
  info f.znmesh "Vertices bounding box: [0.000, 0.000, -2.000] - [2.000, 0.000, -0.000]" ;;
ply_particles)
  run 0 points.ply p.znmesh
  has "The input file contains no faces. Converting to znmesh with particles of size 1.000000."
  info p.znmesh "Number of voxels: 2" ;;
prt)
  run 0 particles.prt p.znmesh -fps 25
  info p.znmesh "Number of voxels: 2"
  run 0 particles.prt x.znmesh -flipXPosZ
  info x.znmesh "[2.500, 1.500, 0.500]" ;;
fluid_bin)
  run 0 fluid.bin b.znmesh -fps 30
  info b.znmesh "Total number of triangles: 2" "Vertex normals" "Vertex velocity" "UV sets: 1 ('uv')" ;;
merge_mixed)
  rm not_a.ply not_finite_mesh.ply not_finite_points.ply
  run 0 "*.ply" m.znmesh -mergeFiles
  info m.znmesh "Total number of triangles: 8" ;;
reader_errors)
  run 2 not_a.ply o.znmesh
  has "[ZnUtils::PlyInterface::init] 2: Format error: 'ply' expecter"
  run 2 truncated.prt o.znmesh
  has "[ZnUtils::PrtInterface::init] 2: Particle data is truncated"
  run 2 wrong_id.bin o.znmesh
  once "[ZnUtils::RFBinInterface::readFile] 2: Wrong ID code: 12345678"
  printf 'Bgeo' > short.bgeo
  run 2 short.bgeo o.znmesh
  once "[ZnUtils::BGeoInterface::readFile] 2: Error reading .bgeo file: Unexpected end of file"
  printf '\177NSJb[' > short_json.bgeo
  run 2 short_json.bgeo o.znmesh
  once "[ZnUtils::BGA::GASimpleInterface::readFile] 2: Error reading .bgeo file: Unexpected end of file"
  run 2 face_first.obj o.znmesh
  has "[ZnUtils::ObjInterface::init] 2: No vertices defined for face at line 1"
  run 2 index_zero.obj o.znmesh
  has "Invalid vertex index 0 for face at line 4" ;;
geo_classic)
  # A quad and a triangle of a classic ASCII file, then the same file cut short.
  printf 'PGEOMETRY V5\nNPoints 4 NPrims 2\nNPointGroups 0 NPrimGroups 0\nNPointAttrib 0 NVertexAttrib 0 NPrimAttrib 0 NAttrib 0\n0 0 0 1\n1 0 0 1\n1 1 0 1\n0 1 0 1\nRun 2 Poly\n 4 < 0 1 2 3\n 3 : 0 2 3\nbeginExtra\nendExtra\n' > quad.geo
  run 0 quad.geo q.znmesh
  info q.znmesh "Total number of triangles: 3" "Shader sets: 1"
  head -c 80 quad.geo > cut.geo
  run 2 cut.geo c.znmesh
  once "Error reading .geo file at line" ;;
public_forms)
  # Forms public files use: PLY positions stored as double and as int, an
  # ASCII PLY "nan", OBJ corners with an empty trailing index and a face
  # continued by a backslash, JSON geometry whose P is typed "point".
  for t in double int; do
    printf 'ply\nformat ascii 1.0\nelement vertex 3\nproperty %s x\nproperty %s y\nproperty %s z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n-6 -1 -1\n7 1 1\n0 1 0\n3 0 1 2\n' $t $t $t > $t.ply
    run 0 $t.ply $t.znmesh
    info $t.znmesh "Vertices bounding box: [-6.000, -1.000, -1.000] - [7.000, 1.000, 1.000]"
  done
  printf 'ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\nelement face 2\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n1 1 0\nnan 0 0\n3 0 1 2\n3 1 2 3\n' > nan.ply
  run 0 nan.ply n.znmesh
  has "warning: Vertex 3 is not a finite number (1 such vertices): 1 triangles using them are dropped"
  info n.znmesh "Total number of triangles: 1"
  printf 'v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nf 2/2/ 4/4/ 1/1/\nf 1// 2// \\\n 3//\n' > slash.obj
  run 0 slash.obj s.znmesh
  info s.znmesh "Total number of triangles: 2"
  printf '["fileversion","15.0","pointcount",3,"vertexcount",3,"primitivecount",1,"topology",["pointref",["indices",[0,1,2]]],"attributes",["pointattributes",[[["name","P","options",{"type":{"type":"string","value":"point"}}],["size",3,"storage","fpreal32","values",["size",3,"tuples",[[0,0,0],[2,0,0],[2,3,0]]]]]]],"primitives",[[["type","run","runtype","Poly"],[[[0,1,2]]]]]]\n' > point.geo
  run 0 point.geo p.znmesh
  info p.znmesh "Total number of triangles: 1" "Vertices bounding box: [0.000, 0.000, 0.000] - [2.000, 3.000, 0.000]" ;;
points_only)
  # Files of points alone (classic and JSON text) become an empty mesh,
  # with the warning the OBJ reader gives.
  printf 'PGEOMETRY V5\nNPoints 2 NPrims 0\nNPointGroups 0 NPrimGroups 0\nNPointAttrib 0 NVertexAttrib 0 NPrimAttrib 0 NAttrib 0\n0 0 0 1\n1 2 3 1\nbeginExtra\nendExtra\n' > points.geo
  printf '["fileversion","18.0","pointcount",2,"vertexcount",0,"primitivecount",0,"attributes",["pointattributes",[[["name","P"],["size",3,"storage","fpreal32","values",["size",3,"tuples",[[0,0,0],[1,2,3]]]]]]]]\n' > points_json.geo
  for f in points.geo points_json.geo; do
    run 0 "$f" o.znmesh
    once "warning: The input file contains no faces. The mesh is empty."
  done ;;
obj_not_finite)
  # Positions that are no place (nan, inf, beyond a float) leave every box
  # finite and drop the triangles using them; lines alone warn of no faces.
  printf 'v 0 0 0\nv 2 0 0\nv 2 3 0\nv nan 0 0\nv 0 inf 0\nv 1e39 1 1\nf 1 2 3\nf 1 4 3\nf 2 5 3\nf 1 2 6\n' > odd.obj
  run 0 odd.obj o.znmesh
  has "warning: Vertex at line 4 is not a finite number (3 such vertices): 3 triangles using them are dropped"
  info o.znmesh "Total number of triangles: 1" "File bounding box:     [0.000, 0.000, 0.000] - [2.000, 3.000, 0.000]" \
    "Voxels bounding box:   [0.000, 0.000, 0.000] - [2.000, 3.000, 0.000]" \
    "Vertices bounding box: [0.000, 0.000, 0.000] - [2.000, 3.000, 0.000]"
  printf 'v 0 0 0\nv 1 0 0\nv 1 1 0\nl 1 2 3\nf 1 2\n' > lines.obj
  run 0 lines.obj l.znmesh
  has "warning: The input file contains no faces. The mesh is empty." ;;
not_finite)
  # Every reader given a position that is no place (an infinity, or 1e39 in
  # text) keeps every box finite and drops the triangles (the particles)
  # using it, with one warning where the reader has a message path.
  printf 'PGEOMETRY V5\nNPoints 5 NPrims 2\nNPointGroups 0 NPrimGroups 0\nNPointAttrib 0 NVertexAttrib 0 NPrimAttrib 0 NAttrib 0\n0 0 0 1\n2 0 0 1\n2 3 0 1\n0 3 0 1\n1e39 1 1 1\nRun 2 Poly\n 4 < 0 1 2 3\n 3 < 0 2 4\nbeginExtra\nendExtra\n' > not_finite.geo
  printf '["fileversion","18.0","pointcount",5,"vertexcount",7,"primitivecount",2,"topology",["pointref",["indices",[0,1,2,3,0,2,4]]],"attributes",["pointattributes",[[["name","P"],["size",3,"storage","fpreal32","values",["size",3,"tuples",[[0,0,0],[2,0,0],[2,3,0],[0,3,0],[1e39,1,1]]]]]]],"primitives",[[["type","run","runtype","Poly"],[[[0,1,2,3]],[[4,5,6]]]]]]\n' > not_finite_json.geo
  box="[0.000, 0.000, 0.000] - [2.000, 3.000, 0.000]"
  for f in not_finite.geo not_finite_json.geo not_finite.bgeo not_finite.bin not_finite_mesh.ply; do
    run 0 "$f" o.znmesh
    case $f in
    not_finite_json.geo) lacks "not a finite number" ;; # the JSON readers are given no message path
    *) has "warning: Vertex 4 is not a finite number (1 such vertices): 1 triangles using them are dropped" ;;
    esac
    info o.znmesh "Total number of triangles: 2" "File bounding box:     $box" "Voxels bounding box:   $box" \
      "Vertices bounding box: $box"
  done
  pbox="[-1.000, -1.000, -1.000] - [3.000, 4.000, 1.000]"
  run 0 not_finite_points.ply p.znmesh
  has "warning: Particle 2 is not at a finite position (1 such particles): they are dropped"
  info p.znmesh "Total number of particles: 2" "File bounding box:     $pbox"
  run 0 not_finite.prt q.znmesh
  info q.znmesh "Total number of particles: 2" "File bounding box:     [-1.000, 0.000, -1.000] - [2.000, 2.000, 1.000]" ;;
*)
  fail "unknown case" ;;
esac
exit 0
