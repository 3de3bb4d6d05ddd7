// VoxelBuilder: the channels it adds, and refusals that leave the voxel as
// it was.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "znutils/meshfile/MeshFormat.h"
#include "znutils/meshfile/MeshVoxel.h"
#include "znutils/meshfile/VoxelBuilder.h"

using namespace ZnUtils;

TEST(VoxelBuilder, SharedOwnedAndCopiedChannels) {
  MeshVoxel voxel;
  VoxelBuilder build(voxel);
  std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  // Three elements of 12 bytes cover the nine floats. The channel stores the caller's pointer, so
  // the vector must outlive its use and must not be resized meanwhile.
  MeshChannel *shared = build.shared(kChVertices, kChFaces, kChannelPerVertex, 12, 3, positions.data());
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->data, positions.data());
  const uint32_t faces[3] = {0, 1, 2};
  MeshChannel *copy = build.copy(kChFaces, 0, kChannelFaces, 12, 1, faces);
  ASSERT_NE(copy, nullptr);
  // The copy has its own memory, so the source array may go away afterwards.
  EXPECT_NE(copy->data, static_cast<const void *>(faces));
  EXPECT_EQ(copy->as<uint32_t>()[2], 2u);
  build.exportInfo(CharString());
  // An empty text adds no channel, so only the vertices and faces are counted.
  EXPECT_EQ(voxel.numChannels, 2);
  build.exportInfo(CharString("made by a test"));
  ASSERT_NE(voxel.getChannel(kChExportInfo), nullptr);
  VoxelBuilder::release(&voxel);
  EXPECT_EQ(positions[3], 1.0f); // shared data is only detached
}

TEST(VoxelBuilder, RefusalsLeaveTheVoxelUnchanged) {
  MeshVoxel voxel;
  VoxelBuilder build(voxel);
  // 2^33 elements do not fit a 32-bit count. 2^32, used for the copy below, is the first value
  // that does not.
  EXPECT_EQ(build.owned(kChVertices, 0, kChannelPerVertex, 12, uint64_t(1) << 33), nullptr);
  EXPECT_EQ(build.shared(kChVertices, 0, kChannelPerVertex, 12, uint64_t(1) << 33, nullptr), nullptr);
  EXPECT_EQ(build.copy(kChVertices, 0, kChannelPerVertex, 12, uint64_t(1) << 32, nullptr), nullptr);
  EXPECT_EQ(voxel.numChannels, 0);
  // Releasing a null voxel must be accepted.
  VoxelBuilder::release(nullptr);
}
