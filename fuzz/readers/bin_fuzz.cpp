// The fluid-mesh reader reads through the base's file stream, so each
// input goes through one temporary file.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "FuzzVoxels.h"
#include "znutils/readers/RFBinInterface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string path = "/tmp/readers_bin_fuzz_" + std::to_string(getpid()) + ".bin";
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f)
    return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  ZnUtils::RFBinInterface bin(nullptr);
  if (!bin.init(path.c_str(), 1.0f, 1, size > 8 ? 30.0f : -1.0f, 4, 1, 24.0f, 20, 2, 0, 0.5f, 0, 1.0f, 20, 0))
    walkVoxels(bin);
  return 0;
}
