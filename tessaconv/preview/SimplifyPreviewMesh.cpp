/*
 * Reduces a preview mesh in place with one of three simplifiers, chosen by the preview type.
 */
#include "tessaconv/preview/SimplifyPreviewMesh.h"

#include <memory>
#include <new>

#include "tessaconv/preview/ClusteringSimplifier.h"
#include "tessaconv/preview/CombinedSimplifier.h"
#include "tessaconv/preview/EdgeCollapseSimplifier.h"
#include "tessaconv/preview/PreviewMesh.h"

namespace ZnUtils {

bool simplifyPreviewMesh(PreviewMesh *mesh, int previewType, int targetFaces) {
  if (!mesh)
    return false;
  std::unique_ptr<Simplifier> simplifier;
  switch (previewType) {
  case kPreviewClustering:
    simplifier.reset(createClusteringSimplifier(mesh));
    break;
  case kPreviewEdgeCollapse:
    simplifier.reset(createEdgeCollapseSimplifier(mesh));
    break;
  case kPreviewCombined:
    simplifier.reset(new (std::nothrow) CombinedSimplifier(mesh));
    break;
  default:
    return false;
  }
  // The mesh is tested once the simplifier exists; a null simplifier means it could not be
  // created.
  if (!simplifier || !mesh->isValid())
    return false;
  // A negative target counts as zero, so -5 asks for 0 faces.
  simplifier->simplify(targetFaces < 0 ? 0 : targetFaces);
  return true;
}

} // namespace ZnUtils
