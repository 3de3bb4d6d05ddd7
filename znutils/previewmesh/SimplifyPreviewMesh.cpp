/*
 * Chooses a simplifier by preview type, checks the mesh and reduces it in place; refused input
 * gives false, while running out of memory throws std::bad_alloc.
 */
#include "znutils/previewmesh/SimplifyPreviewMesh.h"

#include <memory>
#include <new>

#include "znutils/previewmesh/ClusteringSimplifier.h"
#include "znutils/previewmesh/CombinedSimplifier.h"
#include "znutils/previewmesh/EdgeCollapseSimplifier.h"
#include "znutils/previewmesh/PreviewMesh.h"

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
    simplifier.reset(new CombinedSimplifier(mesh));
    break;
  default:
    return false;
  }
  // A null result from a create function ends in the same exception that new throws for the
  // combined type.
  if (!simplifier)
    throw std::bad_alloc();
  // Simplifying relies on in-range indices, so this check must come first.
  if (!mesh->isValid())
    return false;
  simplifier->simplify(targetFaces < 0 ? 0 : targetFaces);
  if (simplifier->error)
    throw std::bad_alloc(); // the edge collapse ran out of memory and emptied the mesh
  return true;
}

} // namespace ZnUtils
