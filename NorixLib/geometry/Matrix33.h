#pragma once
// A 3x3 matrix as three rows of four floats (the fourth lane of each row
// ignored, kept 0 by the constructors).

#include "NorixLib/base/StaticArray.h"
#include "NorixLib/geometry/Vector3.h"

namespace Norix {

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

} // namespace Norix
