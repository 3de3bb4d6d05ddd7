// The readers of the geometry, particle and scene formats come with their
// own libraries; until one is linked in, its kind reports no reader.
#include "tessaconv/MeshReaderFactory.h"

ZnUtils::ErrorCode createGeometryReader(ConversionOptions &, int32_t, ZnUtils::MeshInterface *&reader) {
  reader = nullptr;
  return ZnUtils::ErrorCode(nullptr, -5, nullptr);
}
