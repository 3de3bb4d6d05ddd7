#pragma once
// Geometry shared by the simplifiers: bounds, the scaling into the unit box
// and back, face normals and plane distances.

#include <cmath>

#include "znutils/previewmesh/PreviewMesh.h"

namespace ZnUtils {

/// Minimum x, y, z then maximum x, y, z.
struct Bounds {
  float v[6] = {1e20f, 1e20f, 1e20f, -1e20f, -1e20f, -1e20f};
};

/// Per-axis bounds of every vertex, from 1e20 / -1e20 (those values for an
/// empty mesh). Coordinates that are not finite numbers are ignored.
Bounds computeBounds(const PreviewMesh &mesh);

/// computeBounds over the vertices [begin, end).
Bounds computeBounds(const Vector *begin, const Vector *end);
/// The bounds of two runs of vertices, `first` the bounds of the run that
/// comes first: the same as computeBounds over both runs at once.
Bounds mergeBounds(const Bounds &first, const Bounds &second);

/// The bounds the simplifiers scale into the unit box, from `all`, the
/// bounds of the vertices [begin, end): `all` itself unless a coordinate
/// lies far outside the bulk of the vertices, more than kOutlierFence
/// times the largest interquartile range of a sample of them (up to 65,536
/// vertices, evenly spaced) beyond its quartiles; then the bounds of the
/// coordinates within that fence, so that one far vertex does not squeeze
/// the others into a point of the unit box.
Bounds unitBoxBounds(const Vector *begin, const Vector *end, const Bounds &all);
inline constexpr double kOutlierFence = 1e6;

/// Moves every vertex to (p - min) / extent, extent being the largest size
/// of the bounds, and returns the extent. When the extent is not positive
/// and finite (one point, empty mesh) the scale is 0 and every vertex lands
/// at the origin; denormalizeFromUnitBox then puts it back at the minimum.
double normalizeToUnitBox(PreviewMesh &mesh, const Bounds &bounds);
/// The extent normalizeToUnitBox returns and the scale it applies.
float unitBoxScale(const Bounds &bounds, float *extent);
/// normalizeToUnitBox over the vertices [begin, end), with its scale. A
/// coordinate outside the bounds (infinite, or beyond the fence of
/// unitBoxBounds) is first moved onto them; one that is not a number stays
/// so.
void normalizeToUnitBox(Vector *begin, Vector *end, const Bounds &bounds, float scale);
/// Every vertex becomes p x extent + min (extent in single precision).
void denormalizeFromUnitBox(PreviewMesh &mesh, const Bounds &bounds, double extent);

/// (P1 - P0) x (P2 - P0): differences in single precision, products and
/// sums in double, rounded to single.
Vector faceNormalDouble(const Vector &p0, const Vector &p1, const Vector &p2);
/// The same cross product entirely in single precision.
Vector faceNormalSingle(const Vector &p0, const Vector &p1, const Vector &p2);

/// |N . (p - P0)| with the face's stored normal N and first corner P0: the
/// distance to the face's plane times twice the face's area.
double planeDistance(const PreviewMesh &mesh, const FaceRecord &face, const Vector &p);
/// The same for a face given by its first corner and its normal: the
/// differences in single precision, products and sum in double.
inline double planeDistance(const Vector &p0, const Vector &n, const Vector &p) {
  const float dx = p.x - p0.x, dy = p.y - p0.y, dz = p.z - p0.z;
  return std::fabs(double(n.x) * dx + double(n.y) * dy + double(n.z) * dz);
}

/// Squared length in single precision.
inline float lengthSquared(const Vector &a) { return a.x * a.x + a.y * a.y + a.z * a.z; }
/// Squared distance in single precision.
inline float distanceSquared(const Vector &a, const Vector &b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

} // namespace ZnUtils
