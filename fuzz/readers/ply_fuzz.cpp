#include "FuzzVoxels.h"
#include "znutils/readers/PlyInterface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  ZnUtils::PlyInterface ply(nullptr);
  if (!ply.initFromMemory(std::vector<uint8_t>(data, data + size), 1.0f, 50, 50, 1.0f, 1))
    walkVoxels(ply);
  return 0;
}
