// libFuzzer target of the fluid-mesh reader: the bytes are read from memory.
#include "FuzzVoxels.h"
#include "znutils/core/PMemoryStream.h"
#include "znutils/readers/RFBinInterface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  ZnUtils::PMemoryStream source(data, size);
  ZnUtils::RFBinInterface bin(nullptr);
  if (!bin.init(source, 1.0f, 1, size > 8 ? 30.0f : -1.0f, 4, 1, 24.0f, 20, 2, 0, 0.5f, 0, 1.0f, 20, 0))
    walkVoxels(bin);
  return 0;
}
