/*
 * Inverts a 3 x 3 matrix in place and applies it to vectors; both methods gather their results in
 * locals first, so the input may be overwritten.
 */
#include "znutils/core/Matrix.h"

namespace ZnUtils {

void Matrix::invert() {
  // a is another name for m, so c must be complete before the first element of m is written.
  const float (&a)[3][3] = m;
  double c[3][3];
  c[0][0] = double(a[1][1]) * a[2][2] - double(a[1][2]) * a[2][1];
  c[0][1] = double(a[0][2]) * a[2][1] - double(a[0][1]) * a[2][2];
  c[0][2] = double(a[0][1]) * a[1][2] - double(a[0][2]) * a[1][1];
  c[1][0] = double(a[1][2]) * a[2][0] - double(a[1][0]) * a[2][2];
  c[1][1] = double(a[0][0]) * a[2][2] - double(a[0][2]) * a[2][0];
  c[1][2] = double(a[0][2]) * a[1][0] - double(a[0][0]) * a[1][2];
  c[2][0] = double(a[1][0]) * a[2][1] - double(a[1][1]) * a[2][0];
  c[2][1] = double(a[0][1]) * a[2][0] - double(a[0][0]) * a[2][1];
  c[2][2] = double(a[0][0]) * a[1][1] - double(a[0][1]) * a[1][0];
  // Expands along the first row, whose cofactors form the first column of c. For a diagonal of 2,
  // 4, 5, c[0][0] is 20, the determinant 40 and the new m[0][0] 0.5.
  const double determinant = a[0][0] * c[0][0] + a[0][1] * c[1][0] + a[0][2] * c[2][0];
  const double inverse = 1.0 / determinant;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = static_cast<float>(c[i][j] * inverse);
}

void Matrix::apply(const float in[3], float out[3]) const {
  float result[3];
  for (int i = 0; i < 3; ++i) result[i] = m[i][0] * in[0] + m[i][1] * in[1] + m[i][2] * in[2];
  for (int i = 0; i < 3; ++i) out[i] = result[i];
}

} // namespace ZnUtils
