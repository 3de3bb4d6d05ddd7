/*
 * Checks how VoxelMerge joins the voxels of one kind into a single voxel. Each merge test builds a
 * source in memory, creates a VoxelMerge over it, calls mergeVoxels with a voxel kind and then
 * reads the result through getVoxel, which has nothing to return before that call. Expected
 * channels are written out in full, so index offsets, zero filling and transforms can be followed
 * by hand. The object table test works on tables alone and needs no source.
 */
#include <gtest/gtest.h>

#include "TestMeshes.h"
#include "tessaconv/VoxelMerge.h"
#include "znutils/core/TraceTransform.h"
#include "znutils/meshfile/MeshObjectInfo.h"

using namespace TcTest;

namespace {

/// Two mesh voxels of 3 and 5 vertices, 1 and 2 triangles; velocities and
/// face info as asked.
void buildPair(MemoryMeshSource &src, bool velocitiesFirst, bool velocitiesSecond, bool infoSecond) {
  MeshVoxel &a = src.addVoxel(0, kVoxelMesh, MeshBBox{});
  addValues<float>(a, kChVertices, 12, {0, 0, 0, 1, 0, 0, 0, 1, 0}, kChFaces, kChannelPerVertex);
  addValues<uint32_t>(a, kChFaces, 12, {0, 1, 2}, 0, kChannelFaces);
  if (velocitiesFirst)
    addValues<float>(a, kChVelocities, 12, std::vector<float>(9, 1.0f), kChFaces, kChannelPerVertex);
  MeshVoxel &b = src.addVoxel(0, kVoxelMesh, MeshBBox{});
  addValues<float>(b, kChVertices, 12, std::vector<float>(15, 2.0f), kChFaces, kChannelPerVertex);
  addValues<uint32_t>(b, kChFaces, 12, {0, 1, 2, 2, 3, 4}, 0, kChannelFaces);
  if (velocitiesSecond)
    addValues<float>(b, kChVelocities, 12, std::vector<float>(15, 3.0f), kChFaces, kChannelPerVertex);
  if (infoSecond)
    addValues<uint32_t>(b, kChFaceInfo, 4, {7, 8}, 0, kChannelPerFace);
  // All vertices of the first voxel lie between 0 and 1 and those of the second at the single
  // point (2, 2, 2), so the merged box shows whether both were counted.
  src.frames[0][0].box = vertexBox(a);
  src.frames[0][1].box = vertexBox(b);
}

} // namespace

TEST(VoxelMerge, AppendsVerticesAndOffsetsIndices) {
  MemoryMeshSource src;
  buildPair(src, false, false, false);
  VoxelMerge merge(&src, nullptr);
  merge.mergeVoxels(kVoxelMesh);
  ASSERT_EQ(merge.getNumVoxels(), 1);
  MeshVoxel *m = merge.getVoxel(0, nullptr);
  EXPECT_EQ(m->getChannel(kChVertices)->numElements, 8u);
  // The first voxel has 3 vertices, so the second one's indices 0, 1, 2, 2, 3, 4 become 3, 4, 5,
  // 5, 6, 7.
  EXPECT_EQ(channelValues<uint32_t>(*m, kChFaces), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 5, 6, 7}));
  float b[6];
  merge.getVoxelBBox(b, 0);
  // The box is stored as minimum x, y, z and then maximum x, y, z: b[0] comes from the first voxel
  // and b[3] from the second.
  EXPECT_EQ(b[0], 0.0f);
  EXPECT_EQ(b[3], 2.0f);
}

TEST(VoxelMerge, ChannelsMissingInSomeVoxelsAreZeroFilled) {
  struct Case {
    bool velocitiesFirst, velocitiesSecond;
    std::vector<float> expectedVelocityX; // x of each of the 8 merged vertices
  } cases[] = {
      {false, true, {0, 0, 0, 3, 3, 3, 3, 3}},
      {true, false, {1, 1, 1, 0, 0, 0, 0, 0}}, // padded to the final vertex count
  };
  for (const Case &c : cases) {
    MemoryMeshSource src;
    buildPair(src, c.velocitiesFirst, c.velocitiesSecond, true);
    VoxelMerge merge(&src, nullptr);
    merge.mergeVoxels(kVoxelMesh);
    MeshVoxel *m = merge.getVoxel(0, nullptr);
    const auto vel = channelValues<float>(*m, kChVelocities);
    // Eight merged vertices with three floats each, even though only one input voxel has
    // velocities.
    ASSERT_EQ(vel.size(), 24u);
    for (size_t i = 0; i < 8; ++i)
      EXPECT_EQ(vel[3 * i], c.expectedVelocityX[i]) << "vertex " << i;
    // Only the second voxel has face info, so the first voxel's one triangle gets 0 ahead of 7 and
    // 8.
    EXPECT_EQ(channelValues<uint32_t>(*m, kChFaceInfo), (std::vector<uint32_t>{0, 7, 8}));
  }
}

TEST(VoxelMerge, AChannelOfAnotherElementSizeIsNotAppended) {
  MemoryMeshSource src;
  buildPair(src, false, false, false);
  addValues<uint32_t>(*src.frames[0][0].voxel, kChFaceInfo, 4, {7}, 0, kChannelPerFace);
  // Four 32-bit numbers at 8 bytes per element make two elements, which fits the two triangles.
  // Only the element size disagrees with the first voxel.
  addValues<uint32_t>(*src.frames[0][1].voxel, kChFaceInfo, 8, {1, 2, 3, 4}, 0, kChannelPerFace);
  VoxelMerge merge(&src, nullptr);
  merge.mergeVoxels(kVoxelMesh);
  MeshVoxel *m = merge.getVoxel(0, nullptr);
  // One 4-byte value per merged triangle: the 8-byte values are left out.
  EXPECT_EQ(channelValues<uint32_t>(*m, kChFaceInfo), (std::vector<uint32_t>{7, 0, 0}));
}

TEST(VoxelMerge, ChannelsAreSortedAndKindsWithoutVoxelsAddNothing) {
  MemoryMeshSource src;
  buildPair(src, true, true, true);
  VoxelMerge merge(&src, nullptr);
  merge.mergeVoxels(kVoxelHair);
  // Asking for a kind the source lacks must not leave an empty voxel behind, or the mesh merged
  // next would not be voxel 0.
  EXPECT_EQ(merge.getNumVoxels(), 0);
  merge.mergeVoxels(kVoxelMesh);
  ASSERT_EQ(merge.getNumVoxels(), 1);
  const MeshVoxel *m = merge.getVoxel(0, nullptr);
  // The strict comparison also rules out two channels with the same id.
  for (int32_t i = 1; i < m->numChannels; ++i)
    EXPECT_LT(m->channels[i - 1].channelId, m->channels[i].channelId);
  EXPECT_EQ(merge.getVoxelFlags(0), kVoxelMesh);
}

TEST(VoxelMerge, HairStrandsAreConcatenated) {
  MemoryMeshSource src;
  for (uint32_t k = 0; k < 2; ++k) {
    MeshVoxel &h = src.addVoxel(0, kVoxelHair, MeshBBox{});
    // Voxel k holds one strand of k + 2 points, so the strands have 2 and 3 points.
    addValues<float>(h, kChHairVertices, 12, std::vector<float>(3 * (k + 2), float(k)), kChHairStrands,
                     kChannelPerVertex);
    addValues<uint32_t>(h, kChHairStrands, 4, {k + 2}, 0, kChannelStrandCounts);
  }
  VoxelMerge merge(&src, nullptr);
  merge.mergeVoxels(kVoxelHair);
  ASSERT_EQ(merge.getNumVoxels(), 1);
  MeshVoxel *m = merge.getVoxel(0, nullptr);
  // Strand entries are point counts and not indices, so they are joined without an offset;
  // together they give the 5 vertices checked next.
  EXPECT_EQ(channelValues<uint32_t>(*m, kChHairStrands), (std::vector<uint32_t>{2, 3}));
  EXPECT_EQ(m->getChannel(kChHairVertices)->numElements, 5u);
}

TEST(VoxelMerge, ObjectTablesCollapseToOneObject) {
  for (int objects : {1, 3}) {
    MeshObjectInfoTable t;
    for (int k = 0; k < objects; ++k)
      t.addObject(MeshObjectInfo(10 + k, CharString("obj")));
    t.setPreviewPrimitives(42);
    VoxelMerge::mergeObjectInfo(&t);
    ASSERT_EQ(t.getNumObjects(), 1);
    const MeshObjectInfo &o = t.getObject(0);
    // A table with one object keeps that object and its id. Several are replaced by a new one with
    // id 1 that spans all 42 preview primitives.
    if (objects == 1) {
      EXPECT_EQ(o.id, 10);
    } else {
      EXPECT_EQ(o.id, 1);
      EXPECT_TRUE(o.name == "merged_objects");
      EXPECT_EQ(o.previewEnd, 42);
      EXPECT_EQ(t.previewPrimitives, 42u);
    }
  }
  // A null table is accepted; the test passes if the call returns.
  VoxelMerge::mergeObjectInfo(nullptr);
}

TEST(VoxelMerge, InstanceTransformMovesPositionsNormalsAndVelocities) {
  // One triangle under a mirroring key (x negated, y doubled) with offset
  // (10, 0, 0): positions take matrix and offset, velocities the matrix,
  // normals the cofactor basis, negated for a negative determinant.
  MemoryMeshSource src;
  MeshVoxel &v = src.addVoxel(0, kVoxelMesh, MeshBBox{});
  addValues<float>(v, kChVertices, 12, {1, 1, 1, 2, 1, 1, 1, 2, 1}, kChFaces, kChannelPerVertex);
  addValues<uint32_t>(v, kChFaces, 12, {0, 1, 2}, 0, kChannelFaces);
  addValues<float>(v, kChNormals, 12, {1, 0, 0, 0, 1, 0, 0, 0, 1}, kChNormalFaces, kChannelPerVertex);
  addValues<uint32_t>(v, kChNormalFaces, 12, {0, 1, 2}, 0, kChannelFaces);
  addValues<float>(v, kChVelocities, 12, {1, 1, 1, 0, 0, 0, 0, 0, 0}, kChFaces, kChannelPerVertex);
  ZnUtils::TraceTransform key{};
  const float m[9] = {-1, 0, 0, 0, 2, 0, 0, 0, 1}; // columns
  std::copy(m, m + 9, key.m.e);
  key.offset[0] = 10;
  // Both keys are equal, so the result does not depend on which of them is used.
  std::vector<ZnUtils::TraceTransform> keys{key, key};
  VoxelBuilder(v).copy(kChInstanceTransforms, 0, kChannelBlock, 64, 2, keys.data());
  src.frames[0][0].box = vertexBox(v);
  VoxelMerge merge(&src, nullptr);
  merge.mergeVoxels(kVoxelMesh);
  ASSERT_EQ(merge.getNumVoxels(), 1);
  MeshVoxel *out = merge.getVoxel(0, nullptr);
  // The first vertex (1, 1, 1) becomes (-1 + 10, 2, 1) = (9, 2, 1).
  EXPECT_EQ(channelValues<float>(*out, kChVertices), (std::vector<float>{9, 2, 1, 8, 2, 1, 9, 4, 1}));
  // The same matrix without the offset: (1, 1, 1) becomes (-1, 2, 1).
  EXPECT_EQ(channelValues<float>(*out, kChVelocities), (std::vector<float>{-1, 2, 1, 0, 0, 0, 0, 0, 0}));
  // The cofactors of diag(-1, 2, 1) are (2, -1, -2). The determinant is -2, so they are negated to
  // (-2, 1, 2), and the results are not scaled to unit length.
  EXPECT_EQ(channelValues<float>(*out, kChNormals), (std::vector<float>{-2, 0, 0, 0, 1, 0, 0, 0, 2}));
}
