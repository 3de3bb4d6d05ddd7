// Disk levels of mesh voxels: levels, cube, clipping, disks and the
// appended channels.
#include <cmath>

#include <gtest/gtest.h>

#include "znutils/testing/Files.h"
#include "znutils/testing/TempDir.h"
#include "znutils/testing/VoxelFixtures.h"
#include "znutils/meshfile/PointCloud.h"

using namespace ZnTest;
using namespace ZnUtils;

namespace {

/// A voxel with one triangle spanning the given extents.
std::unique_ptr<MeshVoxel> triangleVoxel(float sx, float sy, float sz) {
  auto v = std::make_unique<MeshVoxel>();
  addArray<float>(*v, kChVertices, 12, {0, 0, 0, sx, 0, sz, 0, sy, 0}, kChFaces, kChannelPerVertex);
  addArray<uint32_t>(*v, kChFaces, 12, {0, 1, 2}, 0, kChannelFaces);
  return v;
}

std::vector<uint16_t> ids(const MeshVoxel &v, int from) {
  std::vector<uint16_t> out;
  for (int i = from; i < v.numChannels; ++i)
    out.push_back(v.channels[i].channelId);
  return out;
}

} // namespace

TEST(PointCloud, LevelsAndCube) {
  struct Case {
    float sx, sy, sz, pointSize;
    int levels;
    float cubeMin[3], cubeMax[3];
  } cases[] = {
      {9, 9, 0, 1.0f, 5, {-0.5f, -0.5f, -5}, {9.5f, 9.5f, 5}},  // sides 10, 5, 2.5, 1.25, 0.625
      {9, 9, 0, 1e-6f, 8, {-0.5f, -0.5f, -5}, {9.5f, 9.5f, 5}}, // stops at 8 levels
      {4, 2, 1, 100.0f, 1, {-0.5f, -1.5f, -2}, {4.5f, 3.5f, 3}}, // 4 x 2 x 1 becomes a cube of side 5
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.pointSize);
    auto v = triangleVoxel(k.sx, k.sy, k.sz);
    ASSERT_FALSE(v->buildPointCloud(k.pointSize));
    ASSERT_NE(v->pointCloud, nullptr);
    EXPECT_EQ(v->pointCloud->numLevels, k.levels);
    for (int a = 0; a < 3; ++a) {
      EXPECT_FLOAT_EQ(v->pointCloud->box[a], k.cubeMin[a]);
      EXPECT_FLOAT_EQ(v->pointCloud->box[a + 3], k.cubeMax[a]);
    }
    // The root cell holds the triangle: one disk at the top level.
    EXPECT_EQ(v->pointCloud->levelCounts[k.levels - 1], 1);
    const MeshChannel *info = v->getChannel(kChPointCloudInfo);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->numElements, uint32_t(k.levels));
    const float *f = static_cast<const float *>(info->data);
    float side = k.cubeMax[0] - k.cubeMin[0];
    float r = side * 0.8660254f;
    EXPECT_FLOAT_EQ(f[7 * (k.levels - 1)], 3.141592f * r * r);
    EXPECT_FLOAT_EQ(f[1], k.cubeMin[0]);
    EXPECT_GT(v->getMemUsage(), 1320u);
  }
}

TEST(PointCloud, VoxelWithoutFaces) {
  MeshVoxel v;
  addArray<float>(v, kChVertices, 12, {0, 0, 0});
  ASSERT_FALSE(v.buildPointCloud(1.0f));
  EXPECT_EQ(v.pointCloud->numLevels, 1);
  const float *info = static_cast<const float *>(v.getChannel(kChPointCloudInfo)->data);
  EXPECT_EQ(info[0], 3.4028235e38f);
  EXPECT_EQ(info[1], 1e20f);
  EXPECT_EQ(info[4], -1e20f);
  EXPECT_EQ(v.getChannel(kChDiskBase)->numElements, 0u);
}

TEST(PointCloud, ChannelsAndOrder) {
  auto v = triangleVoxel(2, 2, 0);
  // Map channels 1 and 3: S = 4, so level L gets 3000 + 4L .. 3000 + 4L + 3.
  addArray<float>(*v, 1001, 12, {0, 0, 0, 1, 0, 0, 0, 1, 0}, 2001, kChannelPerVertex);
  addArray<uint32_t>(*v, 2001, 12, {0, 1, 2}, 0, kChannelFaces);
  addArray<float>(*v, 1003, 12, {0, 0, 0, 1, 0, 0, 0, 1, 0}, 2003, kChannelPerVertex);
  addArray<uint32_t>(*v, 2003, 12, {0, 1, 2}, 0, kChannelFaces);
  addArray<int32_t>(*v, kChFaceInfo, 12, {0, 0, 7}, 0, kChannelPerFace);
  const int before = v->numChannels;
  ASSERT_FALSE(v->buildPointCloud(2.0f)); // side 3: levels of 3 and 1.5
  const int N = v->pointCloud->numLevels;
  ASSERT_EQ(N, 2);
  std::vector<uint16_t> expected = {10, 100, 101};
  for (int L = 0; L < N; ++L)
    for (int j = 0; j < 4; ++j)
      expected.push_back(uint16_t(3000 + 4 * L + j));
  for (uint16_t base : {200, 300})
    for (int L = 0; L < N; ++L)
      expected.push_back(uint16_t(base + L));
  EXPECT_EQ(ids(*v, before), expected);
  // 10, the disks, the UVW block, the normals, and the materials with channel 6.
  EXPECT_EQ(v->numChannels - before, N * (4 + 2) + 1 + N);
  EXPECT_EQ(v->getChannel(3000)->elementSize, 0u) << "map channel 0 does not exist";
  EXPECT_EQ(v->getChannel(3001)->elementSize, 48u);
  EXPECT_EQ(v->getChannel(3002)->numElements, 0u);

  // The UVW transform maps a point of the triangle to its map coordinates:
  // here the map is the world x/y halved.
  const MeshChannel *top = v->getChannel(uint16_t(3000 + 4 * (N - 1) + 1));
  ASSERT_EQ(top->numElements, 1u);
  const float *m = static_cast<const float *>(top->data);
  const float p[3] = {0.5f, 0.5f, 0};
  for (int row = 0; row < 2; ++row) {
    float uvw = m[9 + row];
    for (int col = 0; col < 3; ++col)
      uvw += m[3 * col + row] * p[col];
    EXPECT_NEAR(uvw, 0.25f, 1e-5) << row;
  }
  EXPECT_EQ(static_cast<const int32_t *>(v->getChannel(uint16_t(300 + N - 1))->data)[0], 7);
  const float *normal = static_cast<const float *>(v->getChannel(uint16_t(200 + N - 1))->data);
  EXPECT_FLOAT_EQ(normal[2], 1.0f) << "without vertex normals the disk's own normal";
  const float *disk = static_cast<const float *>(v->getChannel(uint16_t(100 + N - 1))->data);
  EXPECT_FLOAT_EQ(disk[6], 3 * 0.8660254f);

  // Building again replaces the octree.
  ASSERT_FALSE(v->buildPointCloud(2.0f));
  EXPECT_EQ(v->pointCloud->numLevels, 2);
}

TEST(PointCloud, ClippingAgainstACell) {
  const float a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, c[3] = {0, 1, 0};
  float out[9][3];
  struct Case {
    float cmin[3], cmax[3];
    int vertices;
  } cases[] = {
      {{-1, -1, -1}, {2, 2, 2}, 3},      // fully inside
      {{0, 0, 0}, {1, 1, 1}, 3},         // lies in the cell's face z = 0: kept, zero area
      {{2, 2, 2}, {3, 3, 3}, 0},         // apart
      {{0.25f, -1, -1}, {2, 2, 2}, 3},   // two corners cut away
      {{-1, -1, -1}, {0.75f, 2, 2}, 4},  // one corner cut away
      {{0.25f, 0.25f, -1}, {0.3f, 0.3f, 1}, 4}, // a square window inside the triangle
  };
  for (const Case &k : cases)
    EXPECT_EQ(clipTriangleToCell(a, b, c, k.cmin, k.cmax, out), k.vertices);
  // A corner-heavy cut yields the hexagon of a triangle through a box.
  const float lo[3] = {0.1f, 0.1f, -1}, hi[3] = {0.8f, 0.8f, 1};
  int n = clipTriangleToCell(a, b, c, lo, hi, out);
  EXPECT_EQ(n, 5);
  for (int i = 0; i < n; ++i) {
    EXPECT_GE(out[i][0], 0.1f - 1e-6f);
    EXPECT_LE(out[i][0] + out[i][1], 1.0f + 1e-6f);
  }
}

TEST(PointCloud, RejectsFaceIndicesOutOfRange) {
  MeshVoxel v;
  addArray<float>(v, kChVertices, 12, {0, 0, 0});
  addArray<uint32_t>(v, kChFaces, 12, {0, 1, 2});
  EXPECT_TRUE(v.buildPointCloud(1.0f));
}
