// The merge source comes with the geometry readers; until it is linked in,
// merging reports that it is not available.
#include "tessaconv/MergeFiles.h"

ZnUtils::MeshInterface *createMergeSource(const ZnUtils::Table<ZnUtils::MeshInterface *> &, ConversionOptions &) {
  return nullptr;
}
