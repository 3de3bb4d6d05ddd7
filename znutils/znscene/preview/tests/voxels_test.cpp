// The scene input as a mesh source: node voxels and their channels,
// instance voxels, preview voxels and the state before a load.
#include <gtest/gtest.h>

#include <cstring>

#include "PreviewTestUtil.h"
#include "znutils/meshfile/MeshFile.h"
#include "znutils/meshfile/MeshObjectInfo.h"
#include "znutils/znscene/preview/ZnsceneInterface.h"

using ZnUtils::CharString;
using ZnUtils::MeshChannel;
using ZnUtils::MeshVoxel;
using ZnUtils::ZnsceneInterface;

namespace {

class Voxels : public ::testing::Test {
protected:
  void open(const std::string &text, int mode, const char *node = nullptr, const char *file = "v.znscene") {
    source.fileName = CharString(dir.write(file, text).c_str());
    source.mode = mode;
    source.nodeName = CharString(node);
    source.setProgress(&log);
  }
  MeshVoxel *voxel(int i) { return source.getVoxel(i, nullptr); }
  static uint32_t count(MeshVoxel *v, uint16_t id) {
    const MeshChannel *c = v ? v->getChannel(id) : nullptr;
    return c ? c->numElements : 0;
  }

  PreviewTest::ScratchFolder dir;
  PreviewTest::RecordingProgress log;
  ZnsceneInterface source;
};

const char *const kQuad = "GeomStaticMesh q { vertices = ListVector(Vector(0, 0, 0), Vector(1, 0, 0), "
                          "Vector(0, 1, 0), Vector(1, 1, 0)); faces = ListInt(0, 1, 2, 1, 3, 2, 3, 0); ";

} // namespace

TEST_F(Voxels, NothingLoadedIsSafe) {
  EXPECT_EQ(source.getNumVoxels(), 1);
  EXPECT_EQ(voxel(0), nullptr);
  EXPECT_EQ(source.getVoxelFlags(0), 0u);
  float box[6];
  source.getVoxelBBox(box, 0);
  EXPECT_GT(box[0], box[3]);
  source.fileName = CharString(dir.file("none.znscene").c_str());
  source.mode = ZnsceneInterface::kModeNode;
  ZnUtils::ErrorCode err = source.load(0.0);
  ASSERT_TRUE(err);
  EXPECT_STREQ(err.head()->message, "Failed to get the znscene file contents!");
  EXPECT_EQ(voxel(0), nullptr);
  // Indices past the preview voxel give no voxel.
  EXPECT_EQ(voxel(1), nullptr);
  EXPECT_EQ(voxel(-1), nullptr);
  EXPECT_EQ(source.getVoxelFlags(7), 0u);
}

TEST_F(Voxels, NodeErrors) {
  open(std::string(kQuad) + "}\nNode a { geometry = q; }\n", ZnsceneInterface::kModeNode, "");
  EXPECT_STREQ(source.load(0.0).head()->message, "Node name is not set!");
  source.nodeName = CharString("A");
  EXPECT_STREQ(source.load(0.0).head()->message, "Node \"A\" is not found!");
}

TEST_F(Voxels, StaticMeshChannels) {
  open(std::string(kQuad) +
           "map_channels = List(List(3, ListVector(Vector(0, 0, 0)), ListInt(0, 0, 0)), "
           "List(1, ListVector(Vector(0, 0, 0)), ListInt(0, 0, 0, 0)), List(2, ListVector()), "
           "List(4000, ListVector(Vector(0, 0, 0)), ListInt(0, 0, 0))); }\n"
           "Node a { geometry = q; transform = Transform(Matrix(Vector(1, 0, 0), Vector(0, 1, 0), "
           "Vector(0, 0, 1)), Vector(5, 0, 0)); scene_name = ListString(\"alpha\", \"scene/alpha\"); }\n",
       ZnsceneInterface::kModeNode, "a");
  ASSERT_FALSE(source.load(0.0));
  ASSERT_EQ(source.getNumVoxels(), 2);
  MeshVoxel *v = voxel(0);
  ASSERT_NE(v, nullptr);
  // One node gives a voxel without a name, whatever its scene name.
  EXPECT_EQ(static_cast<ZnUtils::ZnsceneVoxel *>(v)->name.ptr(), nullptr);
  EXPECT_EQ(source.getVoxelFlags(0), ZnUtils::kVoxelMesh);
  EXPECT_EQ(count(v, 0), 4u);
  EXPECT_EQ(count(v, 1), 2u); // the two extra indices are left out
  EXPECT_EQ(count(v, 6), 2u);
  EXPECT_EQ(count(v, 1001), 1u);
  EXPECT_EQ(count(v, 2001), 1u);
  EXPECT_EQ(count(v, 1003), 1u);
  EXPECT_EQ(count(v, 2003), 1u);
  EXPECT_EQ(count(v, 1002), 0u);
  EXPECT_TRUE(log.saw("entries with fewer than three items, a channel id outside 0-999"));
  // Channel 47: both keys the node's transform; the box is placed by it.
  ASSERT_EQ(count(v, 47), 2u);
  const auto *keys = static_cast<const ZnUtils::TraceTransform *>(v->getChannel(47)->data);
  EXPECT_EQ(keys[0].offset[0], 5.0);
  EXPECT_EQ(std::memcmp(&keys[0], &keys[1], sizeof keys[0]), 0);
  float box[6];
  source.getVoxelBBox(box, 0);
  EXPECT_EQ(box[0], 5.0f);
  EXPECT_EQ(box[3], 6.0f);
  // Released voxels are built again when asked for.
  source.releaseVoxel(v, nullptr);
  EXPECT_EQ(count(voxel(0), 0), 4u);
  // The preview voxel is the last index.
  EXPECT_EQ(source.getVoxelFlags(1), ZnUtils::kVoxelPreview);
  EXPECT_EQ(count(voxel(1), 1), 2u);
}

TEST_F(Voxels, HairAndParticleChannels) {
  open("GeomMayaHair h { hair_vertices = ListVector(Vector(0, 0, 0), Vector(0, 1, 0)); num_hair_vertices = ListInt(2); }\n"
       "GeomMayaHair bad { hair_vertices = ListVector(Vector(0, 0, 0)); num_hair_vertices = ListInt(2, 5); }\n"
       "GeomParticleSystem p { positions = ListVector(Vector(0, 0, 0), Vector(1, 0, 0), Vector(2, 0, 0));\n"
       "  ids = ListInt(7, 8, 9); velocities = ListVector(Vector(0, 0, 0), Vector(1, 0, 0), Vector(2, 0, 0)); }\n"
       "GeomParticleSystem one { positions = ListVector(Vector(0, 0, 0)); ids = ListInt(1); }\n"
       "GeomParticleSystem text { positions = ListVector(Vector(0, 0, 0), Vector(1, 0, 0)); radius = \"big\"; }\n"
       "Node nh { geometry = h; }\nNode nbad { geometry = bad; }\nNode np { geometry = p; }\nNode n1 { geometry = one; }\n"
       "Node nt { geometry = text; }\n",
       ZnsceneInterface::kModeNode, "nh");
  ASSERT_FALSE(source.load(0.0));
  MeshVoxel *h = voxel(0);
  EXPECT_EQ(count(h, 14), 2u);
  EXPECT_EQ(count(h, 15), 1u);
  EXPECT_EQ(count(h, 16), 0u);
  float box[6];
  source.getVoxelBBox(box, 0);
  EXPECT_EQ(box[4], 1.0f); // without widths the box is not grown

  source.nodeName = CharString("nbad");
  ASSERT_FALSE(source.load(0.0));
  EXPECT_EQ(count(voxel(0), 14), 0u);
  EXPECT_TRUE(log.saw("the counts run past the hair vertices; the node converts without hair"));

  // Every particle channel holds the same particles (the first is left out).
  source.nodeName = CharString("np");
  ASSERT_FALSE(source.load(0.0));
  MeshVoxel *p = voxel(0);
  EXPECT_EQ(count(p, 30), 2u);
  EXPECT_EQ(count(p, 31), 2u);
  EXPECT_EQ(count(p, 32), 2u);
  ASSERT_EQ(count(p, 34), 2u);
  EXPECT_EQ(static_cast<const int32_t *>(p->getChannel(34)->data)[0], 8);
  EXPECT_EQ(static_cast<const float *>(p->getChannel(31)->data)[0], -1.0f);

  source.nodeName = CharString("n1");
  ASSERT_FALSE(source.load(0.0));
  EXPECT_EQ(count(voxel(0), 30) + count(voxel(0), 34), 0u);

  // A "radius" of another kind than a number is 0, not the absent -1.
  source.nodeName = CharString("nt");
  ASSERT_FALSE(source.load(0.0));
  ASSERT_EQ(count(voxel(0), 31), 1u);
  EXPECT_EQ(static_cast<const float *>(voxel(0)->getChannel(31)->data)[0], 0.0f);
}

// Lists that do not fit their mesh are left out, each reported by name;
// the other channels stay.
TEST_F(Voxels, StaticMeshListsThatDoNotFit) {
  const std::string tri = "GeomStaticMesh m { vertices = ListVector(Vector(0, 0, 0), Vector(1, 0, 0), "
                          "Vector(0, 1, 0)); faces = ListInt(0, 1, 2); ";
  struct Case {
    const char *lists;
    uint16_t missing, kept;
    const char *property;
  } cases[] = {
      {"faces = ListInt(0, 1, 3);", 1, 0, "\"faces\""},
      {"normals = ListVector(Vector(0, 0, 1)); faceNormals = ListInt(0, 0, 1);", 4, 1, "\"faceNormals\""},
      {"normals = ListVector(Vector(0, 0, 1)); faceNormals = ListInt(0, 0, 1);", 5, 1, "\"faceNormals\""},
      {"velocities = ListVector(Vector(0, 0, 1));", 7, 1, "\"velocities\""},
      {"map_channels = List(List(5, ListVector(Vector(0, 0, 0)), ListInt(0, 0, 1)));", 1005, 1, "\"map_channels\""},
      {"map_channels = List(List(5, ListVector(Vector(0, 0, 0)), ListInt(0, 0, 0)), "
       "List(5, ListVector(Vector(0, 0, 0), Vector(1, 1, 1)), ListInt(1, 1, 1)));",
       0, 1005, "\"map_channels\""},
  };
  int k = 0;
  for (const Case &c : cases) {
    log.messages.clear();
    open(tri + c.lists + " }\nNode a { geometry = m; }\n", ZnsceneInterface::kModeNode, "a",
         ("c" + std::to_string(k++) + ".znscene").c_str());
    ASSERT_FALSE(source.load(0.0)) << c.lists;
    MeshVoxel *v = voxel(0);
    if (c.missing) {
      EXPECT_EQ(count(v, c.missing), 0u) << c.lists;
    }
    EXPECT_GE(count(v, c.kept), 1u) << c.lists;
    EXPECT_TRUE(log.saw(c.property)) << c.lists;
  }
  // A map channel given twice keeps its first entry.
  EXPECT_EQ(count(voxel(0), 1005), 1u);
}

TEST_F(Voxels, WholeSceneInstancesAndObjectInfo) {
  open(std::string(kQuad) +
           "}\nNode a { geometry = q; scene_name = ListString(\"zeta\", \"scene/zeta\"); }\n"
           "Node b { geometry = q; scene_name = ListString(\"alpha\", \"scene/alpha\"); transform = "
           "Transform(Matrix(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), Vector(0, 0, 3)); }\n"
           "Node hidden { geometry = q; visible = 0; }\n",
       ZnsceneInterface::kModeWholeScene);
  source.previewType = 0;
  ASSERT_FALSE(source.load(0.0));
  ASSERT_EQ(source.getNumVoxels(), 3);
  // Sorted by name: alpha (the instance of zeta's voxel) first.
  MeshVoxel *alpha = voxel(0);
  EXPECT_TRUE(source.getVoxelFlags(0) & ZnUtils::kVoxelInstance);
  ASSERT_EQ(count(alpha, 48), 1u);
  EXPECT_EQ(*static_cast<const int32_t *>(alpha->getChannel(48)->data), 1);
  float box[6];
  source.getVoxelBBox(box, 0);
  EXPECT_EQ(box[2], 3.0f);
  EXPECT_EQ(count(voxel(1), 1), 2u);
  // A released source is built again when its instance is asked for.
  MeshVoxel *zeta = voxel(1);
  source.releaseVoxel(zeta, nullptr);
  source.releaseVoxel(alpha, nullptr);
  ASSERT_EQ(count(zeta, 1), 0u);
  source.getVoxelBBox(box, 0);
  EXPECT_EQ(box[2], 3.0f);
  EXPECT_EQ(count(zeta, 1), 2u);

  // The preview stores the mesh twice, each object with its face range.
  MeshVoxel *preview = voxel(2);
  EXPECT_EQ(count(preview, 1), 4u);
  ASSERT_EQ(count(preview, 12), 1u);
  ZnUtils::MeshObjectInfoTable table;
  const MeshChannel *info = preview->getChannel(12);
  ASSERT_FALSE(table.load(info->data, info->dataSize()));
  ASSERT_EQ(table.getNumObjects(), 2);
  EXPECT_STREQ(table.getObject(0).name.c_str(), "alpha");
  EXPECT_EQ(table.getObject(0).previewFirst, 0);
  EXPECT_EQ(table.getObject(0).previewEnd, 2);
  EXPECT_EQ(table.getObject(1).previewFirst, 2);
  EXPECT_EQ(table.getObject(1).previewEnd, 4);
  EXPECT_EQ(table.getObject(1).voxelFirst, 1);
}

TEST_F(Voxels, WholeSceneOrderOfEqualNamesInTheFile) {
  // Node k (from 1) has a geometry of its own of k triangles; the voxels
  // are told apart in the written file by their face counts. Equal names
  // are not kept in scene order: the sort exchanges them (below ten voxels
  // by selection, from ten on around the middle voxel first).
  struct Case {
    const char *names;
    std::vector<uint32_t> faces; // of voxels 0, 1, ... in the file
  };
  const Case cases[] = {
      {"b b a", {3, 2, 1}},
      {"c a b a c b a c b a b c", {7, 2, 4, 10, 11, 9, 6, 3, 1, 5, 8, 12}},
  };
  for (const Case &c : cases) {
    std::string text;
    int k = 0;
    for (const char *p = c.names; *p; ++p) {
      if (*p == ' ')
        continue;
      ++k;
      std::string faces;
      for (int f = 0; f < k; ++f)
        faces += f ? ", 0, 1, 2" : "0, 1, 2";
      text += "GeomStaticMesh g" + std::to_string(k) +
              " { vertices = ListVector(Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0)); faces = ListInt(" +
              faces + "); }\nNode n" + std::to_string(k) + " { geometry = g" + std::to_string(k) +
              "; scene_name = ListString(\"" + std::string(1, *p) + "\"); }\n";
    }
    open(text, ZnsceneInterface::kModeWholeScene);
    source.previewType = 0;
    ASSERT_FALSE(source.load(0.0)) << c.names;
    const std::string file = dir.file("order.znmesh");
    ASSERT_TRUE(source.saveToFile(file.c_str())) << c.names;
    std::unique_ptr<ZnUtils::MeshFile> read(ZnUtils::createMeshFile(file.c_str()));
    ASSERT_FALSE(read->init(file.c_str())) << c.names;
    ASSERT_EQ(read->getNumVoxels(), int(c.faces.size()) + 1) << c.names;
    for (size_t i = 0; i < c.faces.size(); ++i)
      EXPECT_EQ(count(read->getVoxel(int(i), nullptr), 1), c.faces[i]) << c.names << ", voxel " << i;
    // The preview's items are sorted alike: its faces come in the voxels'
    // order, each item's three vertices after those of the items before.
    const MeshChannel *faces = read->getVoxel(int(c.faces.size()), nullptr)->getChannel(1);
    ASSERT_NE(faces, nullptr);
    std::vector<int32_t> firsts;
    const auto *f = static_cast<const int32_t *>(faces->data);
    for (uint32_t t = 0; t < faces->numElements; ++t)
      if (t == 0 || f[3 * t] != f[3 * t - 3])
        firsts.push_back(f[3 * t]);
    std::vector<int32_t> expected;
    for (size_t i = 0; i < c.faces.size(); ++i)
      expected.push_back(int32_t(3 * i));
    EXPECT_EQ(firsts, expected) << c.names;
    std::vector<uint32_t> runs;
    for (uint32_t t = 0, run = 0; t < faces->numElements; ++t) {
      ++run;
      if (t + 1 == faces->numElements || f[3 * t + 3] != f[3 * t])
        runs.push_back(run), run = 0;
    }
    EXPECT_EQ(runs, c.faces) << c.names;
  }
}

TEST_F(Voxels, WholeSceneFallsBackToABox) {
  std::string positions = "ListVector(";
  for (int i = 0; i < 50; ++i)
    positions += (i ? ", " : "") + std::string("Vector(") + std::to_string(i) + ", 0, 0)";
  open("GeomParticleSystem p { positions = " + positions + "); }\nNode n { geometry = p; }\n",
       ZnsceneInterface::kModeWholeScene);
  source.setPreviewFaces(10);
  ASSERT_FALSE(source.load(0.0));
  MeshVoxel *preview = voxel(source.getNumVoxels() - 1);
  EXPECT_EQ(count(preview, 0), 8u);
  EXPECT_EQ(count(preview, 1), 12u);
  EXPECT_EQ(count(preview, 30), 0u);
}

// Face sampling keeps the first hair of a hair preview over the limit, with
// at least three vertices where there are that many.
TEST_F(Voxels, WholeSceneReducedHairStaysInsideItsVertices) {
  open("GeomMayaHair h { hair_vertices = ListVector(Vector(0, 0, 0), Vector(0, 1, 0)); "
       "num_hair_vertices = ListInt(2, 0, 0, 0); }\nNode n { geometry = h; }\n",
       ZnsceneInterface::kModeWholeScene);
  source.settings.previewFaces = 100; // every hair in the description's preview
  source.settings.previewFaceLimit = 1;
  source.previewType = 0;
  ASSERT_FALSE(source.load(0.0));
  MeshVoxel *preview = voxel(source.getNumVoxels() - 1);
  ASSERT_EQ(count(preview, 15), 1u);
  EXPECT_EQ(count(preview, 14), 2u);
  EXPECT_EQ(static_cast<const int32_t *>(preview->getChannel(15)->data)[0], 2);
}

TEST_F(Voxels, RayserverInstancesPlaceTheirSourceOnce) {
  // The source sits at y = 5 by its own transform; the instance moves it by
  // 1 on x. The converted voxel carries both, each once.
  open(std::string(kQuad) +
           "}\nNode src { geometry = q; visible = 0; transform = Transform(Matrix(Vector(1, 0, 0), "
           "Vector(0, 1, 0), Vector(0, 0, 1)), Vector(0, 5, 0)); }\n"
           "GeomRayserverInstancer rs { source_geometry = List(src); transforms_vector = ListVector(Vector(1, 0, 0), "
           "Vector(0, 1, 0), Vector(0, 0, 1), Vector(1, 0, 0)); }\n"
           "Node c { geometry = rs; }\n",
       ZnsceneInterface::kModeWholeScene);
  ASSERT_FALSE(source.load(0.0));
  ASSERT_EQ(source.getNumVoxels(), 2);
  MeshVoxel *v = voxel(0);
  ASSERT_EQ(count(v, 47), 2u);
  const auto *keys = static_cast<const ZnUtils::TraceTransform *>(v->getChannel(47)->data);
  EXPECT_EQ(keys[0].offset[0], 1.0);
  EXPECT_EQ(keys[0].offset[1], 5.0);
  float box[6];
  source.getVoxelBBox(box, 0);
  EXPECT_EQ(box[1], 5.0f);
  EXPECT_EQ(box[4], 6.0f);
}

TEST_F(Voxels, ConvertedInstancesAreNotDecimated) {
  // Six instances over a budget of two: the preview takes every third, the
  // conversion every one.
  std::string entries;
  for (int e = 1; e <= 6; ++e)
    entries += ", List(" + std::to_string(e) + ", Transform(Matrix(Vector(1, 0, 0), Vector(0, 1, 0), "
               "Vector(0, 0, 1)), Vector(" + std::to_string(e) + ", 0, 0)), 0, src)";
  open(std::string(kQuad) + "}\nNode src { geometry = q; visible = 0; }\nInstancer i { instances = List(0" +
           entries + "); }\n",
       ZnsceneInterface::kModeWholeScene);
  source.settings.previewParticles = 2;
  ASSERT_FALSE(source.load(0.0));
  EXPECT_EQ(source.getNumVoxels(), 7);
}

TEST_F(Voxels, NestedInstancersAreBoundedByMaxVoxels) {
  // Instancers of instancers multiply: each level of four instances takes
  // four times the voxels of the one below, from a few bytes of scene.
  auto level = [](const std::string &name, const std::string &of) {
    std::string entries;
    for (int e = 1; e <= 4; ++e)
      entries += ", List(" + std::to_string(e) + ", Transform(Matrix(Vector(1, 0, 0), Vector(0, 1, 0), "
                 "Vector(0, 0, 1)), Vector(" + std::to_string(e) + ", 0, 0)), 0, " + of + ")";
    return "Instancer " + name + " { instances = List(0" + entries + "); visible = 0; }\n";
  };
  const std::string scene = std::string(kQuad) + "}\nNode src { geometry = q; visible = 0; }\n" + level("i1", "src") +
                            level("i2", "i1") + level("i3", "i2") + "Instancer top { instances = List(0, List(1, "
                            "Transform(Matrix(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), Vector(0, 0, 0)), 0, i3)); }\n";
  open(scene, ZnsceneInterface::kModeWholeScene);
  source.maxVoxels = 64;
  ASSERT_FALSE(source.load(0.0));
  EXPECT_EQ(source.getNumVoxels(), 65);
  source.maxVoxels = 63;
  const ZnUtils::ErrorCode err = source.load(0.0);
  ASSERT_TRUE(err);
  EXPECT_STREQ(err.head()->message, "The scene places more than 63 voxels; it is not converted.");
  EXPECT_EQ(source.getNumVoxels(), 1);
}
