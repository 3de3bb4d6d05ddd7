#pragma once
// 3 x 3 single-precision matrix, row-major: row i gives output component i.

namespace ZnUtils {

struct Matrix {
  float m[3][3] = {};

  /// Cofactor matrix times the reciprocal of the determinant (computed in
  /// double precision). No test for a zero determinant.
  void invert();
  void apply(const float in[3], float out[3]) const;
};

} // namespace ZnUtils
