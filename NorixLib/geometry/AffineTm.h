#pragma once
// An affine transform as three rows of four floats: the first three floats
// of the rows form the linear part M, the fourth floats the translation t;
// a point p maps to M p + t.

#include "NorixLib/base/StaticArray.h"
#include "NorixLib/geometry/Vector3.h"

namespace Norix {

class AffineTm {
public:
    /// The identity.
    AffineTm() : rows{Float4(1, 0, 0, 0), Float4(0, 1, 0, 0), Float4(0, 0, 1, 0)} {}
    AffineTm(const Float4& row0, const Float4& row1, const Float4& row2) : rows{row0, row1, row2} {}

    /// M p + t.
    Pos transformPoint(const Float4& p) const {
        const Float4 point = withW(p, 1.0f);
        return Pos(dot4(rows[0], point), dot4(rows[1], point), dot4(rows[2], point));
    }
    /// M d.
    Dir transformDir(const Float4& d) const { return Dir(dot3(rows[0], d), dot3(rows[1], d), dot3(rows[2], d)); }

    StaticArray<Float4, 3> rows;
};

} // namespace Norix
