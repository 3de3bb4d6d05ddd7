#!/bin/sh
# End-to-end cases of znscene input:
# e2e_znscene.sh <tessaconv> <make_sample_mesh> <case>
TOOL=$1
MAKE=$2
CASE=$3
. "$(dirname "$0")/e2e_common.sh"

# info <file> <texts...>: -info of a converted file shows every text.
info() {
  file=$1
  shift
  run 0 "$file" -info -perObject
  for t in "$@"; do has "$t"; done
}

# The scene most cases use: a two-triangle mesh on two nodes (one moving
# between two #time blocks), a plane, an unsupported geometry and a light.
base_scene() {
  cat >scene.znscene <<'EOF'
GeomStaticMesh quad {
  vertices = ListVector(Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0), Vector(1, 1, 0));
  faces = ListInt(0, 1, 2, 1, 3, 2);
  map_channels = List(List(1, ListVector(Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0), Vector(1, 1, 0)),
                           ListInt(0, 1, 2, 1, 3, 2)));
}
GeomPlane floor { }
GeomUnknownKind odd { }
#time 0
Node box {
  geometry = quad;
  transform = Transform(Matrix(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), Vector(0, 0, 0));
  scene_name = ListString("box", "scene/box");
}
#time 2
Node box {
  transform = Transform(Matrix(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), Vector(10, 0, 0));
}
Node ground { geometry = floor; scene_name = ListString("ground", "scene/ground"); }
Node other { geometry = quad; transform = Transform(Matrix(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), Vector(0, 5, 0));
  scene_name = ListString("other", "scene/group/other"); }
Node strange { geometry = odd; }
LightDirect sun { enabled = 1; }
EOF
}

case "$CASE" in
node_list)
  base_scene
  run 0 scene.znscene -znsceneList
  has "Available Node plugins:"
  has "ZunoScene: Preview for Node \"strange\" is not supported [GeomUnknownKind]."
  grep '\]   [a-z]' out.txt | sed 's/.*]   //' | sort >listed.txt
  printf 'box\nground\nother\n' >expected.txt
  cmp -s listed.txt expected.txt || { cat listed.txt; fail "node list differs"; }
  [ ! -e scene.znmesh ] || fail "-znsceneList wrote a file" ;;
single_node)
  base_scene
  run 0 scene.znscene box.znmesh -znsceneNodeName box
  has "$(printf 'Found Node: \033[0;32mbox\033[0m [\033[0;33mquad\033[0m]')"
  info box.znmesh "Total number of triangles: 2" "Preview triangles: 2" "Vertices" "Faces" "Face info" \
    "Number of texture channels: 1" "Texture channels list: 1" \
    "Vertices bounding box: [0.000, 0.000, 0.000] - [1.000, 1.000, 0.000]" ;;
geometry_kinds)
  cat >kinds.znscene <<'EOF'
GeomStaticMesh base { vertices = ListVector(Vector(0, 0, 0), Vector(2, 0, 0), Vector(0, 2, 0)); faces = ListInt(0, 1, 2); }
GeomDisplacedMesh disp { mesh = base; }
GeomDisplacedMesh bare { }
GeomPlane flat { }
GeomMayaHair fur {
  hair_vertices = ListVector(Vector(0, 0, 0), Vector(0, 1, 0), Vector(1, 0, 0), Vector(1, 1, 0), Vector(1, 2, 0));
  num_hair_vertices = ListInt(2, 3);
  widths = ListFloat(0.1, 0.1, 0.2, 0.2, 0.2);
}
GeomParticleSystem dust {
  positions = ListVector(Vector(0, 0, 0), Vector(1, 0, 0), Vector(2, 0, 0), Vector(3, 0, 0));
  radii = ListFloat(0.5, 0.5, 0.5, 0.5);
  ids = ListInt(10, 11, 12, 13);
}
Node d { geometry = disp; }
Node b { geometry = bare; }
Node p { geometry = flat; }
Node h { geometry = fur; }
Node s { geometry = dust; }
EOF
  run 0 kinds.znscene d.znmesh -znsceneNodeName d
  info d.znmesh "Total number of triangles: 1" "Vertices bounding box: [0.000, 0.000, 0.000] - [2.000, 2.000, 0.000]"
  run 255 kinds.znscene b.znmesh -znsceneNodeName b
  has "Preview for Node \"b\" is not supported [GeomDisplacedMesh]."
  has "Node \"b\" is not found!"
  run 0 kinds.znscene p.znmesh -znsceneNodeName p
  run 0 kinds.znscene h.znmesh -znsceneNodeName h
  info h.znmesh "Total number of hairs: 2" "Preview hairs: 2"
  run 0 kinds.znscene s.znmesh -znsceneNodeName s
  info s.znmesh "Total number of particles: 3" "Preview particles: 3" ;;
node_name_errors)
  base_scene
  run 252 scene.znscene out.znmesh
  has "Node name in node specified! Use -znsceneList to get the available Nodes list."
  run 255 scene.znscene out.znmesh -znsceneNodeName ""
  has "Node name is not set!"
  run 255 scene.znscene out.znmesh -znsceneNodeName BOX
  has "Node \"BOX\" is not found!"
  # -info on a scene input before any load has no preview voxel to touch.
  run 0 scene.znscene -info -znsceneNodeName box
  has "Number of voxels: 1" ;;
upper_case_extension)
  base_scene
  cp scene.znscene SCENE.ZNSCENE
  run 255 SCENE.ZNSCENE out.znmesh -znsceneNodeName box
  has "Failed to get the znscene file contents!"
  lacks "ZunoScene: Error reading file" ;;
frame_ranges)
  base_scene
  run 0 scene.znscene anim.znmesh -znsceneNodeName box -znsceneFrames 0-2
  has "Subdividing frame: 1"
  has "Subdividing frame: 2"
  run 0 anim.znmesh -info
  in_order "Number of frames: 3" "Frame 0" "Voxels bounding box:   [0.000, 0.000, 0.000] - [1.000, 1.000, 0.000]" \
    "Frame 1" "Voxels bounding box:   [5.000, 0.000, 0.000] - [6.000, 1.000, 0.000]" \
    "Frame 2" "Voxels bounding box:   [10.000, 0.000, 0.000] - [11.000, 1.000, 0.000]"
  run 0 scene.znscene back.znmesh -znsceneNodeName box -znsceneFrames 5-3
  lacks "Subdividing frame:"
  info back.znmesh "Number of frames: 1" "Voxels bounding box:   [10.000, 0.000, 0.000] - [11.000, 1.000, 0.000]"
  run 0 scene.znscene none.znmesh -znsceneNodeName box
  info none.znmesh "Number of frames: 1" "Voxels bounding box:   [0.000, 0.000, 0.000] - [1.000, 1.000, 0.000]"
  run 255 scene.znscene bad.znmesh -znsceneNodeName box -znsceneFrames x
  has "Expecting frameStart[-frameEnd]" ;;
whole_scene)
  base_scene
  cat >>scene.znscene <<'EOF'
Node bent { geometry = quad; scene_name = ListString("bent", "Scene/bent"); }
Node flat2 { geometry = quad; scene_name = ListString("flat2", "scene"); }
Node hidden { geometry = quad; visible = 0; scene_name = ListString("hidden", "scene/hidden"); }
EOF
  run 0 scene.znscene all.znmesh -znsceneWholeScene
  has "ZunoScene: Error processing \"scene_name\" for \"bent\"!"
  has "ZunoScene: Error processing \"scene_name\" for \"flat2\"!"
  lacks "for \"other\""
  info all.znmesh "Total number of objects: 5" "Name: box" "Name: ground" "Name: other" "Name: bent" \
    "Instance voxels: 3" "Total number of triangles: 2" "Object info channel"
  lacks "Name: hidden" ;;
whole_scene_nothing_converts)
  # Only geometry without a preview, and a light: the file holds the
  # (empty) preview alone.
  cat >odd.znscene <<'EOF'
GeomUnknownKind odd { }
Node strange { geometry = odd; }
LightDirect sun { enabled = 1; }
EOF
  run 0 odd.znscene out.znmesh -znsceneWholeScene
  info out.znmesh "Number of frames: 1" "Number of voxels: 1" "Total number of objects: 0"
  # A frame with nothing visible is a frame of the animation like the others.
  cat >appear.znscene <<'EOF'
GeomStaticMesh tri { vertices = ListVector(Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0)); faces = ListInt(0, 1, 2); }
#time 0
Node box { geometry = tri; visible = 0; scene_name = ListString("box", "scene/box"); }
#time 1
Node box { visible = 1; }
EOF
  run 0 appear.znscene anim.znmesh -znsceneWholeScene -znsceneFrames 0-1
  run 0 anim.znmesh -info
  in_order "Number of frames: 2" "Frame 0" "Number of voxels: 1" "Frame 1" "Number of voxels: 2" \
    "Total number of triangles: 1" ;;
info_captured)
  cat >empty.znscene <<'EOF'
GeomStaticMesh nothing { vertices = ListVector(); faces = ListInt(); }
Node n { geometry = nothing; }
EOF
  run 0 empty.znscene e.znmesh -znsceneNodeName n
  run 0 e.znmesh -info
  # The finished line overwrites the progress line, also in a file; a box
  # that nothing extended prints its empty bounds.
  has "$(printf '\r')  Reading voxels... done                            "
  has "  File bounding box:     [100000002004087734272.000, 100000002004087734272.000, 100000002004087734272.000] - [-100000002004087734272.000, -100000002004087734272.000, -100000002004087734272.000]"
  has "  Vertices bounding box: [100000002004087734272.000," ;;
instancers)
  cat >inst.znscene <<'EOF'
GeomStaticMesh tri { vertices = ListVector(Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0)); faces = ListInt(0, 1, 2); }
MtlSingleBRDF red { scene_name = ListString("red", "scene/red"); }
Node src { geometry = tri; visible = 0; }
Instancer inst {
  use_visibility = 1;
  use_additional_params = 1;
  instances = List(0,
    List(0, Transform(Matrix(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), Vector(5, 0, 0)), 0, 32, red, 1, src),
    List(1, Transform(Matrix(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), Vector(10, 0, 0)), 0, 0, 0, src),
    List(2, Transform(Matrix(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), Vector(20, 0, 0)), 0, 0, 1, src),
    List(3, Transform(Matrix(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), Vector(30, 0, 0))));
  scene_name = ListString("inst", "scene/inst");
}
GeomRayserverInstancer rsi {
  transforms_vector = ListVector(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1), Vector(0, 0, 7),
                                 Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1), Vector(0, 0, 9));
  source_geometry = List(src);
}
Node rnode { geometry = rsi; scene_name = ListString("rnode", "scene/rnode"); }
EOF
  run 0 inst.znscene i.znmesh -znsceneWholeScene
  has "instance entries of \"inst\" are shorter than its flags need"
  info i.znmesh "Name: inst" "Name: rnode" "Instance voxels: 3" "Total number of triangles: 1" \
    "Shader sets: 1 ('red')" "File bounding box:     [0.000, 0.000, 0.000] - [21.000, 1.000, 9.000]"
  # Decimation thins the preview only: 4 mesh instances over a particle
  # budget of 2 keep every second entry of each instancer (of inst only
  # hidden or short ones) in the preview, and all of them in the file.
  run 0 inst.znscene d.znmesh -znsceneWholeScene -previewParticles 2
  info d.znmesh "Instance voxels: 3" "Preview triangles: 1" ;;
nested_scenes)
  mkdir sub
  cat >sub/city.znscene <<'EOF'
GeomStaticMesh quad { vertices = ListVector(Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0)); faces = ListInt(0, 1, 2); }
Node box { geometry = quad; scene_name = ListString("box", "scene/box"); }
EOF
  cat >sub/loop.znscene <<'EOF'
ZunoScene again { filepath = "loop.znscene"; }
ZunoScene up { filepath = "../top.znscene"; }
EOF
  cat >top.znscene <<'EOF'
GeomStaticMesh quad { vertices = ListVector(Vector(0, 0, 0), Vector(2, 0, 0), Vector(0, 2, 0)); faces = ListInt(0, 1, 2); }
Node box { geometry = quad; scene_name = ListString("box", "scene/box"); }
ZunoScene city { filepath = "sub/city.znscene";
  transform = Transform(Matrix(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), Vector(100, 0, 0)); }
ZunoScene city2 { filepath = "sub/city.znscene";
  transform = Transform(Matrix(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), Vector(200, 0, 0)); }
ZunoScene gone { filepath = "sub/nothere.znscene"; }
ZunoScene loop { filepath = "sub/loop.znscene"; }
ZunoScene self { filepath = "top.znscene"; }
ZunoScene caps { filepath = "sub/city.ZNSCENE"; }
EOF
  run 0 top.znscene t.znmesh -znsceneWholeScene
  has "ZunoScene: File \"sub/nothere.znscene\" is not found!"
  has "ZunoScene: Resolved nested *.znscene file \"top.znscene\" is pointing to the parent file!"
  # The top file by another path text is no parent-file match; it is
  # refused as a file being read.
  lacks "file \"../top.znscene\" is pointing to the parent file"
  has "ZunoScene: Nested *.znscene file \"../top.znscene\" is already being read; the cycle is left out!"
  has "ZunoScene: Nested *.znscene file \"loop.znscene\" is already being read; the cycle is left out!"
  lacks "city.ZNSCENE"
  # The nested boxes keep their own geometry and placement beside the
  # top-level box of the same name.
  info t.znmesh "Total number of triangles: 2" "Instance voxels: 1" \
    "File bounding box:     [0.000, 0.000, 0.000] - [201.000, 2.000, 0.000]"
  run 0 top.znscene -znsceneList
  [ "$(grep -c '\]   box' out.txt)" -eq 3 ] || fail "three nodes named box expected" ;;
includes)
  mkdir parts
  cat >parts/mesh.znscene <<'EOF'
#include "more.znscene"
Node box { geometry = quad; }
EOF
  cat >parts/more.znscene <<'EOF'
GeomStaticMesh quad { vertices = ListVector(Vector(0, 0, 0), Vector(3, 0, 0), Vector(0, 3, 0)); faces = ListInt(0, 1, 2); }
EOF
  cat >main.znscene <<'EOF'
#include "parts/mesh.znscene"
EOF
  mkdir elsewhere
  cd elsewhere || exit 1
  run 0 ../main.znscene m.znmesh -znsceneNodeName box
  info m.znmesh "Vertices bounding box: [0.000, 0.000, 0.000] - [3.000, 3.000, 0.000]"
  cd .. || exit 1
  cat >broken.znscene <<'EOF'
#include "parts/absent.znscene"
EOF
  run 255 broken.znscene b.znmesh -znsceneNodeName box
  has "ZunoScene: Error parsing file \"broken.znscene\""
  has "absent.znscene"
  # Inside a nested scene the missing include reaches the log as well.
  cat >outer.znscene <<'EOF'
ZunoScene n { filepath = "broken.znscene"; }
GeomPlane p { }
Node floor { geometry = p; }
EOF
  run 0 outer.znscene o.znmesh -znsceneNodeName floor
  has "ZunoScene: Error parsing file \"broken.znscene\""
  has "absent.znscene" ;;
syntax_error)
  cat >bad.znscene <<'EOF'
Node a {
  x = 1;
  y = Vector(1, 2;
}
EOF
  run 255 bad.znscene a.znmesh -znsceneNodeName a
  has "ZunoScene: Error parsing file \"bad.znscene\": \"Expected \",\" in Vector definition\"!"
  has "ZunoScene: Error reading file \"bad.znscene\"!"
  has "Failed to get the znscene file contents!" ;;
asset_importer)
  cat >assets.znscene <<'EOF'
GeomPlane p { }
Node floor { geometry = p; tint = 1; }
ZunoSceneAsset a1 {
  asset_name = "kit";
  asset_type = 1;
  asset_plugins = List(floor);
  asset_param_definition = List(List(" k ", ListString("plugin_name=floor", "parameter_name=tint")),
                                List("k", ListString("x=1")),
                                List("", ListString("x=1")),
                                List("m", ListString("plugin_name=nothing", "parameter_name=tint")),
                                List("n", ListString("plugin_name=floor", "parameter_name=absent")),
                                List("o", 5));
}
ZunoSceneAsset a2 { asset_type = 0; }
EOF
  run 0 assets.znscene f.znmesh -znsceneNodeName floor
  has "Asset importer error summary (6 issues) :"
  has "(Warning) : Asset definition key duplicate found : param asset_param_definition defined in a1 plugin object - key 'k'"
  has "(Warning) : Asset definition key empty"
  has "(Warning) : Missing source object : ref nothing"
  has "(Warning) : Missing object property : ref floor::absent"
  has "(Error) : Incorrect/invalid syntax : param asset_param_definition defined in a1 plugin object - key 'o'- LISTSTRING expected, found NUMBER"
  has "(Error) : Missing asset name on object a2" ;;
mesh_file_preview)
  "$MAKE" ball.znmesh >/dev/null || fail "make_sample_mesh"
  mkdir assets
  mv ball.znmesh assets/
  cat >mf.znscene <<'EOF'
GeomMeshFile mf { file = "assets/ball.znmesh"; }
GeomMeshFile lost { file = "nowhere/none.znmesh"; }
GeomStaticMesh tri { vertices = ListVector(Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0)); faces = ListInt(0, 1, 2); }
Node ball { geometry = mf; scene_name = ListString("ball", "scene/ball"); }
Node ghost { geometry = lost; scene_name = ListString("ghost", "scene/ghost"); }
Node t { geometry = tri; scene_name = ListString("t", "scene/t"); }
EOF
  # The file's 192-triangle preview fits -previewFaces and is taken whole.
  run 0 mf.znscene a.znmesh -znsceneWholeScene -previewFaces 500 -previewType face_sampling
  info a.znmesh "Preview triangles: 193" "Vertices bounding box: [0.000, 0.000, 0.000] - [1.000, 1.000, 0.000]"
  # Over the limit the whole-scene preview is the box of the scene.
  run 0 mf.znscene b.znmesh -znsceneWholeScene -previewFaces 100 -previewType face_sampling
  info b.znmesh "Preview triangles: 12"
  # Found through the asset folders when named by its file name alone.
  sed 's#assets/ball.znmesh#ball.znmesh#' mf.znscene >named.znscene
  ZUNO_ASSETS_PATH="$PWD/assets" run 0 named.znscene c.znmesh -znsceneWholeScene -previewFaces 500 -previewType face_sampling
  info c.znmesh "Preview triangles: 193" ;;
hostile_scenes)
  cat >cyc.znscene <<'EOF'
GeomStaticMesh tri { vertices = ListVector(Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0)); faces = ListInt(0, 1, 2, 0, 1, 9); }
Instancer2 a { instances = List(0, List(0, Transform(Matrix(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), Vector(1, 0, 0)), 0, nb)); }
Instancer2 b { instances = List(0, List(0, Transform(Matrix(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), Vector(1, 0, 0)), 0, na)); }
Node na { geometry = a; }
Node nb { geometry = b; }
GeomLocalRayserver l1 { source_geometry = l2; }
GeomLocalRayserver l2 { source_geometry = l1; }
Node lr { geometry = l1; }
GeomParticleSystem p1 { data_source = p2; positions = ListVector(Vector(0, 0, 0), Vector(1, 0, 0)); }
GeomParticleSystem p2 { data_source = p1; }
Node pn { geometry = p1; }
GeomStaticMesh bad { vertices = ListVector(Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0)); faces = ListInt(0, 1, 2);
  map_channels = List(List(1, ListVector(Vector(0, 0, 0))), List(70000, ListVector(Vector(0, 0, 0)), ListInt(0, 0, 0)));
  velocities = ListVector(Vector(0, 0, 0)); normals = bad.faces[99]; }
Node broken { geometry = bad; }
Node tn { geometry = tri; }
EOF
  run 0 cyc.znscene w.znmesh -znsceneWholeScene
  has "places itself through its instances"
  has "Preview for Node \"lr\" is not supported [GeomLocalRayserver]."
  run 0 cyc.znscene p.znmesh -znsceneNodeName pn
  has "the data_source references loop; the node converts without particles"
  run 0 cyc.znscene b.znmesh -znsceneNodeName broken
  has "Property \"normals\" of \"broken\" failed to evaluate ("
  has "Property \"map_channels\" of \"broken\": entries with fewer than three items"
  has "Property \"velocities\" of \"broken\": the count differs from the vertices"
  info b.znmesh "Total number of triangles: 1"
  lacks "Texture channels"
  run 0 cyc.znscene t.znmesh -znsceneNodeName tn
  has "Property \"faces\" of \"tn\": face indices lie past the vertices; the node converts without faces" ;;
include_not_regular)
  # An #include of a FIFO or a device is refused at once, naming the file.
  mkfifo pipe.znscene || exit 0
  for target in pipe.znscene /dev/zero; do
    printf 'GeomStaticMesh quad { vertices = ListVector(Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0)); faces = ListInt(0, 1, 2); }\nNode n { geometry = quad; }\n#include "%s"\n' "$target" >scene.znscene
    run 255 scene.znscene out.znmesh -znsceneWholeScene
    has "not a regular file"
    has "$target"
  done
  [ ! -e out.znmesh ] || fail "an output was written" ;;
many_includes)
  # Three hundred included files, each with a node, under a limit of 256
  # open files: each include is closed once read, so the whole scene
  # converts; a limit too small for the nesting says so.
  printf 'GeomStaticMesh quad { vertices = ListVector(Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0)); faces = ListInt(0, 1, 2); }\n' >scene.znscene
  mkdir parts
  i=0
  while [ $i -lt 300 ]; do
    printf 'Node n%d { geometry = quad; }\n' $i >parts/n$i.znscene
    printf '#include "parts/n%d.znscene"\n' $i >>scene.znscene
    i=$((i + 1))
  done
  (ulimit -n 256 && exec "$TOOL" scene.znscene out.znmesh -znsceneWholeScene) >out.txt 2>&1 ||
    fail "conversion under 256 open files failed"
  run 0 out.znmesh -info
  has "Preview triangles: 300"
  has "Instance voxels: 299"
  i=0
  : >deep.znscene
  while [ $i -lt 40 ]; do
    printf '#include "d%d.znscene"\n' $((i + 1)) >d$i.znscene
    i=$((i + 1))
  done
  printf 'GeomStaticMesh quad { vertices = ListVector(Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0)); faces = ListInt(0, 1, 2); }\nNode n { geometry = quad; }\n' >d40.znscene
  (ulimit -n 24 && exec "$TOOL" d0.znscene deep.znmesh -znsceneWholeScene) >out.txt 2>&1 &&
    fail "40 nested includes converted under 24 open files"
  has "Too many open files"
  lacks "No file"
  [ ! -e deep.znmesh ] || fail "an output was written" ;;
*)
  echo "unknown case $CASE"
  exit 2 ;;
esac
exit 0
