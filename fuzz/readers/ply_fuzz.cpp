#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "FuzzVoxels.h"
#include "znutils/readers/PlyInterface.h"

namespace {

// Reads the bytes (from memory, or written to `path` and read from there)
// and returns the error text, or the bytes of every channel.
std::vector<uint8_t> readAll(const uint8_t *data, size_t size, const ZnUtils::PlyReadOptions &options,
                             const char *path = nullptr) {
  ZnUtils::PlyInterface ply(nullptr);
  ply.setReadOptions(options);
  std::vector<uint8_t> out;
  ZnUtils::ErrorCode err;
  if (path) {
    FILE *f = std::fopen(path, "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0)
      std::abort();
    err = ply.init(path, 1.0f, 50, 50, 1.0f, 1);
  } else {
    err = ply.initFromMemory(std::vector<uint8_t>(data, data + size), 1.0f, 50, 50, 1.0f, 1);
  }
  if (err) {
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
// record-by-record decoding gives, and so must the reading of the same bytes
// as a file whose first read ends anywhere in them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // One file per fuzzing process, removed when it exits.
  static const struct Scratch {
    std::string path = "/tmp/ply_fuzz_" + std::to_string(getpid()) + ".ply";
    ~Scratch() { std::remove(path.c_str()); }
  } scratch;
  const std::string &path = scratch.path;
  ZnUtils::PlyReadOptions chunked;
  chunked.threads = 2;
  chunked.recordsPerChunk = 1 + int64_t(size % 5);
  ZnUtils::PlyReadOptions reference;
  reference.threads = 1;
  reference.fixedRecords = false;
  const std::vector<uint8_t> want = readAll(data, size, reference);
  if (readAll(data, size, chunked) != want)
    std::abort();
  ZnUtils::PlyReadOptions fromFile = chunked;
  fromFile.headBytes = int64_t(size % 211);
  if (readAll(data, size, fromFile, path.c_str()) != want)
    std::abort();
  return 0;
}
