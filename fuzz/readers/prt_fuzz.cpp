/*
 * Loads arbitrary bytes as an in-memory PRT with seven preview particles, walking voxels unless
 * loading fails.
 */
#include "FuzzVoxels.h"
#include "znutils/readers/PrtInterface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  ZnUtils::PrtInterface prt;
  ZnUtils::PrtParameters p;
  p.previewParticles = 7;
  if (!prt.initFromMemory(std::vector<uint8_t>(data, data + size), p))
    walkVoxels(prt);
  return 0;
}
