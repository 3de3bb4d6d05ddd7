// The merge source of -mergeFiles: the readers stay the caller's.
#include "tessaconv/MergeFiles.h"
#include "znutils/readers/MergeMeshInterfaces.h"

// The caller owns the returned source and must keep the readers alive as long as it is used.
// Preview, shader and material settings must be in the options before this call.
ZnUtils::MeshInterface *createMergeSource(const ZnUtils::Table<ZnUtils::MeshInterface *> &readers,
                                          ConversionOptions &options) {
  return new ZnUtils::MergeMeshInterfaces(readers, options.previewFaces, options.previewHairs,
                                          options.previewParticles, options.mergeShaders,
                                          options.materialOrder, options.mapChannel, false);
}
