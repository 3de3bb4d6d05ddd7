// Voxel loading choices: point-cloud levels, packed geometry at a fixed
// level, and motion within the frame.
#include <array>
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "znutils/testing/Files.h"
#include "znutils/testing/TempDir.h"
#include "znutils/testing/VoxelFixtures.h"
#include "znutils/meshfile/DefMeshFile.h"

using namespace ZnTest;
using namespace ZnUtils;

namespace {

// Reports the same size for each position, so a test picks the point size directly.
struct FixedPointSize : PointSizeSource {
  float size;
  explicit FixedPointSize(float s) : size(s) {}
  float queryPointSize(const float *) override { return size; }
};

// Writes a file holding a single voxel and returns its path. The name is fixed, so a second call
// with the same dir replaces the first file. The check is EXPECT because gtest's ASSERT macros
// can't be used in a function that returns a value.
std::string saveOne(const TempDir &dir, std::unique_ptr<MeshVoxel> v, uint32_t flags = kVoxelMesh) {
  MemorySource s;
  s.add(std::move(v), flags, box(0, 0, 0, 1, 1, 1));
  std::string path = dir.file("one.znmesh");
  EXPECT_TRUE(s.saveToFile(path.c_str()));
  return path;
}

/// A mesh voxel with one point-cloud level whose smallest disk area is 4.
std::unique_ptr<MeshVoxel> withLevels() {
  auto v = makeMeshVoxel();
  // One level is one 28-byte element, that is seven floats, with the disk area first.
  std::vector<float> info = {4.0f, 0, 0, 0, 1, 1, 1};
  addArray<float>(*v, kChPointCloudInfo, 28, info, 0, kChannelPointCloudInfo);
  std::vector<float> disk = {0, 0, 1, 0.5f, 0.5f, 0, 1.1f, 0};
  addArray<float>(*v, kChDiskBase, 32, disk, 0, kChannelPerDisk);
  return v;
}

} // namespace

// Checks which representation gets loaded as the point size grows. A voxel without channel 10
// reports level -2, one whose level is not chosen reports -1, and a chosen level reports its
// index, 0. The sizes 0.9 and 1.0 sit on either side of the switch for a disk area of 4 and show
// that 1.0 itself already selects points.
TEST(MeshLoad, PointCloudLevelFollowsThePointSize) {
  TempDir dir;
  struct Case {
    bool levels;
    float pointSize;
    int level;
    bool points;
  } cases[] = {{false, 0.0f, -2, false}, {true, 0.0f, -1, false}, {true, 0.9f, -1, false},
               {true, 1.0f, 0, true}, {true, 5.0f, 0, true}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.pointSize);
    DefMeshFile file;
    // init returns an error code that converts to true on failure, hence ASSERT_FALSE for success.
    ASSERT_FALSE(file.init(saveOne(dir, k.levels ? withLevels() : makeMeshVoxel()).c_str()));
    FixedPointSize size(k.pointSize);
    // Point sizes have to be computed before getVoxel, since the level they select decides which
    // channels get data.
    file.computePointSizes(&size);
    MeshVoxel *v = file.getVoxel(0, nullptr);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->pointCloudLevel, k.level);
    EXPECT_EQ(v->usePointCloud, k.points);
    EXPECT_EQ(v->pointSize, k.pointSize);
    // A skipped channel can still be looked up; its data pointer is null. Code that uses a loaded
    // voxel must test the pointer, not just the channel.
    EXPECT_EQ(v->getChannel(kChVertices)->data != nullptr, !k.points) << "mesh channels skipped for points";
    if (k.levels) {
      EXPECT_EQ(v->numPointCloudLevels, 1);
      EXPECT_NE(v->getChannel(kChPointCloudInfo)->data, nullptr) << "channel 10 is always read";
      EXPECT_NE(v->getChannel(kChDiskBase)->data, nullptr);
    }
    EXPECT_EQ(v->pointCloudCache != nullptr, k.points);
    file.releaseVoxel(v, nullptr);
  }
  // A channel 10 without levels offers no point cloud: the mesh is loaded.
  auto noLevels = makeMeshVoxel();
  // An empty array still creates channel 10, with zero elements. The result is level -1, not -2,
  // even at size 5, which selects points in the cases above.
  addArray<float>(*noLevels, kChPointCloudInfo, 28, {}, 0, kChannelPointCloudInfo);
  DefMeshFile file;
  ASSERT_FALSE(file.init(saveOne(dir, std::move(noLevels)).c_str()));
  FixedPointSize size(5.0f);
  file.computePointSizes(&size);
  MeshVoxel *v = file.getVoxel(0, nullptr);
  ASSERT_NE(v, nullptr);
  ASSERT_NE(v->getChannel(kChPointCloudInfo), nullptr);
  EXPECT_EQ(v->numPointCloudLevels, 0);
  EXPECT_EQ(v->pointCloudLevel, -1);
  EXPECT_FALSE(v->usePointCloud);
  EXPECT_NE(v->getChannel(kChVertices)->data, nullptr);
  file.releaseVoxel(v, nullptr);
}

// Expected x is the frame time multiplied by a velocity of 2: 0.5 gives 1.0 and 0.25 gives 0.5.
// The time 0.0000005 would give 0.000001, which EXPECT_FLOAT_EQ does not accept as 0, so a time
// that small must leave the vertices exactly where they are.
TEST(MeshLoad, VelocitiesMoveVerticesWithinTheFrame) {
  TempDir dir;
  struct Case {
    float time;
    float x;
  } cases[] = {{0.5f, 1.0f}, {0.0000005f, 0.0f}, {0.25f, 0.5f}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.time);
    DefMeshFile file;
    ASSERT_FALSE(file.init(saveOne(dir, makeMeshVoxel()).c_str()));
    file.setCurrentFrame(k.time);
    MeshVoxel *v = file.getVoxel(0, nullptr);
    ASSERT_NE(v, nullptr);
    const float *p = static_cast<const float *>(v->getVerticesData());
    EXPECT_FLOAT_EQ(p[0], k.x);
    // The second vertex starts at x = 1, so the same shift is added to 1.
    EXPECT_FLOAT_EQ(p[3], 1.0f + k.x);
    file.releaseVoxel(v, nullptr);
  }
}

namespace {

/// Two packed levels: level 0 in channels 0 and 1, level 1 in 30001/30065.
std::unique_ptr<MeshVoxel> packedVoxel(bool withLevelFaces = true,
                                       std::vector<float> detail = {1, 1, 1}) {
  auto v = std::make_unique<MeshVoxel>();
  // The number of levels, 2, is packed into the flags of the vertex channel above
  // kPackedLevelShift.
  addArray<float>(*v, kChVertices, 12, {0, 0, 0, 1, 0, 0, 0, 1, 0}, kChFaces,
                  kChannelPerVertex | (2u << kPackedLevelShift));
  addArray<uint32_t>(*v, kChFaces, 12, {0, 1, 2}, 0, kChannelFaces);
  // One detail value for each of the three level 0 vertices; the tests vary them to steer
  // refinement.
  addArray<float>(*v, 30000, 4, detail);
  std::vector<float> fine;
  // Level 1 vertex i is (i, 9, 9): y = 9 tells it from level 0, whose y is 0 or 1, and x gives its
  // index.
  for (int i = 0; i < 6; ++i)
    fine.insert(fine.end(), {float(i), 9, 9});
  addArray<float>(*v, 30001, 12, fine, 30065);
  // Splits triangle 0 1 2 into four: three at the corners and 3 4 5 in the middle. Vertex 3 lies
  // between corners 0 and 1, 4 between 1 and 2, and 5 between 2 and 0.
  if (withLevelFaces)
    addArray<uint32_t>(*v, 30065, 12, {0, 3, 5, 3, 1, 4, 5, 4, 2, 3, 4, 5});
  return v;
}

} // namespace

// Loads the same voxel at a requested level. Level 7 doesn't exist and must give the finest one,
// with the same 6 vertices and 4 faces as level 1.
TEST(MeshLoad, PackedGeometryAtAFixedLevel) {
  TempDir dir;
  struct Case {
    int level;
    uint32_t vertices, faces;
  } cases[] = {{0, 3, 1}, {1, 6, 4}, {7, 6, 4}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.level);
    DefMeshFile file;
    ASSERT_FALSE(file.init(saveOne(dir, packedVoxel()).c_str()));
    file.setPackedLevel(&k.level);
    MeshVoxel *v = file.getVoxel(0, nullptr);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->getChannel(kChVertices)->numElements, k.vertices);
    EXPECT_EQ(v->getNumFaces(), k.faces);
    const float *p = static_cast<const float *>(v->getVerticesData());
    // Looks at y of the last vertex: vertex 2 of level 0 is (0, 1, 0), vertex 5 of level 1 is (5,
    // 9, 9).
    EXPECT_EQ(p[3 * (k.vertices - 1) + 1], k.level ? 9.0f : 1.0f);
    const uint32_t *f = static_cast<const uint32_t *>(v->getFacesData());
    // The last index of the last face is 2 in the single coarse triangle and 5 in the middle
    // triangle of level 1.
    EXPECT_EQ(f[3 * k.faces - 1], k.level ? 5u : 2u);
    for (uint16_t id : {30000, 30001, 30065})
      EXPECT_EQ(v->getChannel(id)->data, nullptr) << "level channels are never loaded as such";
    file.releaseVoxel(v, nullptr);
  }
  {
    // A point-cloud level chosen for the voxel leaves the packed mesh decoded
    // beside it.
    auto v = packedVoxel();
    addArray<float>(*v, kChPointCloudInfo, 28, {4.0f, 0, 0, 0, 1, 1, 1}, 0, kChannelPointCloudInfo);
    addArray<float>(*v, kChDiskBase, 32, {0, 0, 1, 0.5f, 0.5f, 0, 1.1f, 0}, 0, kChannelPerDisk);
    DefMeshFile file;
    ASSERT_FALSE(file.init(saveOne(dir, std::move(v)).c_str()));
    FixedPointSize size(5.0f);
    file.computePointSizes(&size);
    const int one = 1;
    file.setPackedLevel(&one);
    MeshVoxel *loaded = file.getVoxel(0, nullptr);
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->usePointCloud);
    EXPECT_NE(loaded->getChannel(kChDiskBase)->data, nullptr);
    // Six vertices and four faces show that level 1 was decoded, unlike an unpacked mesh, whose
    // vertex data is skipped once points are chosen.
    EXPECT_EQ(loaded->getChannel(kChVertices)->numElements, 6u);
    EXPECT_NE(loaded->getChannel(kChVertices)->data, nullptr);
    EXPECT_EQ(loaded->getNumFaces(), 4u);
    file.releaseVoxel(loaded, nullptr);
  }
  // Level 1 has vertices here but no face channel, so loading must fail. loadVoxel is used because
  // it hands back the error, whose text has to name the absent channel.
  DefMeshFile file;
  ASSERT_FALSE(file.init(saveOne(dir, packedVoxel(false)).c_str()));
  const int one = 1;
  file.setPackedLevel(&one);
  ErrorCode err;
  EXPECT_EQ(file.loadVoxel(0, nullptr, nullptr, err), nullptr);
  EXPECT_NE(std::string(err.getText().c_str()).find("Packed voxel lacks channel 30065"), std::string::npos);
}

namespace {

/// A viewer at p whose scale tan(a / b) is 1.
struct Viewer : DecodeContext {
  float p[3];
  Viewer(float x, float y, float z) : p{x, y, z} {}
  void getViewParameters(float *a, float *b, float *out, uint8_t) override {
    *a = 0.78539819f;
    *b = 1.0f;
    out[0] = p[0], out[1] = p[1], out[2] = p[2], out[3] = 0;
  }
};

// Copies the positions out so they can be searched. The channel must have data and 12-byte
// elements, as dataSize bytes go into numElements triples of floats.
std::vector<std::array<float, 3>> vertices(const MeshVoxel &v) {
  const MeshChannel *c = v.getChannel(kChVertices);
  std::vector<std::array<float, 3>> out(c->numElements);
  std::memcpy(out.data(), c->data, c->dataSize());
  return out;
}

} // namespace

// Here a viewer, not a fixed level, drives the decoding. Small details seen from 1000 away keep
// the coarse triangle, and large ones seen from 1 away give all of level 1. In the mixed case, y
// and z of 5.4 lie between the 0 of corners 0 and 1 and the 9 of level 1, so neither level alone
// could produce that vertex.
TEST(MeshLoad, PackedGeometryRefinedForAView) {
  TempDir dir;
  struct Case {
    const char *name;
    std::vector<float> detail;
    float viewer[3];
    uint32_t vertices, faces;
    std::array<float, 3> expectVertex;
  } cases[] = {
      {"far viewer: level 0", {1, 1, 1}, {0, 0, 1000}, 3, 1, {1, 0, 0}},
      {"near viewer: level 1", {1000, 1000, 1000}, {0, 0, 1}, 6, 4, {4, 9, 9}},
      // Only corner 0 asks for detail: the edge vertex between corners 0
      // and 1 is built from both corner children, then blended toward
      // its level-1 position.
      {"mixed: blended edge vertex", {1.2f, 0, 0}, {0, 0, 1}, 6, 4, {1.0f, 5.4f, 5.4f}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    DefMeshFile file;
    ASSERT_FALSE(file.init(saveOne(dir, packedVoxel(true, k.detail)).c_str()));
    Viewer viewer(k.viewer[0], k.viewer[1], k.viewer[2]);
    ErrorCode err;
    MeshVoxel *v = file.loadVoxel(0, nullptr, &viewer, err);
    ASSERT_NE(v, nullptr) << err.getText().c_str();
    EXPECT_EQ(v->getChannel(kChVertices)->numElements, k.vertices);
    ASSERT_EQ(v->getNumFaces(), k.faces);
    const uint32_t *f = static_cast<const uint32_t *>(v->getFacesData());
    // Refinement builds a new index list, so each index must point into the vertices actually
    // produced.
    for (uint32_t i = 0; i < 3 * k.faces; ++i)
      EXPECT_LT(f[i], k.vertices);
    bool found = false;
    // The order of the refined vertices is not part of the expectation: the wanted one may be
    // anywhere, within a tolerance for float rounding.
    for (const auto &p : vertices(*v))
      found = found || (std::fabs(p[0] - k.expectVertex[0]) < 1e-4f && std::fabs(p[1] - k.expectVertex[1]) < 1e-4f &&
                        std::fabs(p[2] - k.expectVertex[2]) < 1e-4f);
    EXPECT_TRUE(found);
    for (uint16_t id : {30000, 30001, 30065})
      EXPECT_EQ(v->getChannel(id)->data, nullptr);
    file.releaseVoxel(v, nullptr);
  }
}

// Overwrites one byte at a time, from offset 19 to the end, with three values, and loads the
// result. Either outcome is accepted, a voxel or a null with a non-empty message; what fails the
// test is a null without an explanation, or a crash.
TEST(MeshLoad, DamagedPackedVoxelsGiveErrorsNotCrashes) {
  TempDir dir;
  // Unequal details make the corners of the triangle differ, so the damaged files also pass
  // through the per-triangle refinement and not just a uniform level.
  const std::vector<uint8_t> good = readFile(saveOne(dir, packedVoxel(true, {1.2f, 0, 1000})));
  const std::string path = dir.file("damaged.znmesh");
  Viewer viewer(0, 0, 1);
  const int level = 1;
  for (size_t i = 19; i < good.size(); ++i)
    for (uint8_t value : {uint8_t(0xFF), uint8_t(0x00), uint8_t(0x07)}) {
      // Starts from the good bytes each time, so exactly one position is overwritten.
      auto bad = good;
      bad[i] = value;
      writeFile(path, bad);
      DefMeshFile file;
      // A count of 0 reads as a table without frames: no voxel to load.
      if (file.init(path.c_str()) || file.getNumVoxels() == 0)
        continue;
      // A voxel that does not load says why, at either level.
      ErrorCode err;
      // First load with a viewer; the second, below, passes no context and uses the fixed level
      // instead, so both ways of decoding meet the same damage.
      if (MeshVoxel *v = file.loadVoxel(0, nullptr, &viewer, err))
        file.releaseVoxel(v, nullptr);
      else
        EXPECT_TRUE(err && err.head() && err.head()->message[0]) << "byte " << i;
      file.setPackedLevel(&level);
      ErrorCode packedErr;
      if (MeshVoxel *v = file.loadVoxel(0, nullptr, nullptr, packedErr))
        file.releaseVoxel(v, nullptr);
      else
        EXPECT_TRUE(packedErr && packedErr.head() && packedErr.head()->message[0]) << "byte " << i;
    }
}
