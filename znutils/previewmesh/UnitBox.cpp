#include "znutils/previewmesh/UnitBox.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace ZnUtils {

Bounds computeBounds(const Vector *begin, const Vector *end) {
  Bounds b;
  for (const Vector *p = begin; p != end; ++p) {
    const float c[3] = {p->x, p->y, p->z};
    for (int a = 0; a < 3; ++a) {
      if (!std::isfinite(c[a]))
        continue;
      if (c[a] < b.v[a])
        b.v[a] = c[a];
      if (c[a] > b.v[a + 3])
        b.v[a + 3] = c[a];
    }
  }
  return b;
}

Bounds unitBoxBounds(const Vector *begin, const Vector *end, const Bounds &all) {
  const int64_t n = end - begin;
  constexpr int64_t kSample = 65536;
  const int64_t stride = std::max<int64_t>(1, n / kSample);
  double low[3], high[3], range = 0.0;
  std::vector<float> values;
  for (int a = 0; a < 3; ++a) {
    values.clear();
    for (int64_t i = 0; i < n; i += stride) {
      const float c = a == 0 ? begin[i].x : a == 1 ? begin[i].y : begin[i].z;
      if (std::isfinite(c))
        values.push_back(c);
    }
    if (values.size() < 4)
      return all;
    const auto q1 = values.begin() + std::ptrdiff_t(values.size() / 4);
    const auto q3 = values.begin() + std::ptrdiff_t(3 * values.size() / 4);
    std::nth_element(values.begin(), q1, values.end());
    low[a] = *q1;
    std::nth_element(values.begin(), q3, values.end());
    high[a] = *q3;
    range = std::max(range, high[a] - low[a]);
  }
  if (!(range > 0.0))
    return all;
  bool inside = true;
  for (int a = 0; a < 3; ++a) {
    low[a] -= kOutlierFence * range;
    high[a] += kOutlierFence * range;
    inside = inside && all.v[a] >= low[a] && all.v[a + 3] <= high[a];
  }
  if (inside)
    return all;
  Bounds b;
  for (const Vector *p = begin; p != end; ++p) {
    const float c[3] = {p->x, p->y, p->z};
    for (int a = 0; a < 3; ++a) {
      if (!(c[a] >= low[a] && c[a] <= high[a]))
        continue;
      b.v[a] = std::min(b.v[a], c[a]);
      b.v[a + 3] = std::max(b.v[a + 3], c[a]);
    }
  }
  return b;
}

Bounds computeBounds(const PreviewMesh &mesh) { return computeBounds(mesh.vertices.begin(), mesh.vertices.end()); }

// A bound changes only for a strictly smaller (larger) value, so it is the
// first of the equal extremes (-0 or +0) in vertex order; so is the merge.
Bounds mergeBounds(const Bounds &first, const Bounds &second) {
  Bounds b = first;
  for (int a = 0; a < 3; ++a) {
    if (second.v[a] < b.v[a])
      b.v[a] = second.v[a];
    if (second.v[a + 3] > b.v[a + 3])
      b.v[a + 3] = second.v[a + 3];
  }
  return b;
}

float unitBoxScale(const Bounds &bounds, float *extent) {
  float e = bounds.v[3] - bounds.v[0];
  for (int a = 1; a < 3; ++a) {
    const float size = bounds.v[a + 3] - bounds.v[a];
    if (size > e)
      e = size;
  }
  *extent = e;
  // A zero extent would make the scale infinite and every coordinate NaN.
  return (e > 0.0f && std::isfinite(e)) ? static_cast<float>(1.0 / e) : 0.0f;
}

void normalizeToUnitBox(Vector *begin, Vector *end, const Bounds &bounds, float scale) {
  // Within the bounds (every coordinate of an ordinary mesh) the values are
  // unchanged; infinite and far coordinates land on the bounds, which keeps
  // every coordinate in the unit box a number of [0, 1] or not a number.
  // An axis without a finite coordinate (empty bounds) takes its minimum.
  const auto onto = [&](float c, int a) {
    return c < bounds.v[a] ? bounds.v[a] : c > bounds.v[a + 3] ? std::max(bounds.v[a], bounds.v[a + 3]) : c;
  };
  for (Vector *p = begin; p != end; ++p) {
    p->x = (onto(p->x, 0) - bounds.v[0]) * scale;
    p->y = (onto(p->y, 1) - bounds.v[1]) * scale;
    p->z = (onto(p->z, 2) - bounds.v[2]) * scale;
  }
}

double normalizeToUnitBox(PreviewMesh &mesh, const Bounds &bounds) {
  float extent;
  const float s = unitBoxScale(bounds, &extent);
  normalizeToUnitBox(mesh.vertices.begin(), mesh.vertices.end(), bounds, s);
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
  return planeDistance(mesh.vertices[face.v[0]], face.normal, p);
}

} // namespace ZnUtils
