// Layered archives: a base file with layers over it, merged by name, later
// layers winning, with prune and replace.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "TestArchiveWriter.h"
#include "znutils/alembic/archive/Alembic.h"

namespace {

using namespace ZnAbc;
using namespace ZnAbcTest;

// Writes small archives to temporary files and opens them as one layered archive, checking how
// objects, metadata and properties merge. One fixture struct holds a base and a layer that between
// them cover overriding, adding, pruning and replacing; the tests pass their paths to the factory,
// base first, and read the merged tree with the ordinary schema classes. The files must outlive
// the archives opened from them, which follows from declaring the fixture first in each test.
std::string save(const std::string &name, const ArchivePlan &plan) {
  std::string path = testing::TempDir() + "/" + name + std::to_string(::getpid()) + ".abc";
  Bytes b = writeArchive(plan);
  FILE *f = std::fopen(path.c_str(), "wb");
  std::fwrite(b.data(), 1, b.size(), f);
  std::fclose(f);
  return path;
}

ObjectSpec plain(const std::string &name, std::string md = "", std::vector<PropSpec> props = {},
                 std::vector<ObjectSpec> children = {}) {
  ObjectSpec o;
  o.name = name;
  o.metadata = std::move(md);
  o.props = std::move(props);
  o.children = std::move(children);
  return o;
}

// Owns both files for the length of a test. As the first local it is destroyed last, so the
// archives are released before the files are removed.
struct Files {
  std::string base, layer;
  Files() {
    ArchivePlan b;
    ObjectSpec mesh = polyMeshObject("mesh", {{0, 0, 0, 1, 0, 0, 0, 1, 0}}, {3}, {0, 1, 2});
    b.top.children = {plain("a", "tag=base;keep=1", {}, {mesh}), plain("b", "tag=b"),
                      plain("r", "", {}, {plain("old")})};
    base = save("base", b);
    // A sparse layer: no schema metadata, only the properties it changes.
    ArchivePlan l;
    // Carries P and one extra property but no face data, so the merged mesh is complete only if
    // the two .geom compounds are merged property by property.
    ObjectSpec sparseMesh = plain("mesh", "", {compoundProp(".geom", {arrayProp("P", 10, 3, {bytesOf(std::vector<float>{5, 5, 5, 6, 6, 6, 7, 7, 7})}),
                                                                        scalarProp("extra", 6, 1, {bytesOf(std::vector<int32_t>{9})})})});
    // One case for each child: a overrides a tag, b is removed, c is new, and r drops what the
    // base had below it.
    l.top.children = {plain("a", "tag=layer", {}, {sparseMesh}), plain("b", "prune=1"), plain("c", "tag=new"),
                      plain("r", "replace=1", {}, {plain("fresh")})};
    layer = save("layer", l);
  }
  ~Files() {
    std::filesystem::remove(base);
    std::filesystem::remove(layer);
  }
};

TEST(Layers, LaterLayersMergeOverTheBase) {
  Files files;
  IFactory factory;
  IFactory::CoreType type;
  IArchive a = factory.getArchive({files.base, files.layer}, type);
  ASSERT_TRUE(a.valid()) << a.getErrorText();
  EXPECT_EQ(type, IFactory::kLayer);
  IObject top = a.getTop();
  ASSERT_EQ(top.getNumChildren(), 3u);
  // Surviving base children keep their order and new ones follow: a, b, r with b pruned, then c,
  // gives a, r, c.
  EXPECT_EQ(top.getChildHeader(size_t(0)).getName(), "a");
  EXPECT_EQ(top.getChildHeader(size_t(1)).getName(), "r");  // b was pruned
  EXPECT_EQ(top.getChildHeader(size_t(2)).getName(), "c");
  IObject objA(top, "a");
  EXPECT_EQ(objA.getMetaData().get("tag"), "layer");
  // Metadata merges key by key: the layer replaced tag but does not mention keep.
  EXPECT_EQ(objA.getMetaData().get("keep"), "1");

  IPolyMesh mesh(objA, "mesh");
  ASSERT_TRUE(mesh.valid()) << "the base's schema metadata stays";
  IPolyMeshSchema::Sample s = mesh.getSchema().getValue();
  EXPECT_EQ((*s.getPositions())[0].x, 5.0f);     // P from the layer
  EXPECT_EQ((*s.getFaceIndices())[2], 2);        // indices from the base
  EXPECT_EQ(IInt32Property(mesh.getSchema(), "extra").getValue(), 9);
  Digest d;
  // A mesh merged from two files has no stored hash that covers it, so the call reports false.
  EXPECT_FALSE(mesh.getPropertiesHash(d));

  IObject r(top, "r");
  ASSERT_EQ(r.getNumChildren(), 1u);
  // A plain merge would have listed "old" as well.
  EXPECT_EQ(r.getChildHeader(size_t(0)).getName(), "fresh");

  // The base alone is unchanged.
  IArchive alone = factory.getArchive(files.base, type);
  EXPECT_EQ(type, IFactory::kOgawa);
  EXPECT_EQ(alone.getTop().getNumChildren(), 3u);
  EXPECT_EQ((*IPolyMesh(IObject(alone.getTop(), "a"), "mesh").getSchema().getValue().getPositions())[0].x, 0.0f);
}

TEST(Layers, AMissingLayerFailsTheArchive) {
  Files files;
  IFactory factory;
  // With this policy the failure is reported through valid() and the error text, which the checks
  // below read, instead of an exception.
  factory.setPolicy(ErrorHandler::kQuietNoopPolicy);
  IFactory::CoreType type;
  IArchive a = factory.getArchive({files.base, "/nonexistent/layer.abc"}, type);
  EXPECT_FALSE(a.valid());
  EXPECT_EQ(type, IFactory::kUnknown);
  // Layers are counted from 1 with the base included, so the second path is layer 2.
  EXPECT_NE(a.getErrorText().find("layer 2 of the archive"), std::string::npos);
}

}  // namespace
