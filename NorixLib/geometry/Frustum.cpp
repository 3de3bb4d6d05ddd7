/*
 * Builds inward-facing planes from a frame of corners, then answers point, sphere, box and segment
 * queries by walking those planes. The constructor settles the plane signs once, so a query can
 * leave at the first plane that rejects. Boxes are reduced to centre and half size, which turns
 * eight corner checks into one per plane. Clipping instead carries a shrinking segment from plane
 * to plane.
 */
#include "NorixLib/geometry/Frustum.h"

#include <cmath>

namespace Norix {

namespace {

float distance(const Dir& plane, const Float4& x) { return dot3(plane, x) + plane[3]; }

/// Centre and half size of a box.
std::pair<Float4, Float4> centerAndHalf(const BoundingBox<Pos>& box) {
    const Float4 half(0.5f);
    return {(box.min + box.max) * half, (box.max - box.min) * half};
}

} // namespace

Frustum::Frustum(const StaticArray<Pos, 4>& corners, bool perspective, const Pos& eye, const Dir& direction,
                 Optional<float> margin) {
    for (int i = 0; i < 4; ++i) {
        const Float4 corner = withW(corners[i], 1.0f);
        const Float4 next = withW(corners[(i + 1) % 4], 1.0f);
        const Float4 opposite = withW(corners[(i + 2) % 4], 1.0f);
        const Float4 origin = perspective ? Float4(eye) : corner + direction;
        const Float4 n = cross3(corner - origin, next - origin);
        const Float4 unit = n / Float4(length3(n));
        Dir plane(unit[0], unit[1], unit[2], -dot3(unit, origin));
        // The sign of the cross product depends on the winding of the corners. The opposite corner
        // has w = 1, so dot4 is its plane distance, and a negative one means the normal points
        // outwards.
        if (dot4(plane, opposite) < 0.0f) {
            plane = Dir(-plane);
        }
        m_planes[i] = plane;
    }
    m_planes[4] = Dir(direction[0], direction[1], direction[2], -dot3(direction, eye));
    if (margin) {
        for (Dir& plane : m_planes) {
            plane.set(3, plane[3] + dot3(plane, plane) * *margin);
        }
    }
}

bool Frustum::isPointInside(const Pos& point) const {
    for (const Dir& plane : m_planes) {
        if (!(distance(plane, point) >= 0.0f)) {
            return false;
        }
    }
    return true;
}

bool Frustum::isSphereIntersection(const Pos& center, float radius) const {
    for (const Dir& plane : m_planes) {
        if (!(dot3(plane, center) + radius + plane[3] >= 0.0f)) {
            return false;
        }
    }
    return true;
}

bool Frustum::isAabbInside(const BoundingBox<Pos>& box) const {
    const auto [center, half] = centerAndHalf(box);
    for (const Dir& plane : m_planes) {
        // dot3(|n|, half) is the box's reach along n: n = (0.6, 0.8, 0) and half = (1, 2, 3) give
        // 2.2, so a centre at distance 2.2 or more keeps even the lowest corner inside.
        if (!(distance(plane, center) >= dot3(abs(plane), half))) {
            return false;
        }
    }
    return true;
}

bool Frustum::isAabbIntersection(const BoundingBox<Pos>& box) const {
    const auto [center, half] = centerAndHalf(box);
    for (const Dir& plane : m_planes) {
        if (!(dot3(plane, center) + dot3(abs(plane), half) + plane[3] >= 0.0f)) {
            return false;
        }
    }
    return true;
}

Optional<std::pair<Pos, Pos>> Frustum::clipSegment(const std::pair<Pos, Pos>& segment) const {
    Pos a = segment.first;
    Pos b = segment.second;
    for (const Dir& plane : m_planes) {
        const float da = distance(plane, a);
        const float db = distance(plane, b);
        const bool aInside = da >= 0.0f;
        const bool bInside = db >= 0.0f;
        if (aInside && bInside) {
            continue;
        }
        if (!aInside && !bInside) {
            return NONE;
        }
        const Float4 along = b - a;
        const float f = dot3(along, plane);
        if (std::fabs(f) >= 0.000001f) {
            // f equals db - da, so da = -1 and db = 3 put the crossing a quarter of the way from a
            // to b. Later planes measure the moved end.
            const Pos crossing(a + along * Float4(-da / f));
            (aInside ? b : a) = crossing;
        }
    }
    return Optional<std::pair<Pos, Pos>>(std::pair<Pos, Pos>(a, b));
}

} // namespace Norix
