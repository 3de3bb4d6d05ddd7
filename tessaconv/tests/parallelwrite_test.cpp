// The file written on the worker pool is byte for byte the file written on
// one thread, for several thread counts and for both the converter's
// splitting and a plain save of prepared voxels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TestMeshes.h"
#include "znutils/core/CLocale.h"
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
  const ZnUtils::CLocaleScope c; // the file's numbers have a "."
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

/// The tool's output for `input` with `options`, at each thread count; all
/// must be the same bytes.
void expectSameAtEveryThreadCount(const std::string &input, const std::string &options, const std::string &dir) {
  std::string reference;
  for (const char *threads : {"1", "2", "8"}) {
    // The same output name each time: the file records the name it was written to.
    const std::string output = dir + "/out.znmesh";
    const std::string cmd = std::string("ZUNO_NUM_THREADS=") + threads + " '" + ZN_TESSACONV_PATH + "' '" + input +
                            "' '" + output + "' " + options + " -verboseLevel 0 > /dev/null 2>&1";
    ASSERT_EQ(ZnTest::runCommand(cmd).exitCode, 0) << threads << " " << options;
    const std::string bytes = readAll(output);
    ASSERT_GT(bytes.size(), 1000u);
    if (reference.empty())
      reference = bytes;
    else
      EXPECT_TRUE(bytes == reference) << "output differs at " << threads << " threads with " << options;
  }
}

TEST(ParallelWrite, WholeFileIsTheSameAtEveryThreadCount) {
  ZnTest::TempDir dir;
  const std::string input = dir.path() + "/grid.ply";
  writeGridPly(input, 120); // 28322 triangles: many pieces, several batches
  expectSameAtEveryThreadCount(input, "-facesPerVoxel 300", dir.path());
}

// A binary PLY grid centred on the origin with its triangles shuffled, large
// enough that all workers partition the first levels of the cut; with both
// signs of zero, NaN coordinates and degenerate triangles.
void writeShuffledGridPly(const std::string &path, uint32_t side) {
  std::vector<float> p;
  uint32_t state = 2;
  auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  const float half = static_cast<float>(side / 2);
  for (uint32_t y = 0; y < side; ++y)
    for (uint32_t x = 0; x < side; ++x) {
      float px = static_cast<float>(x) - half, py = static_cast<float>(y) - half;
      float pz = static_cast<float>(next() % 5) - 2.0f;
      if (px == 0.0f && y % 2)
        px = -0.0f;
      if (py == 0.0f && x % 3 == 0)
        py = -0.0f;
      if (pz == 0.0f && next() % 2)
        pz = -0.0f;
      p.insert(p.end(), {px, py, pz});
    }
  for (uint32_t i : {1000u, 70000u, 123457u})
    p[3 * i + i % 3] = std::nanf("");
  std::vector<int32_t> f;
  for (uint32_t y = 0; y + 1 < side; ++y)
    for (uint32_t x = 0; x + 1 < side; ++x) {
      const int32_t a = int32_t(y * side + x), b = a + 1, c = a + int32_t(side), d = c + 1;
      f.insert(f.end(), {a, b, d});
      if ((x + y) % 97)
        f.insert(f.end(), {a, d, c});
      else
        f.insert(f.end(), {a, a, c}); // two corners alike
      if ((x * 7 + y) % 331 == 0)
        f.insert(f.end(), {a, b, a + 2}); // three in a row
    }
  const size_t triangles = f.size() / 3;
  for (size_t t = triangles - 1; t > 0; --t) {
    const size_t u = next() % (t + 1);
    for (int k = 0; k < 3; ++k)
      std::swap(f[3 * t + k], f[3 * u + k]);
  }
  FILE *out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fprintf(out, "ply\nformat binary_little_endian 1.0\nelement vertex %u\nproperty float x\nproperty float y\n"
                    "property float z\nelement face %zu\nproperty list uchar int vertex_indices\nend_header\n",
               side * side, triangles);
  std::fwrite(p.data(), sizeof(float), p.size(), out); // little-endian host
  for (size_t t = 0; t < triangles; ++t) {
    std::fputc(3, out);
    std::fwrite(&f[3 * t], sizeof(int32_t), 3, out);
  }
  ASSERT_EQ(std::fclose(out), 0);
}

// Coordinates in the denormal range: pool workers flush such values to
// zero, so every thread must compute with the same control for the pieces'
// boxes to come out alike.
TEST(ParallelWrite, DenormalCoordinatesAreTheSameAtEveryThreadCount) {
  ZnTest::TempDir dir;
  const std::string input = dir.path() + "/tiny.ply";
  {
    FILE *f = std::fopen(input.c_str(), "w");
    ASSERT_NE(f, nullptr);
    const ZnUtils::CLocaleScope c; // the file's numbers have a "."
    const int side = 100;
    std::fprintf(f, "ply\nformat ascii 1.0\nelement vertex %d\nproperty float x\nproperty float y\n"
                    "property float z\nelement face %d\nproperty list uchar int vertex_indices\nend_header\n",
                 side * side, 2 * (side - 1) * (side - 1));
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        const double s = (x + y) % 3 ? 1e-3 : 1e-42; // a third of the grid denormal
        std::fprintf(f, "%.9g %.9g %.9g\n", x * s, y * s, ((x * 7 + y * 13) % 17) * 1e-41);
      }
    for (int y = 0; y + 1 < side; ++y)
      for (int x = 0; x + 1 < side; ++x) {
        const int a = y * side + x, b = a + 1, c = a + side, d = c + 1;
        std::fprintf(f, "3 %d %d %d\n3 %d %d %d\n", a, b, d, a, d, c);
      }
    ASSERT_EQ(std::fclose(f), 0);
  }
  expectSameAtEveryThreadCount(input, "-facesPerVoxel 500", dir.path());
}

TEST(ParallelWrite, ParallelTopOfTheCutIsTheSameAtEveryThreadCount) {
  ZnTest::TempDir dir;
  const std::string input = dir.path() + "/shuffled.ply";
  writeShuffledGridPly(input, 401); // about 320k triangles, first cuts at zero
  for (const char *options : {"-facesPerVoxel 300", "-facesPerVoxel 200000"}) {
    SCOPED_TRACE(options);
    expectSameAtEveryThreadCount(input, options, dir.path());
  }
}

/// Deterministic scatter in [0, 1).
float scatter(uint32_t &state) {
  state = state * 1664525u + 1013904223u;
  return static_cast<float>(state >> 8) / 16777216.0f;
}

// A znmesh of every kind a frame can hold: a mesh voxel to cut, an instance
// source kept whole (passed through), an instance of it, hair, particles
// and the preview.
void writeMixedInput(const std::string &path) {
  MemoryMeshSource src;
  uint32_t state = 7;
  MeshVoxel &mesh = src.addVoxel(0, kVoxelMesh, MeshBBox{});
  buildStrip(mesh, 20000, 1.0f, true);
  auto *pos = static_cast<float *>(mesh.getChannel(kChVertices)->data);
  for (uint32_t i = 0; i < 3 * 20000; ++i)
    pos[3 * i + 1] += 40.0f * scatter(state);
  src.frames[0].back().box = vertexBox(mesh);

  MeshVoxel &whole = src.addVoxel(0, kVoxelMesh | kVoxelInstanceSource | kVoxelHidden, MeshBBox{});
  buildStrip(whole, 12000, 0.5f, true);
  src.frames[0].back().box = vertexBox(whole);
  MeshVoxel &instance = src.addVoxel(0, kVoxelMesh | kVoxelInstance, src.frames[0].back().box);
  addValues<int32_t>(instance, kChInstanceSource, 4, {1}, 0, kChannelBlock);

  MeshVoxel &hair = src.addVoxel(0, kVoxelHair, MeshBBox{});
  std::vector<float> hp, hw;
  std::vector<uint32_t> counts;
  for (uint32_t strand = 0; strand < 3000; ++strand) {
    const uint32_t length = 2 + strand % 7;
    counts.push_back(length);
    const float x = 100.0f * scatter(state), y = 100.0f * scatter(state);
    for (uint32_t k = 0; k < length; ++k) {
      hp.insert(hp.end(), {x, y, static_cast<float>(k)});
      hw.push_back(0.05f + 0.01f * static_cast<float>(k));
    }
  }
  addValues(hair, kChHairVertices, 12, hp, kChHairStrands, kChannelPerVertex);
  addValues(hair, kChHairStrands, 4, counts, 0, kChannelStrandCounts);
  addValues(hair, 16, 4, hw, kChHairStrands, kChannelPerVertex);
  src.frames[0].back().box = MeshBBox::fromFloats(std::vector<float>{0, 0, 0, 100, 100, 9}.data());

  MeshVoxel &particles = src.addVoxel(0, kVoxelParticles, MeshBBox{});
  std::vector<float> pp, ps;
  for (uint32_t i = 0; i < 40000; ++i) {
    pp.insert(pp.end(), {scatter(state), scatter(state), scatter(state)});
    ps.push_back(0.01f);
  }
  addValues(particles, kChParticles, 12, pp, 0, kChannelPerParticle);
  addValues(particles, 31, 4, ps, 0, kChannelPerParticle);
  src.frames[0].back().box = MeshBBox::fromFloats(std::vector<float>{0, 0, 0, 1, 1, 1}.data());

  MeshVoxel &preview = src.addVoxel(0, kVoxelPreview, MeshBBox{});
  buildStrip(preview, 2);
  src.frames[0].back().box = vertexBox(preview);
  ASSERT_TRUE(src.saveToFile(path.c_str()));
}

TEST(ParallelWrite, EveryVoxelKindIsTheSameAtEveryThreadCount) {
  ZnTest::TempDir dir;
  const std::string input = dir.path() + "/mixed.znmesh";
  writeMixedInput(input);
  for (const char *options : {"-facesPerVoxel 700 -segmentsPerVoxel 900 -particlesPerVoxel 1500",
                              "-mergeVoxels -facesPerVoxel 1000 -segmentsPerVoxel 2000 -particlesPerVoxel 4000",
                              "-facesPerVoxel 2000 -pointSize 0.5"}) {
    SCOPED_TRACE(options);
    expectSameAtEveryThreadCount(input, options, dir.path());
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
