#pragma once
// 3x3 float matrix and the 64-byte instance transform built on it.

#include <cstdint>

namespace ZnUtils {

/// Nine floats read as three axis vectors X0 = e[0..2], X1 = e[3..5],
/// X2 = e[6..8]; a point p maps to p.x X0 + p.y X1 + p.z X2.
struct Matrix3f {
  float e[9];
};

/// Instance key: the matrix, 4 bytes of padding, then the offset (64 bytes,
/// the element layout of the instance-transform channel).
struct TraceTransform {
  Matrix3f m;
  uint32_t padding;
  double offset[3];
};
static_assert(sizeof(TraceTransform) == 64, "instance keys are 64 bytes");

} // namespace ZnUtils
