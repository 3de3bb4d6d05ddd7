#pragma once
// Clustering down to four times the target, then edge collapse to the
// target. Each stage scales into the unit box and back, so the mesh between
// them is in the caller's coordinates.

#include "znutils/previewmesh/Simplifier.h"

namespace ZnUtils {

class CombinedSimplifier : public Simplifier {
public:
  explicit CombinedSimplifier(PreviewMesh *previewMesh) : Simplifier(previewMesh) {}
  ~CombinedSimplifier() override;

  /// REQUIRES mesh->isValid(). Four times the target is capped at the
  /// largest i32. Throws std::bad_alloc when memory runs out.
  void simplify(int targetFaces) override;
};

} // namespace ZnUtils
