/*
 * Blends two 3x3 matrices, or whole instance keys, at a parameter t. decompose() splits each
 * matrix into axes and a triangular factor; the axes pass through quaternions and quatSlerp, the
 * factors are averaged, and their product is the result. Averaging entries directly would shrink
 * rotations: halfway between the identity and a half turn about z, the x and y axes vanish. It
 * remains the fallback when either split fails.
 */
#include "znutils/core/TransformInterpolation.h"

#include <cmath>

namespace ZnUtils {

namespace {

struct Vec3 {
  float x, y, z;
};

Vec3 axis(const Matrix3f &m, int j) { return {m.e[3 * j], m.e[3 * j + 1], m.e[3 * j + 2]}; }
float dot(const Vec3 &a, const Vec3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 operator*(float s, const Vec3 &v) { return {s * v.x, s * v.y, s * v.z}; }
Vec3 operator+(const Vec3 &a, const Vec3 &b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(const Vec3 &a, const Vec3 &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// Normalises v; false when v is degenerate: its largest component is at
// least 1e18 times its length (zero, or squares that underflow).
bool normalise(const Vec3 &v, Vec3 &unit) {
  float length = std::sqrt(dot(v, v));
  float largest = std::fmax(std::fabs(v.x), std::fmax(std::fabs(v.y), std::fabs(v.z)));
  // For (1e-30, 0, 0) the square underflows to 0 in float, so the length is 0 and the test holds.
  if (largest >= 1e18f * length)
    return false;
  unit = (1.0f / length) * v;
  return true;
}

// Rotation axes U and upper-triangular factor R with X_j = sum_i R[i][j] U_i,
// by Gram-Schmidt. A reflection goes into R, so U stays a proper rotation.
struct Decomposition {
  Vec3 u[3];
  float r[3][3] = {};
};

bool decompose(const Matrix3f &m, Decomposition &d) {
  // Example: X0 = (2,0,0), X1 = (1,3,0), X2 = (0,0,-1) give the diagonal 2, 3, 1 and r[0][1] = 1;
  // the sign step below then makes u[2] = (0,0,1) and r[2][2] = -1.
  Vec3 x0 = axis(m, 0), x1 = axis(m, 1), x2 = axis(m, 2);
  if (!normalise(x0, d.u[0]))
    return false;
  d.r[0][0] = dot(d.u[0], x0);
  d.r[0][1] = dot(d.u[0], x1);
  if (!normalise(x1 - d.r[0][1] * d.u[0], d.u[1]))
    return false;
  d.r[1][1] = dot(d.u[1], x1);
  d.r[0][2] = dot(d.u[0], x2);
  d.r[1][2] = dot(d.u[1], x2);
  if (!normalise(x2 - d.r[0][2] * d.u[0] - d.r[1][2] * d.u[1], d.u[2]))
    return false;
  d.r[2][2] = dot(d.u[2], x2);

  // The sign of the determinant, X2 dotted with X0 x X1. A negative one means mirrored axes, which
  // no quaternion can represent; negating both u[2] and r[2][2] leaves their product unchanged.
  double cx = double(x0.y) * x1.z - double(x0.z) * x1.y;
  double cy = double(x0.z) * x1.x - double(x0.x) * x1.z;
  double cz = double(x0.x) * x1.y - double(x0.y) * x1.x;
  if (x2.x * cx + x2.y * cy + x2.z * cz < 0.0) {
    d.u[2] = -1.0f * d.u[2];
    d.r[2][2] = -d.r[2][2];
  }
  return true;
}

Matrix3f fromAxes(const Vec3 (&u)[3]) {
  return {{u[0].x, u[0].y, u[0].z, u[1].x, u[1].y, u[1].z, u[2].x, u[2].y, u[2].z}};
}

} // namespace

void matrixToQuaternion(Quaternion &out, const Matrix3f &m) {
  const float *e = m.e;
  float d = e[0] + e[4] + e[8] + 1.0f;
  // d nears 0 for half turns, where dividing by its root would fail, so the other branches start
  // from the largest diagonal entry. diag(1, -1, -1) has d = 0, r = 2, s = 0.25 and gives x = 1,
  // the rest 0.
  if (double(d) > 1e-6) {
    float s = 0.5f / std::sqrt(d);
    out = {0.25f / s, (e[7] - e[5]) * s, (e[2] - e[6]) * s, (e[3] - e[1]) * s};
  } else if (e[0] > e[4] && e[0] > e[8]) {
    float r = std::sqrt(e[0] + 1.0f - e[4] - e[8]);
    float s = 0.5f / r;
    out = {(e[7] - e[5]) * s, 0.5f * r, (e[1] + e[3]) * s, (e[2] + e[6]) * s};
  } else if (e[4] > e[8]) {
    float r = std::sqrt(e[4] + 1.0f - e[0] - e[8]);
    float s = 0.5f / r;
    out = {(e[2] - e[6]) * s, (e[1] + e[3]) * s, 0.5f * r, (e[5] + e[7]) * s};
  } else {
    float r = std::sqrt(e[8] + 1.0f - e[0] - e[4]);
    float s = 0.5f / r;
    out = {(e[3] - e[1]) * s, (e[2] + e[6]) * s, (e[5] + e[7]) * s, 0.5f * r};
  }
}

void quaternionToMatrix(Matrix3f &out, const Quaternion &q) {
  const float w = q.w, x = q.x, y = q.y, z = q.z;
  out = {{1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y - w * z), 2.0f * (w * y + x * z),
          2.0f * (w * z + x * y), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z - w * x),
          2.0f * (x * z - w * y), 2.0f * (w * x + y * z), 1.0f - 2.0f * (x * x + y * y)}};
}

void interpolateTransform(Matrix3f &out, const Matrix3f &a, const Matrix3f &b, double t) {
  if (!(t >= double(1e-6f))) { // also for t not a number
    out = a;
    return;
  }
  if (t > 1.0 - double(1e-6f)) {
    out = b;
    return;
  }
  const float wa = static_cast<float>(1.0 - t);
  const float wb = static_cast<float>(t);

  Decomposition da, db;
  if (!decompose(a, da) || !decompose(b, db)) {
    for (int i = 0; i < 9; ++i)
      out.e[i] = wa * a.e[i] + wb * b.e[i];
    return;
  }
  Quaternion qa, qb, q;
  // fromAxes() stores the axes one after another. Both conversions use the same element order, so
  // the blended axes come back in the same places for axis() to read.
  matrixToQuaternion(qa, fromAxes(da.u));
  matrixToQuaternion(qb, fromAxes(db.u));
  quatSlerp(q, qa, qb, wb);
  Matrix3f rotation;
  quaternionToMatrix(rotation, q);
  const Vec3 m[3] = {axis(rotation, 0), axis(rotation, 1), axis(rotation, 2)};

  for (int j = 0; j < 3; ++j) {
    Vec3 result{0.0f, 0.0f, 0.0f};
    for (int i = 0; i <= j; ++i) // the factor is upper triangular
      result = result + (wa * da.r[i][j] + wb * db.r[i][j]) * m[i];
    // Both inputs are already split into da and db, so out may be a or b itself.
    out.e[3 * j] = result.x;
    out.e[3 * j + 1] = result.y;
    out.e[3 * j + 2] = result.z;
  }
}

TraceTransform &interpolateInstanceKey(TraceTransform &out, const TraceTransform &a,
                                       const TraceTransform &b, double t) {
  interpolateTransform(out.m, a.m, b.m, t);
  out.padding = 0;
  // Only the matrix is held at the end keys; the offset follows t as given.
  for (int i = 0; i < 3; ++i)
    out.offset[i] = (1.0 - t) * a.offset[i] + t * b.offset[i];
  return out;
}

} // namespace ZnUtils
