// Reader settings and queries: primitive counts with instances, ids,
// visibility, preview masks, set resolution and the first frame.
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>

#include "znutils/testing/Files.h"
#include "znutils/testing/TempDir.h"
#include "znutils/testing/VoxelFixtures.h"
#include "znutils/testing/VtableSlots.h"
#include "znutils/meshfile/DefMeshFile.h"

using namespace ZnTest;
using namespace ZnUtils;

namespace {

std::unique_ptr<MeshVoxel> meshWithInstances(std::vector<uint32_t> instances) {
  auto v = makeMeshVoxel();
  if (!instances.empty())
    addArray<uint32_t>(*v, kChInstanceList, 4, instances, 0, kChannelBlock);
  return v;
}

std::unique_ptr<MeshVoxel> instanceOf(uint32_t source) {
  auto v = std::make_unique<MeshVoxel>();
  addArray<uint32_t>(*v, kChInstanceSource, 4, {source}, 0, kChannelBlock);
  return v;
}

} // namespace

TEST(MeshQuery, PrimitiveCountsIncludeInstances) {
  TempDir dir;
  MemorySource s;
  s.add(meshWithInstances({2, 3}), kVoxelMesh | kVoxelInstanceSource);
  s.add(meshWithInstances({2, 3}), kVoxelMesh | kVoxelInstanceSource | kVoxelHidden);
  s.add(instanceOf(0), kVoxelMesh | kVoxelInstance);
  s.add(instanceOf(1), kVoxelMesh | kVoxelInstance);
  s.add(meshWithInstances({}), kVoxelMesh | kVoxelHidden);
  s.add(meshWithInstances({}), kVoxelHair);
  std::string path = dir.file("inst.znmesh");
  ASSERT_TRUE(s.saveToFile(path.c_str()));

  DefMeshFile file;
  ASSERT_FALSE(file.init(path.c_str()));
  // Voxel 0: itself and two instances, 3 x 2 triangles; voxel 1 (hidden
  // source): its two instances; voxel 4 hidden: nothing; hair not asked for.
  EXPECT_EQ(file.getTotalPrimitiveCount(kVoxelMesh), 10u);
  int32_t visible = -1;
  EXPECT_EQ(file.getVoxelPrimitiveCount(0, &visible), 2);
  EXPECT_EQ(visible, 2);
  // The counts are cached: a second count reads nothing from the file.
  std::filesystem::resize_file(path, 0);
  EXPECT_EQ(file.getTotalPrimitiveCount(kVoxelMesh), 10u);

  // A loaded voxel is counted from memory; hiding an instance lowers the count.
  DefMeshFile loaded;
  const std::string second = dir.file("inst2.znmesh");
  ASSERT_TRUE(s.saveToFile(second.c_str()));
  ASSERT_FALSE(loaded.init(second.c_str()));
  MeshVoxel *v = loaded.getVoxel(0, nullptr);
  uint8_t bits = 0x29; // voxels 0, 3 and 5 shown; 1, 2 and 4 hidden
  loaded.setVoxelVisibility({&bits, 1, 6});
  EXPECT_EQ(loaded.getVoxelFlags(2) & kVoxelHidden, kVoxelHidden);
  EXPECT_EQ(loaded.getVoxelFlags(3) & kVoxelHidden, 0u);
  EXPECT_EQ(loaded.getTotalPrimitiveCount(kVoxelMesh), (1u + 1) * 2 + 1 * 2);
  loaded.releaseVoxel(v, nullptr);

  // Fewer bits than voxels changes nothing.
  uint8_t none = 0;
  loaded.setVoxelVisibility({&none, 1, 5});
  EXPECT_EQ(loaded.getVoxelFlags(0) & kVoxelHidden, 0u);
}

// An instance list whose elements are shorter than the 32-bit indices read
// from it gives no instances, whether the voxel is loaded or read from its
// record: the indices lay past its data.
TEST(MeshQuery, InstanceListWithShortElementsGivesNoInstances) {
  TempDir dir;
  MemorySource s;
  auto v = makeMeshVoxel();
  const uint8_t two[2] = {0x7F, 0x7F};
  addBytes(*v, kChInstanceList, 2, 1, two, 0, kChannelBlock);
  s.add(std::move(v), kVoxelMesh | kVoxelInstanceSource);
  const std::string path = dir.file("short.znmesh");
  ASSERT_TRUE(s.saveToFile(path.c_str()));
  for (bool load : {false, true}) {
    SCOPED_TRACE(load);
    DefMeshFile file;
    ASSERT_FALSE(file.init(path.c_str()));
    MeshVoxel *held = load ? file.getVoxel(0, nullptr) : nullptr;
    int32_t visible = -1;
    EXPECT_EQ(file.getVoxelPrimitiveCount(0, &visible), 2);
    EXPECT_EQ(visible, 0);
    if (held)
      file.releaseVoxel(held, nullptr);
  }
}

TEST(MeshQuery, ACutVoxelRecordStillCountsFromTheHeadersBeforeTheCut) {
  TempDir dir;
  MemorySource s;
  s.add(makeMeshVoxel(), kVoxelMesh);
  std::string path = dir.file("cut.znmesh");
  ASSERT_TRUE(s.saveToFile(path.c_str()));
  DefMeshFile file;
  ASSERT_FALSE(file.init(path.c_str()));
  // The face channel's header (12-byte elements, 2 triangles, id 1 on
  // nothing) comes second in the voxel record; cut the file right after it.
  const std::vector<uint8_t> raw = readFile(path);
  const std::string bytes(raw.begin(), raw.end());
  const char faces[12] = {12, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0};
  const size_t at = bytes.find(std::string(faces, sizeof faces));
  ASSERT_NE(at, std::string::npos);
  std::filesystem::resize_file(path, at + kChannelHeaderSize);
  int32_t visible = -1;
  EXPECT_EQ(file.getVoxelPrimitiveCount(0, &visible), 2);
  EXPECT_EQ(file.getTotalPrimitiveCount(kVoxelMesh), 2u);
}

TEST(MeshQuery, InstanceVoxelsResolveToTheirSource) {
  TempDir dir;
  MemorySource s;
  s.add(meshWithInstances({1}), kVoxelMesh | kVoxelInstanceSource);
  s.add(instanceOf(0), kVoxelMesh | kVoxelInstance);
  std::string path = dir.file("inst.znmesh");
  ASSERT_TRUE(s.saveToFile(path.c_str()));
  DefMeshFile file;
  ASSERT_FALSE(file.init(path.c_str()));
  MeshVoxel *v = file.getVoxel(1, nullptr);
  ASSERT_TRUE(resolveInstanceVoxel(&file, &v, nullptr, nullptr));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->voxelIndex, 0);
  ASSERT_TRUE(resolveInstanceVoxel(&file, &v, nullptr, nullptr)) << "not an instance: unchanged";
  EXPECT_EQ(v->voxelIndex, 0);
  file.releaseVoxel(v, nullptr);
  EXPECT_FALSE(resolveInstanceVoxel(nullptr, &v, nullptr, nullptr));
}

TEST(MeshQuery, IdMapAndNameIdPairs) {
  DefMeshFile file;
  EXPECT_EQ(file.mapId(17), 17);
  Table<int32_t> map;
  for (int32_t v : {5, 6, 7})
    map.append(v);
  file.setIdMap(map);
  struct Case {
    int32_t id, mapped;
  } cases[] = {{0, 5}, {2, 7}, {3, 0}, {-1, 0}};
  for (const Case &k : cases)
    EXPECT_EQ(file.mapId(k.id), k.mapped) << k.id;

  Table<NameIdPair> pairs;
  pairs.append({CharString("a"), 3});
  file.setNameIdPairs(pairs);
  EXPECT_EQ(file.getNumNameIdPairs(), 1);
  EXPECT_EQ(file.getNameIdPair(0).id, 3);
  EXPECT_STREQ(file.getNameIdPair(0).name.c_str(), "a");
  EXPECT_EQ(file.getNameIdPair(4).id, 0);
  const int32_t extra = 9;
  EXPECT_EQ(*file.getExtraValue(), -1);
  file.setExtraValue(&extra);
  EXPECT_EQ(*file.getExtraValue(), 9);
}

namespace {

struct Resolver : SetResolver {
  int calls = 0;
  SetResolution resolveSetName(const char *name) override {
    ++calls;
    return {CharString(name), name[0] == 'm' ? 42 : 1};
  }
};

std::string savePreviewFile(const TempDir &dir, bool firstFrame) {
  auto preview = makePreviewVoxel();
  if (firstFrame)
    addArray<float>(*preview, kChFirstFrame, 4, {12.5f});
  // A second triangle, so that masks have something to select.
  MeshChannel *faces = preview->getChannel(kChFaces);
  faces->freeData();
  uint32_t tris[6] = {0, 1, 2, 2, 1, 0};
  faces->init(12, 2, kChFaces, 0, kChannelFaces, 1);
  std::memcpy(faces->data, tris, sizeof tris);
  MemorySource s;
  s.add(makeMeshVoxel(), kVoxelMesh);
  s.add(std::move(preview), kVoxelPreview);
  std::string path = dir.file("preview.znmesh");
  EXPECT_TRUE(s.saveToFile(path.c_str()));
  return path;
}

} // namespace

TEST(MeshQuery, PreviewMasksSetsAndFirstFrame) {
  TempDir dir;
  std::string path = savePreviewFile(dir, true);
  struct Case {
    int bits;
    uint8_t mask;
    uint32_t faces, lastIndex;
  } cases[] = {{0, 0, 2, 0}, {1, 0x1, 2, 0}, {2, 0x2, 1, 0}, {2, 0x3, 2, 0}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.bits);
    DefMeshFile file;
    ASSERT_FALSE(file.init(path.c_str()));
    file.setPreviewFaceMask({&k.mask, 1, k.bits});
    MeshVoxel *v = file.getVoxel(1, nullptr);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->getNumFaces(), k.faces);
    const uint32_t *f = static_cast<const uint32_t *>(v->getFacesData());
    EXPECT_EQ(f[0], k.faces == 1 ? 2u : 0u) << "a selected triangle moves to the front";
    file.releaseVoxel(v, nullptr);
  }

  DefMeshFile file;
  MeshFileSettings settings;
  float first = -1;
  settings.firstFrameOut = &first;
  file.setSettings(&settings);
  EXPECT_EQ(first, -1.0f) << "nothing before init";
  ASSERT_FALSE(file.init(path.c_str()));
  file.setSettings(&settings);
  EXPECT_EQ(first, 12.5f);

  SetResolution none = file.resolveSet(0);
  EXPECT_EQ(none.value, 0);
  Resolver resolver;
  file.setCurrentFrame(0);
  file.setSetResolver(&resolver);
  EXPECT_EQ(file.resolveSet(0).value, 42) << "material 0 is named m";
  EXPECT_EQ(file.resolveSet(1).value, 0);
  EXPECT_EQ(resolver.calls, 1) << "resolved once per frame";
  file.setCurrentFrame(0);
  EXPECT_EQ(file.resolveSet(0).value, 42);
  EXPECT_EQ(resolver.calls, 2);
}

// A first-frame channel shorter than the float read from it hands out
// nothing: the four bytes lay past its data.
TEST(MeshQuery, ShortFirstFrameChannelHandsOutNothing) {
  TempDir dir;
  auto preview = makePreviewVoxel();
  const uint8_t two[2] = {0x48, 0x41};
  addBytes(*preview, kChFirstFrame, 2, 1, two);
  MemorySource s;
  s.add(std::move(preview), kVoxelPreview);
  const std::string path = dir.file("short.znmesh");
  ASSERT_TRUE(s.saveToFile(path.c_str()));
  DefMeshFile file;
  ASSERT_FALSE(file.init(path.c_str()));
  MeshFileSettings settings;
  float first = -1;
  settings.firstFrameOut = &first;
  file.setSettings(&settings);
  EXPECT_EQ(first, -1.0f);
}

#ifdef ZN_TEST_HAS_VTABLE_SLOTS
using ZnTest::vtableSlot;

TEST(MeshFileInterface, OperationsInTheirSlots) {
  // The mesh file's 36 operations follow the 28 of every mesh source (the
  // destructor counted once); in the vtable the destructor takes two slots,
  // so operation k sits in slot k + 1.
  struct Row {
    const char *name;
    ptrdiff_t offset; ///< slot
    int order;
  };
  using List = ErrorCode (MeshFile::*)(const Table<CharString> &, const char *);
  using One = ErrorCode (MeshFile::*)(const char *);
  const Row rows[] = {
      {"init(list)", vtableSlot(static_cast<List>(&MeshFile::init)), 28},
      {"init(name)", vtableSlot(static_cast<One>(&MeshFile::init)), 29},
      {"close", vtableSlot(&MeshFile::close), 30},
      {"computePointSizes", vtableSlot(&MeshFile::computePointSizes), 31},
      {"setFps", vtableSlot(&MeshFile::setFps), 32},
      {"setSmoothNormals", vtableSlot(&MeshFile::setSmoothNormals), 33},
      {"setBoundsFlags", vtableSlot(&MeshFile::setBoundsFlags), 34},
      {"setPreviewFaces", vtableSlot(&MeshFile::setPreviewFaces), 35},
      {"setPreviewHairs", vtableSlot(&MeshFile::setPreviewHairs), 36},
      {"setUseFaceSets", vtableSlot(&MeshFile::setUseFaceSets), 37},
      {"setUseFullNames", vtableSlot(&MeshFile::setUseFullNames), 38},
      {"setVoxelVisibility", vtableSlot(&MeshFile::setVoxelVisibility), 39},
      {"setPreviewFaceMask", vtableSlot(&MeshFile::setPreviewFaceMask), 40},
      {"setPreviewHairMask", vtableSlot(&MeshFile::setPreviewHairMask), 41},
      {"setUseTransforms", vtableSlot(&MeshFile::setUseTransforms), 42},
      {"setHairWidthMultiplier", vtableSlot(&MeshFile::setHairWidthMultiplier), 43},
      {"setVoxelFileData", vtableSlot(&MeshFile::setVoxelFileData), 44},
      {"setPreviewParticles", vtableSlot(&MeshFile::setPreviewParticles), 45},
      {"setPreviewParticleMask", vtableSlot(&MeshFile::setPreviewParticleMask), 46},
      {"setParticleWidthMultiplier", vtableSlot(&MeshFile::setParticleWidthMultiplier), 47},
      {"setSettings", vtableSlot(&MeshFile::setSettings), 48},
      {"setThreadManager", vtableSlot(&MeshFile::setThreadManager), 49},
      {"setSetResolver", vtableSlot(&MeshFile::setSetResolver), 50},
      {"setPackedLevel", vtableSlot(&MeshFile::setPackedLevel), 51},
      {"setLodScale", vtableSlot(&MeshFile::setLodScale), 52},
      {"setDecodeOption", vtableSlot(&MeshFile::setDecodeOption), 53},
      {"setExtraValue", vtableSlot(&MeshFile::setExtraValue), 54},
      {"getExtraValue", vtableSlot(&MeshFile::getExtraValue), 55},
      {"setIdMap", vtableSlot(&MeshFile::setIdMap), 56},
      {"mapId", vtableSlot(&MeshFile::mapId), 57},
      {"setErrorReport", vtableSlot(&MeshFile::setErrorReport), 58},
      {"getNumNameIdPairs", vtableSlot(&MeshFile::getNumNameIdPairs), 59},
      {"getNameIdPair", vtableSlot(&MeshFile::getNameIdPair), 60},
      {"setNameIdPairs", vtableSlot(&MeshFile::setNameIdPairs), 61},
      {"reserved", vtableSlot(&MeshFile::reserved), 62},
      {"getTotalPrimitiveCount", vtableSlot(&MeshFile::getTotalPrimitiveCount), 63},
  };
  for (const Row &r : rows)
    EXPECT_EQ(r.offset, ptrdiff_t(r.order + 1)) << r.name;
  // The mesh source's own operations end just before the first of these.
  EXPECT_EQ(vtableSlot(&MeshInterface::getSetIndex), ptrdiff_t(27 + 1));
}
#endif
