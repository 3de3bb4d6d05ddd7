/*
 * Builds the affine transform of a uv placement and takes such a transform apart again. The
 * forward path subtracts the offset, permutes the axes, moves the pivot to the origin, rotates,
 * scales, moves back and finally doubles mirrored rows. The reverse path undoes these steps from
 * last to first, so a change in order, sign or pivot has to be made in both. It reads the plane,
 * wrap, pivot and isOffsetScaled settings already in the object and writes only scale, rotation
 * and offset.
 */
#include "Tintwork/UvPlacement.h"

#include <cmath>
#include <limits>

#include "NorixLib/base/StopException.h"

namespace Norix {
namespace {

constexpr const char* kSource = "Tintwork/UvMapper";

// Rotation about one axis as a transform without translation.
AffineTm rotationX(float s, float c) { return AffineTm(Float4(1, 0, 0, 0), Float4(0, c, -s, 0), Float4(0, s, c, 0)); }
AffineTm rotationY(float s, float c) { return AffineTm(Float4(c, 0, s, 0), Float4(0, 1, 0, 0), Float4(-s, 0, c, 0)); }
AffineTm rotationZ(float s, float c) { return AffineTm(Float4(c, -s, 0, 0), Float4(s, c, 0, 0), Float4(0, 0, 1, 0)); }

// The fourth lane of each row is the translation.
void addToTranslations(AffineTm& tm, float value) {
    for (Float4& row : tm.rows) {
        row += Float4(0, 0, 0, value);
    }
}

// The if chains on the plane would otherwise treat an unknown value as Uv without notice.
void checkPlane(UvPlaneSelection plane) {
    if (!isValid(plane)) {
        Detail::throwStopException(kSource, __LINE__);
    }
}

Matrix33 inverse(const Matrix33& m) {
    // A singular matrix yields infinities or NaN here instead of an error; orthonormalise and the
    // final comparison deal with them.
    const Matrix33 adj = m.adjugate();
    const Float4 k(1.0f / m.determinant());
    return Matrix33(adj.rows[0] * k, adj.rows[1] * k, adj.rows[2] * k);
}

// Polar orthonormalisation: M <- (M + M^-T) / 2 until the columns agree.
Matrix33 orthonormalise(Matrix33 m) {
    // At least 101 passes, then until the error is at most 0.001; a NaN
    // error (a matrix without an inverse) ends it.
    constexpr int kMinimumPasses = 101;
    for (int pass = 0;; ++pass) {
        // A rotation equals its own inverse transpose, so averaging the two moves towards one: a
        // pure scale of 2 goes to 1.25, 1.025 and then about 1.0003.
        const Matrix33 invT = inverse(m).transposed();
        float error = 0.0f;
        for (int column = 0; column < 3; ++column) {
            float sum = 0.0f;
            for (int row = 0; row < 3; ++row) {
                sum += std::fabs(m.at(row, column) - invT.at(row, column));
            }
            // NaN is carried by hand because fmax would drop it.
            error = std::isnan(sum) || std::isnan(error) ? std::numeric_limits<float>::quiet_NaN() : std::fmax(error, sum);
        }
        for (int row = 0; row < 3; ++row) {
            m.rows[row] = (m.rows[row] + invT.rows[row]) * Float4(0.5f);
        }
        if (pass + 1 >= kMinimumPasses && !(error > 0.001f)) {
            break;
        }
    }
    return m;
}

} // namespace

AffineTm UvPlacement::compute3dsMaxStdUvGenTransform(bool applyMirror) const {
    checkPlane(uvPlaneSelection);
    const float c = pivot();
    AffineTm tm;
    for (int i = 0; i < 3; ++i) {
        tm.rows[i] -= Float4(0, 0, 0, offset[i]);
    }
    if (uvPlaneSelection == UvPlaneSelection::Vw) {
        // A point (u, v, w) comes out as (v, w, u).
        tm = AffineTm(tm.rows[1], tm.rows[2], tm.rows[0]);
    } else if (uvPlaneSelection == UvPlaneSelection::Wu) {
        tm = AffineTm(tm.rows[2], tm.rows[0], tm.rows[1]);
    }
    addToTranslations(tm, -c);
    const auto [sines, cosines] = sincos(Float4(rotation[0], rotation[1], rotation[2], 0.0f));
    tm = compose(rotationX(sines[0], cosines[0]), tm);
    tm = compose(rotationY(sines[1], cosines[1]), tm);
    tm = compose(rotationZ(sines[2], cosines[2]), tm);
    for (int i = 0; i < 3; ++i) {
        const float s = scale[i];
        // Decides whether the scale reaches the translation. With offset 0.1, scale 2 and pivot
        // 0.5, an input of 0.5 gives 0.3 when it does and 0.9 when it does not.
        tm.rows[i] *= isOffsetScaled ? Float4(s) : Float4(s, s, s, 1.0f);
    }
    addToTranslations(tm, c);
    if (applyMirror) {
        // Comes after the pivot is restored, so the doubling is about 0 and includes the
        // translation.
        if (wrapU == UvWrapMode::Mirror)
            tm.rows[0] *= Float4(2.0f);
        if (wrapV == UvWrapMode::Mirror)
            tm.rows[1] *= Float4(2.0f);
    }
    return tm;
}

bool UvPlacement::updateFrom3dsMaxStdUvGenTransform(const AffineTm& tm, bool applyMirror) {
    checkPlane(uvPlaneSelection);
    const float c = pivot();
    AffineTm n = tm;
    if (applyMirror) {
        if (wrapU == UvWrapMode::Mirror)
            n.rows[0] *= Float4(0.5f);
        if (wrapV == UvWrapMode::Mirror)
            n.rows[1] *= Float4(0.5f);
    }
    addToTranslations(n, -c);

    float s[3];
    for (int i = 0; i < 3; ++i) {
        // The rows of a rotation have unit length, so the length of each row is its scale.
        s[i] = length3(n.rows[i]);
    }
    // The lengths lose their signs. A reflection is put on x whichever axis it came from: scale
    // (1, -1, 1) returns as (-1, 1, 1) with a half turn about z.
    if (determinant(n) < 0.0f) {
        s[0] = -s[0];
    }
    scale = Dir(s[0], s[1], s[2]);
    for (int i = 0; i < 3; ++i) {
        n.rows[i] /= isOffsetScaled ? Float4(s[i]) : Float4(s[i], s[i], s[i], 1.0f);
    }

    // The plane permutation undone on the columns of the linear part.
    const Matrix33 l = linearPart(n);
    int column[3] = {0, 1, 2};
    if (uvPlaneSelection == UvPlaneSelection::Vw) {
        column[0] = 1, column[1] = 2, column[2] = 0;
    } else if (uvPlaneSelection == UvPlaneSelection::Wu) {
        column[0] = 2, column[1] = 0, column[2] = 1;
    }
    Matrix33 m = Matrix33::zero();
    for (int row = 0; row < 3; ++row) {
        m.rows[row] = Float4(l.at(row, column[0]), l.at(row, column[1]), l.at(row, column[2]), 0.0f);
    }
    // Any shear is removed here, so that angles can be read; it shows up again in q.
    m = orthonormalise(m);

    // Euler angles of M = Rz Ry Rx.
    const float cy = std::sqrt(m.at(0, 0) * m.at(0, 0) + m.at(1, 0) * m.at(1, 0));
    float x, y, z;
    if (cy > 0.000016f) {
        // Two sets of angles describe the same rotation; the one with the smaller sum of
        // magnitudes is kept.
        const float x1 = std::atan2(m.at(2, 1), m.at(2, 2)), y1 = std::atan2(-m.at(2, 0), cy),
                    z1 = std::atan2(m.at(1, 0), m.at(0, 0));
        const float x2 = std::atan2(-m.at(2, 1), -m.at(2, 2)), y2 = std::atan2(-m.at(2, 0), -cy),
                    z2 = std::atan2(-m.at(1, 0), -m.at(0, 0));
        const bool first = std::fabs(x1) + std::fabs(y1) + std::fabs(z1) < std::fabs(x2) + std::fabs(y2) + std::fabs(z2);
        x = first ? x1 : x2, y = first ? y1 : y2, z = first ? z1 : z2;
    } else {
        // With y at a quarter turn, x and z turn about the same axis, so z is set to 0 and x takes
        // the whole angle.
        x = std::atan2(-m.at(1, 2), m.at(1, 1)), y = std::atan2(-m.at(2, 0), cy), z = 0.0f;
    }
    rotation = Dir(x, y, z);

    // Q = M^-1 times the normalised rows, translations carried.
    const Matrix33 mi = inverse(m);
    // For a transform that fits the convention, only the permutation and the shift remain in q.
    AffineTm q;
    for (int i = 0; i < 3; ++i) {
        q.rows[i] = Float4(mi.at(i, 0)) * n.rows[0] + Float4(mi.at(i, 1)) * n.rows[1] + Float4(mi.at(i, 2)) * n.rows[2];
    }
    if (uvPlaneSelection == UvPlaneSelection::Vw) {
        q = AffineTm(q.rows[2], q.rows[0], q.rows[1]);
    } else if (uvPlaneSelection == UvPlaneSelection::Wu) {
        q = AffineTm(q.rows[1], q.rows[2], q.rows[0]);
    }
    // The remaining translation is -offset - pivot: -0.6 with pivot 0.5 gives offset 0.1.
    offset = Dir(-(q.rows[0][3] + c), -(q.rows[1][3] + c), -(q.rows[2][3] + c), 0.0f);

    bool exact = true;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const float expected = row == col ? 1.0f : 0.0f;
            // A NaN fails the comparison, so a transform without an inverse is reported as not
            // exact.
            exact = exact && std::fabs(q.rows[row][col] - expected) <= 0.0001f;
        }
    }
    return exact;
}

} // namespace Norix
