/*
 * Parses arbitrary bytes as an in-memory OBJ and walks the voxels only if no error comes back.
 */
#include "FuzzVoxels.h"
#include "znutils/readers/ObjInterface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  ZnUtils::ObjInterface obj(nullptr);
  ZnUtils::ObjInterface::ShaderNameMap names;
  // The first byte picks smoothing and the preview type.
  const int mode = size ? data[0] : 0;
  // The mode byte stays in the parsed data; 0x2B gives 1, 2, 1, 1.
  if (!obj.initFromMemory(std::vector<uint8_t>(data, data + size), 1.0f, mode & 1, mode & 6, 1, names, 50,
                          (mode >> 3) & 3, (mode >> 5) & 3))
    walkVoxels(obj);
  return 0;
}
