// Writes the seed corpus of the znmesh reader fuzzer with the library's own
// writer: a mesh and a preview voxel (sets data, object table, exporter
// text), a file of several frames, and an instance of a source voxel.
// Usage: meshfile_seeds <folder>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "znutils/core/PFileStream.h"
#include "znutils/core/ByteOrder.h"
#include "znutils/testing/Files.h"
#include "znutils/testing/TempDir.h"
#include "znutils/testing/VoxelFixtures.h"

using namespace ZnTest;
using namespace ZnUtils;

namespace {

bool writeFrames(const std::string &path, int frames) {
  PFileStream out;
  if (out.Create(path.c_str(), 0))
    return false;
  MemorySource source;
  IncrementalSaveState *state = source.incrementalSave_begin(&out, 0);
  if (!state)
    return false;
  for (int f = 0; f < frames; ++f) {
    if (f)
      source.incrementalSave_nextFrame(state);
    auto voxel = makeMeshVoxel(float(f));
    source.incrementalSave_addVoxel(voxel.get(), box(float(f), 0, 0, 1, 1, 0), kVoxelMesh, state);
  }
  source.incrementalSave_end(state);
  return !out.Close();
}

bool writeInstance(const std::string &path) {
  MemorySource source;
  source.add(makeMeshVoxel(), kVoxelMesh | kVoxelInstanceSource, box(0, 0, 0, 1, 1, 0));
  auto instance = std::make_unique<MeshVoxel>();
  const uint32_t sourceIndex = 0;
  addBytes(*instance, kChInstanceSource, 4, 1, &sourceIndex);
  // Two 64-byte keys: nine floats (identity), padding, three offset doubles
  // (x = 2, then x = 3); written little-endian.
  std::vector<uint8_t> keys(128, 0);
  for (int k = 0; k < 2; ++k) {
    uint8_t *p = keys.data() + 64 * k;
    for (int i : {0, 4, 8})
      storeF32(p + 4 * i, 1.0f);
    double x = 2.0 + k;
    uint64_t bits;
    std::memcpy(&bits, &x, 8);
    storeU64(p + 40, bits);
  }
  addBytes(*instance, kChInstanceTransforms, 64, 2, keys.data());
  source.add(std::move(instance), kVoxelMesh | kVoxelInstance, box(2, 0, 0, 3, 1, 0));
  return source.saveToFile(path.c_str());
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  bool ok = makeSource()->saveToFile((dir + "/sample.znmesh").c_str());
  ok = writeFrames(dir + "/frames.znmesh", 3) && ok;
  ok = writeInstance(dir + "/instance.znmesh") && ok;
  if (!ok)
    std::fprintf(stderr, "meshfile_seeds: could not write every seed to %s\n", dir.c_str());
  return ok ? 0 : 1;
}
