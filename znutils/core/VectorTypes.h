#pragma once
// Plain value records shared by the mesh, preview and scene code. Layouts are
// fixed: they are the element layouts of channels and decoded list buffers
// (little-endian on disk).

#include <cstdint>
#include <cstring>

#include "znutils/core/TraceTransform.h"

namespace ZnUtils {

struct Vector {
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

/// The double-precision vector of a VECTOR value.
struct DoubleVector {
  double x = 0.0, y = 0.0, z = 0.0;
};

struct Color {
  float r = 0.0f, g = 0.0f, b = 0.0f;
};

struct AColor {
  float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
};

/// Three vectors m0, m1, m2 in the order written in Matrix(...). They act as
/// columns: M·v = v.x·m0 + v.y·m1 + v.z·m2.
struct Matrix {
  Vector m[3];
};

/// The utility layer's instance transform (matrix, padding, double offset),
/// read and written here through a Matrix.
inline Matrix matrixOf(const TraceTransform &t) {
  Matrix m;
  std::memcpy(&m, t.m.e, sizeof m);
  return m;
}
inline void setMatrixOf(TraceTransform &t, const Matrix &m) { std::memcpy(t.m.e, &m, sizeof m); }
/// All-zero transform (zero matrix and offset).
inline TraceTransform zeroTransform() {
  TraceTransform t;
  std::memset(&t, 0, sizeof t);
  return t;
}
inline TraceTransform identityTransform() {
  TraceTransform t = zeroTransform();
  t.m.e[0] = t.m.e[4] = t.m.e[8] = 1.0f;
  return t;
}

static_assert(sizeof(Vector) == 12 && sizeof(Color) == 12 && sizeof(AColor) == 16);
static_assert(sizeof(Matrix) == 36 && sizeof(Matrix) == sizeof(Matrix3f) && sizeof(TraceTransform) == 64);

} // namespace ZnUtils
