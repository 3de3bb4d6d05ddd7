/*
 * Runs two simplifiers in turn on the same mesh, each changing it in place, so the second starts
 * from the faces the first left.
 */
#include "znutils/previewmesh/CombinedSimplifier.h"

#include <cstdint>
#include <memory>
#include <new>

#include "znutils/previewmesh/ClusteringSimplifier.h"
#include "znutils/previewmesh/EdgeCollapseSimplifier.h"

namespace ZnUtils {

CombinedSimplifier::~CombinedSimplifier() = default;

void CombinedSimplifier::simplify(int targetFaces) {
  // Widened before multiplying, since a target of 600000000 gives 2400000000, which overflows 32
  // bits; the next line caps it at 2147483647.
  const int64_t clusterTarget = int64_t(targetFaces) * 4;
  const int first = clusterTarget > INT32_MAX ? INT32_MAX : static_cast<int>(clusterTarget);
  std::unique_ptr<ClusteringSimplifier> clustering{createClusteringSimplifier(mesh)};
  if (!clustering)
    throw std::bad_alloc();
  clustering->threadCount = threadCount;
  clustering->simplify(first);
  // Frees the first stage's tables and worker pool before the second allocates its own.
  clustering.reset();
  std::unique_ptr<EdgeCollapseSimplifier> collapse{createEdgeCollapseSimplifier(mesh)};
  if (!collapse)
    throw std::bad_alloc();
  collapse->threadCount = threadCount;
  collapse->simplify(targetFaces);
  if (collapse->error)
    throw std::bad_alloc(); // the mesh is empty
}

} // namespace ZnUtils
