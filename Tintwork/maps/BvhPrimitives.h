#pragma once
// The primitives a bounding-volume hierarchy is built over, and their boxes:
// triangles (the foundation's value type, a corner and two edges; the
// distance map's objects) and edges (two end points; the colour-edge map's
// mesh edges).

#include "NorixLib/geometry/BoundingBox.h"
#include "NorixLib/geometry/TriangleGeometry.h"
#include "NorixLib/geometry/Vector3.h"

namespace Norix {

/// A mesh edge from p0 to p1.
struct EdgeGeometry {
    Pos p0;
    Pos p1;
};

/// Componentwise minimum and maximum of the three vertices (the
/// foundation's triangle: point, point + dir1, point + dir2).
inline BoundingBox<Pos> boundingBoxOf(const TriangleGeometry& t) {
    const Float4 v1 = t.point + t.dir1;
    const Float4 v2 = t.point + t.dir2;
    return {Pos(min(min(t.point, v1), v2)), Pos(max(max(t.point, v1), v2))};
}

/// Componentwise minimum and maximum of the end points, widened by 1e-6.
inline BoundingBox<Pos> boundingBoxOf(const EdgeGeometry& e) {
    const Float4 pad(1e-6f);
    return {Pos(min(e.p0, e.p1) - pad), Pos(max(e.p0, e.p1) + pad)};
}

} // namespace Norix
