// libFuzzer target of one geometry reader form, chosen at build time by
// ZN_GEO_FUZZ_FORM: 0 classic ASCII, 1 classic binary, 2 JSON, 3 binary JSON.
// The input is read from memory.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "znutils/core/PMemoryStream.h"
#include "znutils/readers/geo/BGeoInterface.h"
#include "znutils/readers/geo/GABinaryInterface.h"
#include "znutils/readers/geo/GAJsonInterface.h"
#include "znutils/readers/geo/GeoInterface.h"

namespace {

std::unique_ptr<ZnUtils::FileFormatInterface> makeReader() {
#if ZN_GEO_FUZZ_FORM == 0
  return std::make_unique<ZnUtils::GeoInterface>(nullptr, 1, "v");
#elif ZN_GEO_FUZZ_FORM == 1
  return std::make_unique<ZnUtils::BGeoInterface>(nullptr, 1, "v");
#elif ZN_GEO_FUZZ_FORM == 2
  return std::make_unique<ZnUtils::GA::GASimpleInterface>();
#else
  return std::make_unique<ZnUtils::BGA::GASimpleInterface>();
#endif
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  ZnUtils::PMemoryStream source(data, size);
  auto reader = makeReader();
  // Material ids per group and face sampling exercise the group and preview paths.
  if (!reader->init(source, 1.0f, 0, -1.0f, 4, 1, 24.0f, 100, 0, 2, 0.0f, 1, 1.0f, 100, 0)) {
    for (int i = 0; i < reader->getNumVoxels(); ++i)
      if (ZnUtils::MeshVoxel *v = reader->getVoxel(i, nullptr))
        reader->releaseVoxel(v, nullptr);
  }
  return 0;
}
