// Object information tables, object user attributes and preview filters.
#include <gtest/gtest.h>

#include "znutils/testing/Files.h"
#include "znutils/testing/TempDir.h"
#include "znutils/testing/VoxelFixtures.h"
#include "znutils/meshfile/MeshObjectInfo.h"
#include "znutils/meshfile/PreviewFilters.h"

using namespace ZnTest;
using namespace ZnUtils;

namespace {

// Saving takes two calls: with a null buffer the table only reports its size, and with a buffer of
// that size it writes. Both return an error that is false on success. The table must not change
// between the calls, or the size would no longer fit.
std::vector<uint8_t> saved(MeshObjectInfoTable &t) {
  uint32_t size = 0;
  EXPECT_FALSE(t.save(nullptr, &size));
  std::vector<uint8_t> bytes(size);
  EXPECT_FALSE(t.save(bytes.data(), &size));
  return bytes;
}

} // namespace

TEST(ObjectInfo, StoredSizesAndSums) {
  MeshObjectInfoTable empty;
  EXPECT_EQ(saved(empty).size(), 24u);

  MeshObjectInfoTable t;
  MeshObjectInfo o(7, CharString("ab"));
  o.setPreviewRange(1, 3);
  t.addObject(o);
  // Counts for an object add up: two calls give 10 + 10 = 20 and 4 + 4 = 8, read back from the
  // first two words.
  t.addCounts(0, 10, 4);
  t.addCounts(0, 10, 4);
  t.setNumVoxels(5);
  t.setVoxelRange(0, 2, 4);
  t.setVoxelRange(3, 9, 9); // beyond the objects: ignored
  std::vector<uint8_t> bytes = saved(t);
  // The 24-byte header is followed by 34 bytes for the object, 32 fixed ones and the two letters
  // of its name. An object's size therefore depends on its name, and the fields behind the name
  // move with it.
  ASSERT_EQ(bytes.size(), 24u + 34);
  Bytes b{bytes};
  EXPECT_EQ(b.u32(0), 20u);
  EXPECT_EQ(b.u32(4), 8u);
  EXPECT_EQ(b.u32(16), 5u);
  EXPECT_EQ(b.u32(20), 1u);
  EXPECT_EQ(b.u32(24), 7u);
  EXPECT_EQ(b.u32(28), 2u);
  EXPECT_EQ(bytes[32], 'a');
  // The name occupies bytes 32 and 33, so the object's remaining fields start at 34.
  EXPECT_EQ(b.u32(34 + 16), 2u) << "voxelFirst";

  // Resetting clears the counts but keeps the object, its name and preview range, and the voxel
  // count of 5, as the table loaded below shows.
  t.resetCounters();
  t.setVoxelRange(0, 1, 2);
  bytes = saved(t);
  EXPECT_EQ(Bytes{bytes}.u32(0), 0u);
  EXPECT_EQ(Bytes{bytes}.u32(4), 0u);

  MeshObjectInfoTable back;
  ASSERT_FALSE(back.load(bytes.data(), bytes.size()));
  ASSERT_EQ(back.getNumObjects(), 1);
  EXPECT_STREQ(back.getObject(0).name.c_str(), "ab");
  EXPECT_EQ(back.getObject(0).previewEnd, 3);
  EXPECT_EQ(back.getObject(0).flag2, 1);
  EXPECT_EQ(back.numVoxels, 5u);
}

TEST(ObjectInfo, DamagedTablesAreRefused) {
  MeshObjectInfoTable t;
  t.addObject(MeshObjectInfo(1, CharString("name")));
  t.addObject(MeshObjectInfo(2, CharString("other")));
  std::vector<uint8_t> bytes = saved(t);
  // Each cut-off length is tried, from no bytes to one short of the full table, so a missing check
  // at any field would be caught.
  for (size_t n = 0; n < bytes.size(); ++n) {
    MeshObjectInfoTable back;
    EXPECT_TRUE(back.load(bytes.data(), n)) << n;
  }
  // Offset 20 holds the number of objects and 28 the length of the first name. The values are far
  // too large for the data or, with the top bit set, negative when read as signed.
  struct Case {
    size_t at;
    uint32_t value;
  } cases[] = {{20, 0x7FFFFFFF}, {20, 0x80000000}, {28, 2000}, {28, 0xFFFFFFFF}};
  for (const Case &k : cases) {
    auto bad = bytes;
    putU32(bad, k.at, k.value);
    MeshObjectInfoTable back;
    EXPECT_TRUE(back.load(bad.data(), bad.size())) << k.at;
  }
}

TEST(ObjectInfo, ChannelReadAndWrite) {
  MeshVoxel v;
  // Twenty-four zero bytes are a valid stored table with no objects.
  std::vector<uint8_t> empty(24, 0);
  addBytes(v, kChMeshObjects, 24, 1, empty.data(), 0, kChannelBlock);
  MeshObjectInfoTable *t = nullptr;
  // Channel 36 is absent, so the pointer stays null rather than receiving an empty table.
  readObjectInfoChannel(&v, t, kChHairObjects);
  EXPECT_EQ(t, nullptr);
  readObjectInfoChannel(&v, t, kChMeshObjects);
  ASSERT_NE(t, nullptr);
  t->addObject(MeshObjectInfo(3, CharString("x")));
  // Writing hands the table over: the pointer comes back null and must not be deleted. The channel
  // also has to grow, since the added object takes 32 + 1 = 33 bytes.
  writeObjectInfoChannel(&v, t, kChMeshObjects);
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(v.getChannel(kChMeshObjects)->elementSize, 24u + 33);
  readObjectInfoChannel(&v, t, kChMeshObjects);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->getObject(0).id, 3);
  MeshObjectInfoTable *keep = t;
  writeObjectInfoChannel(&v, t, kChParticleObjects);
  EXPECT_EQ(t, keep) << "without the channel the table stays with the caller";
  // The failed write left the table with the test, which therefore has to delete it.
  delete t;
}

// A channel of the table's size that claims more than one element, or has
// no data, is made anew: the table is one element, and a missing buffer was
// written at address 0.
TEST(ObjectInfo, ChannelOfTheRightSizeButWrongShapeIsMadeAnew) {
  std::vector<uint8_t> empty(48, 0);
  for (bool noData : {false, true}) {
    MeshVoxel v;
    MeshChannel *c = addBytes(v, kChMeshObjects, 24, 2, empty.data(), 0, kChannelBlock);
    if (noData)
      c->freeData();
    // A new table saves to 24 bytes, the same as the channel's element size. Only the element
    // count or the missing buffer can reveal that the channel must be replaced.
    auto *t = new MeshObjectInfoTable;
    writeObjectInfoChannel(&v, t, kChMeshObjects);
    EXPECT_EQ(t, nullptr);
    const MeshChannel *w = v.getChannel(kChMeshObjects);
    EXPECT_EQ(w->elementSize, 24u);
    EXPECT_EQ(w->numElements, 1u) << noData;
    ASSERT_NE(w->data, nullptr);
  }
}

TEST(ObjectInfo, UserAttributesChannel) {
  ObjectUserAttributes attrs;
  attrs.resize(1);
  ObjectAttributeRecord r;
  r.names = PtrArray<CharString>::allocate(1);
  r.names[0] = CharString("a");
  attrs.setObject(0, r);
  MeshChannel c;
  ASSERT_TRUE(attrs.save(c));
  EXPECT_EQ(c.channelId, kChObjectUserAttributes);
  EXPECT_EQ(c.elementSize, 1u);
  // Six words make 24 bytes, the letter adds 1 and a final word 4, for 29 in all. The channel is a
  // plain run of bytes, so the size is in numElements.
  ASSERT_EQ(c.numElements, 29u);
  std::vector<uint8_t> bytes = channelBytes(&c);
  Bytes b{bytes};
  for (size_t i = 0; i < 6; ++i)
    EXPECT_EQ(b.u32(4 * i), (std::vector<uint32_t>{1, 1, 2, 1, 1, 1})[i]);
  EXPECT_EQ(bytes[24], 'a');
  EXPECT_EQ(b.u32(25), 0u);

  ObjectAttribute a;
  a.name = "colour";
  a.values = PtrArray<CharString>::allocate(2);
  a.values[0] = "red";
  a.values[1] = "";
  a.objectIndex = 4;
  r.attributes = PtrArray<ObjectAttribute>::allocate(1);
  r.attributes[0] = a;
  // Setting object 0 again replaces its record, so the second save holds the name and the new
  // attribute.
  attrs.setObject(0, r);
  MeshChannel d;
  ASSERT_TRUE(attrs.save(d));
  // The attribute adds 33 bytes, giving 62. The empty second value still takes 4 of them, and the
  // last word is the object index 4.
  EXPECT_EQ(d.numElements, 29u + 16 + 6 + 4 + 3 + 4);
  EXPECT_EQ(Bytes{channelBytes(&d)}.u32(d.numElements - 4), 4u);
  // These channels belong to no voxel, so the test has to free the buffers that save() gave them.
  c.freeData();
  d.freeData();
}

TEST(ObjectInfo, PreviewFilters) {
  MeshVoxel v;
  // Each triangle, vertex and particle carries its own number as its value, so the data shows
  // which elements survived and where they moved.
  addArray<uint32_t>(v, kChFaces, 12, {0, 0, 0, 1, 1, 1, 2, 2, 2});
  addArray<uint32_t>(v, kChFaceInfo, 12, {10, 0, 0, 11, 0, 0, 12, 0, 0});
  addArray<float>(v, kChHairVertices, 12, {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4});
  addArray<uint32_t>(v, kChHairStrands, 4, {2, 1, 2});
  addArray<float>(v, kChParticles, 12, {0, 0, 0, 1, 1, 1});
  uint8_t mask = 0x5; // elements 0 and 2
  // Two bits cannot cover three triangles, so the filter does nothing rather than guess at the
  // third.
  filterPreviewFaces(&v, {&mask, 1, 2});
  EXPECT_EQ(v.getNumFaces(), 3u) << "fewer bits than triangles";
  filterPreviewFaces(&v, {&mask, 1, 3});
  // Bits count from the lowest, so 0x5 keeps triangles 0 and 2. The last one moves down into the
  // second place, and its face information, 12, moves with it.
  ASSERT_EQ(v.getNumFaces(), 2u);
  EXPECT_EQ(static_cast<uint32_t *>(v.getFacesData())[3], 2u);
  EXPECT_EQ(static_cast<uint32_t *>(v.getChannel(kChFaceInfo)->data)[3], 12u);
  EXPECT_EQ(v.getChannel(kChFaceInfo)->numElements, 2u) << "one face-information element per triangle";

  filterPreviewStrands(&v, {&mask, 1, 3});
  // Strands have 2, 1 and 2 vertices. Dropping the middle one removes vertex 2 alone and leaves
  // vertices 0, 1, 3 and 4. Float 6 starts the third remaining vertex and is therefore 3.
  EXPECT_EQ(v.getNumHairStrands(), 2u);
  EXPECT_EQ(v.getChannel(kChHairVertices)->numElements, 4u);
  EXPECT_EQ(static_cast<float *>(v.getChannel(kChHairVertices)->data)[6], 3.0f);

  uint8_t second = 0x2;
  filterPreviewParticles(&v, {&second, 1, 0});
  EXPECT_EQ(v.getNumParticles(), 2u) << "an empty mask changes nothing";
  filterPreviewParticles(&v, {&second, 1, 2});
  EXPECT_EQ(v.getNumParticles(), 1u);
  EXPECT_EQ(static_cast<float *>(v.getChannel(kChParticles)->data)[0], 1.0f);
  // A null voxel is accepted and ignored.
  filterPreviewFaces(nullptr, {&mask, 1, 3});

  // Damaged previews: a face-information channel shorter than the faces is
  // left as it is, and a strand count running past the vertices ends the
  // strands there; either was moved from past the channel's data.
  MeshVoxel d;
  addArray<uint32_t>(d, kChFaces, 12, {0, 0, 0, 1, 1, 1, 2, 2, 2});
  addArray<uint32_t>(d, kChFaceInfo, 12, {10, 0, 0});
  addArray<float>(d, kChHairVertices, 12, {0, 0, 0, 1, 1, 1, 2, 2, 2});
  addArray<uint32_t>(d, kChHairStrands, 4, {1, 5});
  filterPreviewFaces(&d, {&mask, 1, 3});
  EXPECT_EQ(d.getNumFaces(), 2u);
  EXPECT_EQ(d.getChannel(kChFaceInfo)->numElements, 1u);
  // Both strands are selected, but the second claims 5 vertices when 3 - 1 = 2 are left. It is
  // dropped, leaving one strand with one vertex.
  uint8_t all = 0x3;
  filterPreviewStrands(&d, {&all, 1, 2});
  EXPECT_EQ(d.getNumHairStrands(), 1u);
  EXPECT_EQ(d.getChannel(kChHairVertices)->numElements, 1u);
}
