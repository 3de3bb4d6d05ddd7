#pragma once
// Points and directions in the first three lanes of a Float4, and the
// three-lane products the geometry classes share. The fourth lane is carried
// along untouched; "dot" and "cross" ignore it.

#include <cmath>

#include "NorixLib/geometry/Float4.h"

namespace Norix {

/// A point; the fourth lane is 0 unless set.
class Pos : public Float4 {
public:
    Pos() = default;
    Pos(float x, float y, float z) : Float4(x, y, z, 0.0f) {}
    explicit Pos(const Float4& value) : Float4(value) {}
};

/// A direction, or a plane (n.x, n.y, n.z, w).
class Dir : public Float4 {
public:
    Dir() = default;
    Dir(float x, float y, float z, float w = 0.0f) : Float4(x, y, z, w) {}
    explicit Dir(const Float4& value) : Float4(value) {}
};

/// Dot product of the first three lanes.
inline float dot3(const Float4& a, const Float4& b) {
    const Float4 p = a * b;
    return p[0] + p[1] + p[2];
}

/// Cross product of the first three lanes; the fourth lane is 0.
inline Float4 cross3(const Float4& a, const Float4& b) {
    return Float4(a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0], 0.0f);
}

/// Dot product of all four lanes.
inline float dot4(const Float4& a, const Float4& b) {
    const Float4 p = a * b;
    return p[0] + p[1] + p[2] + p[3];
}

/// The same three lanes with the fourth set to `w`.
inline Float4 withW(const Float4& value, float w) {
    Float4 out = value;
    out.set(3, w);
    return out;
}

inline float length3(const Float4& a) { return std::sqrt(dot3(a, a)); }

} // namespace Norix
