#pragma once
// A box with its own orientation: the points center + R q with
// |q_j| <= halfExtents_j, where the columns of R (`rotation`, three rows) are
// the box's local axes in world coordinates.

#include "NorixLib/base/Export.h"
#include "NorixLib/base/StaticArray.h"
#include "NorixLib/geometry/AffineTm.h"
#include "NorixLib/geometry/BoundingBox.h"
#include "NorixLib/geometry/Vector3.h"

namespace Norix {

class NORIX_API OrientedBoundingBox {
public:
    /// The image of `box` under `tm`. Rows of nearly equal length are taken
    /// as rotation times uniform scale; other regular transforms use the
    /// orthogonal polar factor and the tight extents of the transformed
    /// corners. A non-finite or singular transform gives a point at the image
    /// of the box centre (identity rotation, zero extents).
    OrientedBoundingBox(const BoundingBox<Pos>& box, const AffineTm& tm);

    /// Separating-axis test; touching boxes intersect.
    bool intersects(const OrientedBoundingBox& other) const;

    Pos center;
    Float4 halfExtents;
    StaticArray<Float4, 3> rotation;
};

} // namespace Norix
