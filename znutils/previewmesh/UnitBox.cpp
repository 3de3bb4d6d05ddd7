#include "znutils/previewmesh/UnitBox.h"

#include <cmath>

namespace ZnUtils {

Bounds computeBounds(const PreviewMesh &mesh) {
  Bounds b;
  for (const Vector &p : mesh.vertices) {
    const float c[3] = {p.x, p.y, p.z};
    for (int a = 0; a < 3; ++a) {
      if (c[a] < b.v[a])
        b.v[a] = c[a];
      if (c[a] > b.v[a + 3])
        b.v[a + 3] = c[a];
    }
  }
  return b;
}

double normalizeToUnitBox(PreviewMesh &mesh, const Bounds &bounds) {
  float extent = bounds.v[3] - bounds.v[0];
  for (int a = 1; a < 3; ++a) {
    const float size = bounds.v[a + 3] - bounds.v[a];
    if (size > extent)
      extent = size;
  }
  // A zero extent would make the scale infinite and every coordinate NaN.
  const float s = (extent > 0.0f && std::isfinite(extent)) ? static_cast<float>(1.0 / extent) : 0.0f;
  for (Vector &p : mesh.vertices) {
    p.x = (p.x - bounds.v[0]) * s;
    p.y = (p.y - bounds.v[1]) * s;
    p.z = (p.z - bounds.v[2]) * s;
  }
  return extent;
}

void denormalizeFromUnitBox(PreviewMesh &mesh, const Bounds &bounds, double extent) {
  float e = static_cast<float>(extent);
  if (!(e > 0.0f) || !std::isfinite(e))
    e = 0.0f; // matches the zero scale of normalizeToUnitBox
  for (Vector &p : mesh.vertices) {
    p.x = p.x * e + bounds.v[0];
    p.y = p.y * e + bounds.v[1];
    p.z = p.z * e + bounds.v[2];
  }
}

Vector faceNormalDouble(const Vector &p0, const Vector &p1, const Vector &p2) {
  const float ax = p1.x - p0.x, ay = p1.y - p0.y, az = p1.z - p0.z;
  const float bx = p2.x - p0.x, by = p2.y - p0.y, bz = p2.z - p0.z;
  Vector n;
  n.x = static_cast<float>(double(ay) * bz - double(az) * by);
  n.y = static_cast<float>(double(az) * bx - double(ax) * bz);
  n.z = static_cast<float>(double(ax) * by - double(ay) * bx);
  return n;
}

Vector faceNormalSingle(const Vector &p0, const Vector &p1, const Vector &p2) {
  const float ax = p1.x - p0.x, ay = p1.y - p0.y, az = p1.z - p0.z;
  const float bx = p2.x - p0.x, by = p2.y - p0.y, bz = p2.z - p0.z;
  return Vector{ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx};
}

double planeDistance(const PreviewMesh &mesh, const FaceRecord &face, const Vector &p) {
  const Vector &p0 = mesh.vertices[face.v[0]];
  const float dx = p.x - p0.x, dy = p.y - p0.y, dz = p.z - p0.z;
  const Vector &n = face.normal;
  return std::fabs(double(n.x) * dx + double(n.y) * dy + double(n.z) * dz);
}

} // namespace ZnUtils
