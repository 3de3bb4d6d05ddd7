#include "znutils/previewmesh/CombinedSimplifier.h"

#include <cstdint>
#include <memory>

#include "znutils/previewmesh/ClusteringSimplifier.h"
#include "znutils/previewmesh/EdgeCollapseSimplifier.h"

namespace ZnUtils {

CombinedSimplifier::~CombinedSimplifier() = default;

void CombinedSimplifier::simplify(int targetFaces) {
  const int64_t clusterTarget = int64_t(targetFaces) * 4;
  const int first = clusterTarget > INT32_MAX ? INT32_MAX : static_cast<int>(clusterTarget);
  if (std::unique_ptr<ClusteringSimplifier> clustering{createClusteringSimplifier(mesh)}) {
    clustering->threadCount = threadCount;
    clustering->simplify(first);
  }
  if (std::unique_ptr<EdgeCollapseSimplifier> collapse{createEdgeCollapseSimplifier(mesh)})
    collapse->simplify(targetFaces);
}

} // namespace ZnUtils
