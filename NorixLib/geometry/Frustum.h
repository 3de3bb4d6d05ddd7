#pragma once
// A view volume of five planes, four sides and a front plane, with no far
// plane. A plane (n, w) holds a point x on its inner side when
// dot(n, x) + w >= 0; every test needs all five planes to pass, and a NaN
// fails.

#include <utility>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/base/StaticArray.h"
#include "NorixLib/geometry/BoundingBox.h"
#include "NorixLib/geometry/Vector3.h"

namespace Norix {

class NORIX_API Frustum {
public:
    /// `corners` in order around the frame. Perspective: the side planes pass
    /// through the eye; otherwise each side is parallel to `direction`. The
    /// front plane passes through the eye with `direction` (not normalised)
    /// as its normal. A margin moves every plane outwards by margin times
    /// the squared length of its normal.
    Frustum(const StaticArray<Pos, 4>& corners, bool perspective, const Pos& eye, const Dir& direction,
            Optional<float> margin = NONE);

    const StaticArray<Dir, 5>& getPlanes() const { return m_planes; }

    bool isPointInside(const Pos& point) const;
    bool isSphereIntersection(const Pos& center, float radius) const;
    /// The whole box lies inside.
    bool isAabbInside(const BoundingBox<Pos>& box) const;
    /// The box is not wholly outside any single plane (boxes near the edges
    /// may pass without touching the volume).
    bool isAabbIntersection(const BoundingBox<Pos>& box) const;
    /// The part of the segment inside, or nothing. An end within a millionth
    /// of a plane (along the segment) is kept as it is.
    Optional<std::pair<Pos, Pos>> clipSegment(const std::pair<Pos, Pos>& segment) const;

private:
    StaticArray<Dir, 5> m_planes;
};

} // namespace Norix
