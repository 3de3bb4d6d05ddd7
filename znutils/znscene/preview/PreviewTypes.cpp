/*
 * Supplies the arithmetic that the scene preview shares: settings comparison, time keys, box tests
 * and affine transforms. Matrices are stored column by column, and compose and applyTransform both
 * depend on that layout. Points are transformed in single precision, while composed offsets stay
 * in double.
 */
#include "znutils/znscene/preview/PreviewTypes.h"

#include <cmath>
#include <cstring>

namespace ZnUtils::Znscene::Preview {

bool ZnscenePreviewSettings::sameAs(const ZnscenePreviewSettings &o) const noexcept {
  return limitPreviewFaces == o.limitPreviewFaces && previewFaces == o.previewFaces &&
         previewParticles == o.previewParticles && word5 == o.word5 && previewFaceLimit == o.previewFaceLimit &&
         keepUserAttributes == o.keepUserAttributes && timeMode == o.timeMode &&
         decimationMode == o.decimationMode && previewFlags == o.previewFlags;
}

int32_t timeKey(double t) noexcept {
  // Rounds to steps of 0.0001: 1.00004 gives key 10000 and 1.00006 gives 10001.
  const double k = std::floor(t * 10000.0 + 0.5);
  // The negated test also catches NaN, which would otherwise reach the cast, where it has no
  // defined result.
  if (!(k > -2147483648.0))
    return INT32_MIN;
  if (k > 2147483647.0)
    return INT32_MAX;
  return static_cast<int32_t>(k);
}

bool isValidBox(const Box &b) noexcept {
  for (int k = 0; k < 3; ++k)
    if (!(b.pmax[k] >= b.pmin[k]))
      return false;
  return true;
}

// m[0..2] is the image of the x axis, m[3..5] of y and m[6..8] of z.
Vector applyTransform(const TraceTransform &t, const Vector &p) noexcept {
  const float *m = t.m.e;
  Vector r;
  r.x = p.x * m[0] + p.y * m[3] + p.z * m[6] + static_cast<float>(t.offset[0]);
  r.y = p.x * m[1] + p.y * m[4] + p.z * m[7] + static_cast<float>(t.offset[1]);
  r.z = p.x * m[2] + p.y * m[5] + p.z * m[8] + static_cast<float>(t.offset[2]);
  return r;
}

Box transformBox(const Box &b, const TraceTransform &t) noexcept {
  Box out;
  if (!isValidBox(b))
    return out;
  // Bits 0, 1 and 2 of k pick the maximum on x, y and z: k = 5 is the corner (max, min, max).
  for (int k = 0; k < 8; ++k) {
    Vector c{(k & 1) ? b.pmax[0] : b.pmin[0], (k & 2) ? b.pmax[1] : b.pmin[1], (k & 4) ? b.pmax[2] : b.pmin[2]};
    const Vector p = applyTransform(t, c);
    const float f[3] = {p.x, p.y, p.z};
    out.extend(f);
  }
  return out;
}

TraceTransform compose(const TraceTransform &a, const TraceTransform &b) noexcept {
  TraceTransform r = zeroTransform();
  const float *A = a.m.e, *B = b.m.e;
  // Column j of the product is A applied to column j of B.
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i)
      r.m.e[j * 3 + i] = A[i] * B[j * 3] + A[3 + i] * B[j * 3 + 1] + A[6 + i] * B[j * 3 + 2];
  for (int i = 0; i < 3; ++i)
    r.offset[i] = double(A[i]) * b.offset[0] + double(A[3 + i]) * b.offset[1] + double(A[6 + i]) * b.offset[2] +
                  a.offset[i];
  return r;
}

TraceTransform canonical(TraceTransform t) noexcept {
  t.padding = 0;
  return t;
}

} // namespace ZnUtils::Znscene::Preview
