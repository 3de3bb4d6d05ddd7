#pragma once
// The math values of the shading interfaces that the foundation library's
// geometry layer does not offer yet: PrecisePos and the adjugate,
// determinant and product of AffineTm. They follow the foundation's
// conventions (rows of four floats) and move into its geometry layer when it
// grows them.

#include "NorixLib/geometry/AffineTm.h"
#include "NorixLib/geometry/Matrix33.h"
#include "NorixLib/geometry/Vector3.h"

namespace Norix {

/// A point in double precision.
struct PrecisePos {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    Pos toPos() const { return Pos(float(x), float(y), float(z)); }
};

/// The linear part of an affine transform.
inline Matrix33 linearPart(const AffineTm& tm) { return Matrix33(tm.rows[0], tm.rows[1], tm.rows[2]); }

/// The determinant of the linear part; the translation is not read.
inline float determinant(const AffineTm& tm) { return linearPart(tm).determinant(); }

/// The adjugate of the linear part with the adjugate times the negated
/// translation: det(tm) times the inverse transform (singular stays singular).
inline AffineTm adjugate(const AffineTm& tm) {
    const Matrix33 adj = linearPart(tm).adjugate();
    const Float4 t = Float4(-tm.rows[0][3], -tm.rows[1][3], -tm.rows[2][3], 0.0f);
    AffineTm out;
    for (int i = 0; i < 3; ++i) {
        out.rows[i] = withW(adj.rows[i], dot3(adj.rows[i], t));
    }
    return out;
}

/// a composed after b: the result applies b first, then a.
inline AffineTm compose(const AffineTm& a, const AffineTm& b) {
    AffineTm out;
    for (int i = 0; i < 3; ++i) {
        const Float4 row = Float4(a.rows[i][0]) * b.rows[0] + Float4(a.rows[i][1]) * b.rows[1] +
                           Float4(a.rows[i][2]) * b.rows[2];
        out.rows[i] = row + Float4(0.0f, 0.0f, 0.0f, a.rows[i][3]);
    }
    return out;
}

} // namespace Norix
