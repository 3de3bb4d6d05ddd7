#include "znutils/previewmesh/CombinedSimplifier.h"

#include <cstdint>
#include <memory>
#include <utility>

#include "znutils/previewmesh/ClusteringSimplifier.h"
#include "znutils/previewmesh/EdgeCollapseSimplifier.h"

namespace ZnUtils {

namespace {
constexpr const char *kContext = "ZnUtils::CombinedSimplifier::simplify";
} // namespace

CombinedSimplifier::~CombinedSimplifier() = default;

void CombinedSimplifier::simplify(int targetFaces) {
  const int64_t clusterTarget = int64_t(targetFaces) * 4;
  const int first = clusterTarget > INT32_MAX ? INT32_MAX : static_cast<int>(clusterTarget);
  // A stage that cannot be made fails the run: skipping it would report an
  // unsimplified mesh as simplified.
  std::unique_ptr<ClusteringSimplifier> clustering{createClusteringSimplifier(mesh)};
  if (!clustering) {
    error = ErrorCode(kContext, -1, "Out of memory for the clustering simplifier");
    return;
  }
  clustering->threadCount = threadCount;
  clustering->simplify(first);
  error = std::move(clustering->error);
  clustering.reset();
  if (error)
    return;
  std::unique_ptr<EdgeCollapseSimplifier> collapse{createEdgeCollapseSimplifier(mesh)};
  if (!collapse) {
    error = ErrorCode(kContext, -1, "Out of memory for the edge-collapse simplifier");
    return;
  }
  collapse->simplify(targetFaces);
  error = std::move(collapse->error);
}

} // namespace ZnUtils
