#pragma once
// Collapse costs of several targets at once, one vector lane per target.
// For each target t the cost is the sum, over the removed vertex's faces in
// list order, of |N . (t - P0)| for the faces with exactly one corner on the
// edge: float differences, then double products and sums. Every lane does
// exactly those operations in that order (a face that does not count adds
// nothing; no fused multiply-add), so every path gives the scalar result bit
// for bit.

#include <cstdint>

namespace ZnUtils {

/// One face of the removed vertex as the sums read it.
struct alignas(16) CostFace {
  int32_t corner[3];
  int32_t onRemoved; ///< corners equal to the removed vertex
  float p0[4];       ///< position of corner 0; [3] unused
  double normal[4];  ///< the face normal widened to double; [3] unused
};
static_assert(sizeof(CostFace) == 64, "one cost face per cache line");

/// The targets of one call, in lanes. Lanes from `count` up to the next
/// multiple of kPad are read too and must hold finite values (their sums
/// are written to `costs` and ignored).
struct CostTargets {
  static constexpr int32_t kMax = 32; ///< targets per call
  static constexpr int32_t kPad = 8;  ///< the widest path's lanes
  /// Sets lanes count ... next multiple of kPad to target -1 at the origin.
  void pad();

  alignas(64) int32_t id[kMax];
  alignas(64) float x[kMax];
  alignas(64) float y[kMax];
  alignas(64) float z[kMax];
  int32_t count = 0;
};

/// Writes the cost of each target (lanes up to the next multiple of kPad).
using CostSumFunction = void (*)(const CostFace *faces, int32_t faceCount, const CostTargets &targets, double *costs);

enum class CostLanes { Scalar, Sse2, Avx2 };

/// Whether this processor runs the path.
bool costLanesSupported(CostLanes lanes);
/// The path's function; REQUIRES costLanesSupported(lanes).
CostSumFunction costSumFunction(CostLanes lanes);
/// The widest supported path's function, chosen once.
CostSumFunction bestCostSumFunction();

} // namespace ZnUtils
