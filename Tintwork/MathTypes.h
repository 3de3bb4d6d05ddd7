#pragma once
// The math values of the shading interfaces that the foundation library's
// geometry layer does not offer yet: PrecisePos, Matrix33 and the adjugate,
// determinant and product of AffineTm. They follow the foundation's
// conventions (rows of four floats, the fourth lane of a Matrix33 row
// ignored) and move into its geometry layer when it grows them.

#include "NorixLib/geometry/AffineTm.h"
#include "NorixLib/geometry/Vector3.h"

namespace Norix {

/// A point in double precision.
struct PrecisePos {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    Pos toPos() const { return Pos(float(x), float(y), float(z)); }
};

/// A 3x3 matrix as three rows of four floats; applied to a column vector.
class Matrix33 {
public:
    /// The identity.
    Matrix33() : rows{Float4(1, 0, 0, 0), Float4(0, 1, 0, 0), Float4(0, 0, 1, 0)} {}
    Matrix33(const Float4& row0, const Float4& row1, const Float4& row2)
        : rows{withW(row0, 0.0f), withW(row1, 0.0f), withW(row2, 0.0f)} {}

    static Matrix33 zero() { return Matrix33(Float4(), Float4(), Float4()); }

    float at(int row, int column) const { return rows[row][column]; }

    /// M v over the first three lanes; the fourth lane of the result is 0.
    Dir transform(const Float4& v) const { return Dir(dot3(rows[0], v), dot3(rows[1], v), dot3(rows[2], v)); }

    float determinant() const { return dot3(rows[0], cross3(rows[1], rows[2])); }

    /// The transpose of the cofactor matrix: M times it is det(M) times the identity.
    Matrix33 adjugate() const {
        const Float4 c0 = cross3(rows[1], rows[2]);
        const Float4 c1 = cross3(rows[2], rows[0]);
        const Float4 c2 = cross3(rows[0], rows[1]);
        return Matrix33(c0, c1, c2).transposed();
    }

    Matrix33 transposed() const {
        return Matrix33(Float4(at(0, 0), at(1, 0), at(2, 0), 0.0f), Float4(at(0, 1), at(1, 1), at(2, 1), 0.0f),
                        Float4(at(0, 2), at(1, 2), at(2, 2), 0.0f));
    }

    /// Row i of the product is a[i][0] b.row0 + a[i][1] b.row1 + a[i][2] b.row2.
    friend Matrix33 operator*(const Matrix33& a, const Matrix33& b) {
        Matrix33 out;
        for (int i = 0; i < 3; ++i) {
            out.rows[i] = Float4(a.at(i, 0)) * b.rows[0] + Float4(a.at(i, 1)) * b.rows[1] +
                          Float4(a.at(i, 2)) * b.rows[2];
        }
        return out;
    }

    StaticArray<Float4, 3> rows;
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
