// The file written on the worker pool is byte for byte the file written on
// one thread, for several thread counts and for both the converter's
// splitting and a plain save of prepared voxels.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TestMeshes.h"
#include "znutils/core/PBufStream.h"
#include "znutils/core/WinThreadManager.h"
#include "znutils/meshfile/PrepareVoxels.h"
#include "znutils/testing/Command.h"
#include "znutils/testing/TempDir.h"

using namespace TcTest;

namespace {

std::string readAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A bumpy grid as ASCII PLY, with per-vertex normals so that several
// channels of different sizes are deflated per piece.
void writeGridPly(const std::string &path, int side) {
  FILE *f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fprintf(f, "ply\nformat ascii 1.0\nelement vertex %d\nproperty float x\nproperty float y\n"
                  "property float z\nproperty float nx\nproperty float ny\nproperty float nz\n"
                  "element face %d\nproperty list uchar int vertex_indices\nend_header\n",
               side * side, 2 * (side - 1) * (side - 1));
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      std::fprintf(f, "%d %d %g 0 0 1\n", x, y, 0.01 * ((x * 7 + y * 13) % 17));
  for (int y = 0; y + 1 < side; ++y)
    for (int x = 0; x + 1 < side; ++x) {
      const int a = y * side + x, b = a + 1, c = a + side, d = c + 1;
      std::fprintf(f, "3 %d %d %d\n3 %d %d %d\n", a, b, d, a, d, c);
    }
  ASSERT_EQ(std::fclose(f), 0);
}

TEST(ParallelWrite, WholeFileIsTheSameAtEveryThreadCount) {
  ZnTest::TempDir dir;
  const std::string input = dir.path() + "/grid.ply";
  writeGridPly(input, 120); // 28322 triangles: many pieces, several batches
  std::string reference;
  for (const char *threads : {"1", "2", "8"}) {
    // The same output name each time: the file records the name it was written to.
    const std::string output = dir.path() + "/out.znmesh";
    const std::string cmd = std::string("ZUNO_NUM_THREADS=") + threads + " '" + ZN_TESSACONV_PATH + "' '" + input +
                            "' '" + output + "' -facesPerVoxel 300 -verboseLevel 0 > /dev/null 2>&1";
    ASSERT_EQ(ZnTest::runCommand(cmd).exitCode, 0) << threads;
    const std::string bytes = readAll(output);
    ASSERT_GT(bytes.size(), 1000u);
    if (reference.empty())
      reference = bytes;
    else
      EXPECT_TRUE(bytes == reference) << "output differs at " << threads << " threads";
  }
}

std::string saveOne(MeshVoxel &v, std::vector<uint8_t> &buffer) {
  PBufStream stream;
  stream.setBuffer(buffer.data(), int64_t(buffer.size()));
  EXPECT_FALSE(v.save(&stream));
  return std::string(reinterpret_cast<const char *>(buffer.data()), size_t(stream.getPosition()));
}

std::string saveAll(std::vector<MeshVoxel> &voxels) {
  std::vector<uint8_t> buffer(1 << 20);
  std::string out;
  for (MeshVoxel &v : voxels)
    out += saveOne(v, buffer);
  return out;
}

TEST(ParallelWrite, PreparedVoxelsSaveTheSameBytes) {
  std::vector<MeshVoxel> voxels(12);
  for (size_t i = 0; i < voxels.size(); ++i)
    buildStrip(voxels[i], static_cast<uint32_t>(1 + 40 * i), 1.0f, i % 2 == 0);
  const std::string plain = saveAll(voxels);
  std::vector<MeshVoxel *> ptrs;
  for (MeshVoxel &v : voxels)
    ptrs.push_back(&v);
  WinThreadManager *pool = createWinThreadManager();
  ASSERT_NE(pool, nullptr);
  prepareVoxels(ptrs.data(), static_cast<int32_t>(ptrs.size()), pool, 4);
  WinThreadManager::deleteManager(pool);
  EXPECT_EQ(saveAll(voxels), plain);
  // What was prepared was used up: the next save computes afresh.
  EXPECT_EQ(saveAll(voxels), plain);
}

TEST(ParallelWrite, AChannelChangedAfterPreparingIsWrittenAsItIsNow) {
  MeshVoxel voxel;
  buildStrip(voxel, 50, 1.0f, true);
  MeshVoxel *p = &voxel;
  prepareVoxels(&p, 1, nullptr, 1);
  MeshChannel *vertices = voxel.getChannel(kChVertices);
  MeshChannel copy = *vertices;
  copy.data = nullptr;
  copy.flags &= ~kChannelOwnsData;
  ASSERT_TRUE(copy.init(vertices->elementSize, vertices->numElements - 1, kChVertices, vertices->dependsOnChannelId,
                        vertices->flags & ~kChannelOwnsData, 1));
  std::memcpy(copy.data, vertices->data, copy.dataSize());
  vertices->freeData();
  *vertices = copy;
  std::vector<uint8_t> buffer(1 << 16);
  const std::string prepared = saveOne(voxel, buffer);
  EXPECT_EQ(saveOne(voxel, buffer), prepared);
}

} // namespace
