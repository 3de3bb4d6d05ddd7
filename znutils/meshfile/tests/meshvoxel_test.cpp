// Voxels and channels in memory: lookup, strings, ownership, memory
// accounting, instance transforms and the preview lookup.
#include <cmath>
#include <algorithm>
#include <array>
#include <cstring>

#include <gtest/gtest.h>

#include "znutils/testing/Files.h"
#include "znutils/testing/TempDir.h"
#include "znutils/testing/VoxelFixtures.h"

using namespace ZnTest;
using namespace ZnUtils;

// A voxel answers getChannel() in two ways, by a scan in insertion order or, once channelsSorted
// is set, by a search that relies on ascending channelId. The two differ only when an id occurs
// twice, which is why the table holds 5 twice.
TEST(MeshVoxel, ChannelLookupInBothModes) {
  MeshVoxel v;
  EXPECT_EQ(v.getChannel(0), nullptr);
  // Sorting an empty voxel switches it to the sorted search, which must cope with zero records.
  // The first addChannel() afterwards drops the flag again, as the check for 0 after the loop
  // shows.
  v.sortChannels();
  EXPECT_EQ(v.getChannel(0), nullptr) << "empty sorted table";

  // Ids 5, 1, 5, 9: the unsorted scan finds the first 5, the sorted search the last.
  for (uint16_t id : {5, 1, 5, 9}) {
    MeshChannel *c = v.addChannel();
    // numChannels already counts the new record here, so the first 5 gets 1 element and the second
    // gets 3. That number is what tells the two apart below. The final 0 means no buffer is
    // allocated.
    c->init(4, id == 5 ? uint32_t(v.numChannels) : 1u, id, 0, 0, 0);
  }
  EXPECT_EQ(v.channelsSorted, 0);
  EXPECT_EQ(v.getChannel(5)->numElements, 1u);
  // The stable sort keeps the two 5s in insertion order, giving 1, 5 (1 element), 5 (3 elements),
  // 9. The last 5 is then surely the one with 3 elements.
  std::stable_sort(v.channels, v.channels + v.numChannels,
                   [](const MeshChannel &a, const MeshChannel &b) { return a.channelId < b.channelId; });
  // Sorting the array directly bypasses sortChannels(), so the flag has to be set by hand or
  // getChannel() would go on scanning.
  v.channelsSorted = 1;
  EXPECT_EQ(v.getChannel(5)->numElements, 3u);
  // These absent ids fall before the first entry, into each gap between different ids and past the
  // last one, up to the largest 16-bit id.
  for (uint16_t id : {0, 2, 6, 10, 65535})
    EXPECT_EQ(v.getChannel(id), nullptr) << id;
  EXPECT_EQ(v.getChannel(9)->channelId, 9);
  EXPECT_EQ(v.getChannel(1)->channelId, 1);
}

TEST(MeshVoxel, ChannelRecords) {
  MeshChannel c;
  ASSERT_TRUE(c.initString(13, nullptr));
  EXPECT_EQ(c.channelId, 0) << "null text leaves the record unchanged";
  // Empty text is not the same as null text: it is stored as one element of one byte, the
  // terminating zero, so the channel is valid and has data.
  ASSERT_TRUE(c.initString(13, ""));
  EXPECT_EQ(c.elementSize, 1u);
  EXPECT_EQ(c.numElements, 1u);
  EXPECT_EQ(c.flags, uint32_t(kChannelBlock | kChannelOwnsData));
  EXPECT_EQ(static_cast<char *>(c.data)[0], 0);
  EXPECT_TRUE(c.isValid());
  c.freeData();
  EXPECT_EQ(c.data, nullptr);
  EXPECT_NE(c.flags & kChannelOwnsData, 0u) << "freeing keeps the flag";

  // A borrowed buffer stays with its owner.
  int32_t owned[3] = {1, 2, 3};
  MeshChannel b;
  // With a last argument of 0 the record does not get the ownership flag. freeData() then only
  // forgets the pointer; releasing it would hand a stack array to the heap.
  b.init(4, 3, 50, 0, 0, 0);
  b.data = owned;
  EXPECT_TRUE(b.isValid());
  b.freeData();
  EXPECT_EQ(b.data, nullptr);
  EXPECT_EQ(owned[2], 3);

  MeshChannel a;
  // A last argument of 1 allocates 12 x 10 = 120 bytes and marks the record as their owner.
  ASSERT_TRUE(a.init(12, 10, 0, 1, 1, 1));
  EXPECT_NE(a.data, nullptr);
  EXPECT_NE(a.flags & kChannelOwnsData, 0u);
  void *before = a.data;
  // Asking again for a buffer that is already there succeeds and keeps it, so pointers into the
  // data stay good and nothing leaks.
  EXPECT_TRUE(a.allocateData());
  EXPECT_EQ(a.data, before);
  a.freeData();
  MeshChannel huge;
  // The product needs nearly 64 bits; in 32-bit arithmetic it would wrap to 1 and a one-byte
  // allocation would seem to succeed.
  EXPECT_FALSE(huge.init(0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0, 1)) << "an impossible size fails cleanly";
}

TEST(MeshVoxel, MemoryUsage) {
  MeshVoxel v;
  EXPECT_EQ(v.getMemUsage(), 1320u);
  v.addChannel()->init(12, 10, 0, 0, 0, 1);
  // Each record costs 24 bytes on top of the empty voxel's 1320, and its buffer adds 12 x 10 =
  // 120.
  EXPECT_EQ(v.getMemUsage(), 1320u + 24 + 120);
  v.addChannel()->init(12, 10, 4, 0, 0, 0);
  EXPECT_EQ(v.getMemUsage(), 1320u + 24 + 120 + 24) << "a record without data counts 24";

  // An attachment takes part in the accounting only through the MemoryReport it returns, so this
  // pair of stubs gives a fixed 1000 bytes to look for in the total.
  struct Report : MemoryReport {
    uint64_t getByteCount() const override { return 1000; }
  };
  struct Attachment : VoxelAttachment {
    Report report;
    const MemoryReport *getMemoryReport() const override { return &report; }
  };
  // The voxel takes ownership of the attachment, and its reported bytes are added to those of the
  // channels.
  v.setAttachment(std::make_unique<Attachment>());
  EXPECT_EQ(v.getMemUsage(), 1320u + 24 + 120 + 24 + 1000);

  // Freeing the data removes the records along with their buffers and ends the attachment's share
  // too, since the total returns to exactly 1320.
  v.freeData();
  EXPECT_EQ(v.numChannels, 0);
  EXPECT_EQ(v.getMemUsage(), 1320u);
}

// Channel records hold raw pointers to buffers they own. Copying them would leave two voxels
// owning one buffer, so both the copy constructor and assignment yield a voxel without channels.
TEST(MeshVoxel, CopyingGivesAnEmptyVoxel) {
  MeshVoxel a;
  a.addChannel()->init(4, 1, 0, 0, 0, 1);
  a.voxelIndex = 7;
  MeshVoxel b(a);
  EXPECT_EQ(b.numChannels, 0);
  // The target gets a channel of its own first, so the assignment has something to discard. The
  // source keeps its channel throughout.
  b.addChannel()->init(4, 1, 0, 0, 0, 1);
  b = a;
  EXPECT_EQ(b.numChannels, 0);
  EXPECT_EQ(b.frameIndex, MeshVoxel::kNoFrame);
  EXPECT_EQ(a.numChannels, 1);
}

namespace {

/// Instance key bytes: matrix columns, 4 bytes padding, offset as doubles.
std::vector<uint8_t> key(const std::array<float, 9> &m, double ox, double oy, double oz) {
  // Nine floats fill bytes 0 to 35, the zeros at 36 to 39 remain as padding, and three doubles
  // fill 40 to 63.
  std::vector<uint8_t> b(64, 0);
  std::memcpy(b.data(), m.data(), 36);
  double o[3] = {ox, oy, oz};
  std::memcpy(b.data() + 40, o, 24);
  return b;
}

} // namespace

TEST(MeshVoxel, InstanceTransforms) {
  MeshVoxel v;
  float out[12];
  // Without instance data the float version reports failure but still writes a usable result, the
  // identity matrix and a zero offset. The array is uninitialised before the call, so these values
  // can only come from it.
  EXPECT_FALSE(v.getInstanceTransformFloat(out, 0.5f));
  EXPECT_EQ(std::vector<float>(out, out + 12), (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
  int32_t source = -1;
  EXPECT_FALSE(v.getInstanceSource(&source));

  std::vector<uint8_t> keys = key({1, 0, 0, 0, 1, 0, 0, 0, 1}, 0, 0, 0);
  // The second key scales by 3 and moves by (10, 20, 30), so results between the keys are easy to
  // work out. Keys lie back to back, 64 bytes each.
  std::vector<uint8_t> second = key({3, 0, 0, 0, 3, 0, 0, 0, 3}, 10, 20, 30);
  keys.insert(keys.end(), second.begin(), second.end());
  addBytes(v, kChInstanceTransforms, 64, 2, keys.data());
  uint32_t src = 4;
  addBytes(v, kChInstanceSource, 4, 1, &src);
  EXPECT_TRUE(v.getInstanceSource(&source));
  EXPECT_EQ(source, 4);

  // Valid times run from 0 to 1 inclusive. Halfway, the scale is 1 + 0.5 x (3 - 1) = 2 and the x
  // offset 0.5 x 10 = 5. Negative zero equals zero and passes; NaN compares false with both bounds
  // and must still be refused.
  struct Case {
    float t;
    bool ok;
    float scale, offsetX;
  } cases[] = {{0.0f, true, 1, 0},  {-0.0f, true, 1, 0}, {1.0f, true, 3, 10}, {0.5f, true, 2, 5},
               {1.0001f, false, 0, 0}, {NAN, false, 0, 0}, {-0.1f, false, 0, 0}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.t);
    InstanceTransform tm{};
    // This marker lies outside every expected result, so a failing call that wrote to the
    // structure would show.
    tm.offset[0] = -99;
    EXPECT_EQ(v.getInstanceTransform(&tm, k.t), k.ok);
    if (!k.ok) {
      EXPECT_EQ(tm.offset[0], -99) << "untouched on failure";
      continue;
    }
    EXPECT_NEAR(tm.m[0][0], k.scale, 1e-5);
    EXPECT_NEAR(tm.m[2][2], k.scale, 1e-5);
    EXPECT_EQ(tm.m[2][3], tm.m[2][2]) << "the fourth lane repeats the third";
    EXPECT_NEAR(tm.offset[0], k.offsetX, 1e-5);
    EXPECT_EQ(tm.offset[3], tm.offset[2]);
  }
  // One key: every t in (0, 1] gives it.
  MeshVoxel one;
  // With a single key there is no second one to blend with. out[0] is its scale and out[11] the z
  // offset, the last of the twelve floats.
  addBytes(one, kChInstanceTransforms, 64, 1, second.data());
  for (float t : {0.25f, 1.0f}) {
    ASSERT_TRUE(one.getInstanceTransformFloat(out, t));
    EXPECT_EQ(out[0], 3.0f);
    EXPECT_EQ(out[11], 30.0f);
  }
}

// Channels 47 and 48 whose elements are shorter than what is read from
// them (a damaged file) give no instance: reading them went past their data.
TEST(MeshVoxel, InstanceChannelsWithShortElementsGiveNoInstance) {
  const uint8_t bytes[64] = {};
  MeshVoxel source;
  // The source index is read as 4 bytes, so a 2-byte element is too short. The caller's -1 must
  // survive the refusal.
  addBytes(source, kChInstanceSource, 2, 1, bytes);
  int32_t index = -1;
  EXPECT_FALSE(source.getInstanceSource(&index));
  EXPECT_EQ(index, -1);

  MeshVoxel transforms;
  // The two elements together hold 64 bytes, as much as one whole key, so comparing the total with
  // one key would not catch them.
  addBytes(transforms, kChInstanceTransforms, 32, 2, bytes); // 32-byte keys, 64 are read
  InstanceTransform tm{};
  EXPECT_FALSE(transforms.getInstanceTransform(&tm, 0.5f));
}

TEST(MeshVoxel, FindPreviewVoxel) {
  MemorySource empty;
  EXPECT_EQ(findPreviewVoxel(&empty), nullptr);
  // With no voxels to choose from, the source is never asked for one.
  EXPECT_EQ(empty.gets, 0);

  MemorySource s;
  s.add(std::make_unique<MeshVoxel>(), kVoxelPreview);
  s.add(std::make_unique<MeshVoxel>(), kVoxelMesh);
  // The hidden flag does not rule a preview out. Index 2 wins over the preview at index 0, and the
  // hair voxel at index 3 is passed over despite its higher index.
  s.add(std::make_unique<MeshVoxel>(), kVoxelPreview | kVoxelHidden);
  s.add(std::make_unique<MeshVoxel>(), kVoxelHair);
  EXPECT_EQ(findPreviewVoxel(&s), s.voxels[2].get()) << "the highest preview index";
  // One get means the choice is made from the flags alone, and only the chosen voxel is fetched.
  EXPECT_EQ(s.gets, 1);
}

TEST(MeshFormat, StoredConstantsRowByRow) {
  // The numbers the files hold, as the format fixes them.
  struct Row {
    const char *name;
    // The second number is a literal on purpose: renumbering a constant would still compile, but
    // files already written would be misread.
    uint64_t value, stored;
  } rows[] = {
      {"version", kMeshVersion, 4096},
      {"voxel table entry", uint64_t(kVoxelTableEntrySize), 36},
      {"channel header", uint64_t(kChannelHeaderSize), 16},
      {"largest raw channel", kCompressThreshold, 16},
      {"mesh voxel", kVoxelMesh, 0x1},
      {"preview voxel", kVoxelPreview, 0x2},
      {"hair voxel", kVoxelHair, 0x4},
      {"particle voxel", kVoxelParticles, 0x10},
      {"instance source", kVoxelInstanceSource, 0x20000000},
      {"instance voxel", kVoxelInstance, 0x40000000},
      {"hidden", kVoxelHidden, 0x80000000u},
      {"per vertex", kChannelPerVertex, 0x1},
      {"faces", kChannelFaces, 0x2},
      {"block", kChannelBlock, 0x4},
      {"per face", kChannelPerFace, 0x8},
      {"compressed", kChannelCompressed, 0x10},
      {"sets", kChannelSets, 0x20},
      {"per disk", kChannelPerDisk, 0x40},
      {"point-cloud levels", kChannelPointCloudInfo, 0x80},
      {"owns its data", kChannelOwnsData, 0x400},
      {"per strand", kChannelPerStrand, 0x800},
      {"strand counts", kChannelStrandCounts, 0x1000},
      {"per particle", kChannelPerParticle, 0x2000},
      {"packed level shift", uint64_t(kPackedLevelShift), 26},
      {"vertices", kChVertices, 0},
      {"triangles", kChFaces, 1},
      {"normals", kChNormals, 4},
      {"normal faces", kChNormalFaces, 5},
      {"face information", kChFaceInfo, 6},
      {"velocities", kChVelocities, 7},
      {"sets data", kChSetsData, 8},
      {"point-cloud level information", kChPointCloudInfo, 10},
      {"mesh object information", kChMeshObjects, 12},
      {"user attributes", kChUserAttributes, 13},
      {"hair vertices", kChHairVertices, 14},
      {"strand vertex counts", kChHairStrands, 15},
      {"particle positions", kChParticles, 30},
      {"hair object information", kChHairObjects, 36},
      {"particle object information", kChParticleObjects, 37},
      {"exporter information", kChExportInfo, 39},
      {"first frame", kChFirstFrame, 45},
      {"instance transforms", kChInstanceTransforms, 47},
      {"instance source index", kChInstanceSource, 48},
      {"instance list", kChInstanceList, 49},
      {"object user attributes", kChObjectUserAttributes, 54},
      {"point-cloud disks", kChDiskBase, 100},
      {"point-cloud normals", kChDiskNormalBase, 200},
      {"point-cloud material ids", kChDiskMaterialBase, 300},
      {"map values", kChMapVertexBase, 1000},
      {"map faces", kChMapFaceBase, 2000},
      {"point-cloud UVW transforms", kChDiskUVWBase, 3000},
      {"first packed level", kChPackedFirst, 30000},
      {"last packed level", kChPackedLast, 37039},
      {"map channels", uint64_t(kMaxMapChannels), 100},
  };
  for (const Row &r : rows)
    EXPECT_EQ(r.value, r.stored) << r.name;
  // The length is given explicitly because the magic ends in a zero byte that counts; a string
  // built from the pointer alone would stop after six characters.
  EXPECT_EQ(std::string(kMeshMagic, 7), std::string("znmesh\0", 7));
  EXPECT_EQ(std::string(kOldMeshMagic, 4), "zuno");
  // The empty box is inside out, its minimum above its maximum. The first real point therefore
  // replaces both: min(1e20, x) and max(-1e20, x) are both x.
  EXPECT_EQ(kEmptyBoxMin, 1e20f);
  EXPECT_EQ(kEmptyBoxMax, -1e20f);
}
