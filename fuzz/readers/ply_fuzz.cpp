#include <cstdlib>
#include <cstring>

#include "FuzzVoxels.h"
#include "znutils/readers/PlyInterface.h"

namespace {

// Reads the bytes and returns the error text, or the bytes of every channel.
std::vector<uint8_t> readAll(const uint8_t *data, size_t size, const ZnUtils::PlyReadOptions &options) {
  ZnUtils::PlyInterface ply(nullptr);
  ply.setReadOptions(options);
  std::vector<uint8_t> out;
  if (ZnUtils::ErrorCode err = ply.initFromMemory(std::vector<uint8_t>(data, data + size), 1.0f, 50, 50, 1.0f, 1)) {
    const char *text = err.head() ? err.head()->message : "";
    out.assign(text, text + std::strlen(text));
    return out;
  }
  walkVoxels(ply);
  for (int i = 0; i < ply.getNumVoxels(); ++i) {
    ZnUtils::MeshVoxel *v = ply.getVoxel(i, nullptr);
    for (int32_t c = 0; v && c < v->numChannels; ++c) {
      const auto *p = static_cast<const uint8_t *>(v->channels[c].data);
      if (p)
        out.insert(out.end(), p, p + v->channels[c].dataSize());
    }
    if (v)
      ply.releaseVoxel(v, nullptr);
  }
  return out;
}

} // namespace

// The chunked decoding on two workers, in small chunks, must give what the
// record-by-record decoding gives.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  ZnUtils::PlyReadOptions chunked;
  chunked.threads = 2;
  chunked.recordsPerChunk = 1 + int64_t(size % 5);
  ZnUtils::PlyReadOptions reference;
  reference.threads = 1;
  reference.fixedRecords = false;
  if (readAll(data, size, chunked) != readAll(data, size, reference))
    std::abort();
  return 0;
}
