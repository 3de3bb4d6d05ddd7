/*
 * Fits an oriented box around a transformed axis-aligned one and tests two such boxes for overlap.
 * Construction takes one of three paths: a cheap one for rotation with uniform scale, a collapse
 * to a point for unusable transforms, and otherwise an iterative search for the nearest rotation
 * followed by measuring the eight transformed corners. All paths store the box axes as columns of
 * the rotation rows, and the overlap test reads them back that way. It works in the first box's
 * own frame, trying face axes before edge pairs.
 */
#include "NorixLib/geometry/OrientedBoundingBox.h"

#include <algorithm>
#include <cmath>

namespace Norix {

namespace {

/// Plain 3x3 matrix of the linear part, row-major.
struct Mat3 {
    float m[3][3];

    float det() const {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    }
    /// The inverse transpose: the cofactor matrix divided by the determinant.
    Mat3 inverseTranspose(float determinant) const {
        Mat3 c;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                // Cyclic indices give each cofactor its sign without a separate factor: for i = 0,
                // j = 1 the expression is m[1][2] * m[2][0] - m[1][0] * m[2][2], already negated.
                // The determinant must not be zero.
                const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
                c.m[i][j] = (m[i1][j1] * m[i2][j2] - m[i1][j2] * m[i2][j1]) / determinant;
            }
        }
        return c;
    }
};

Mat3 linearPart(const AffineTm& tm) {
    Mat3 out;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            out.m[i][j] = tm.rows[i][j];
        }
    }
    return out;
}

/// X := (X + X^-T) / 2 until X is orthogonal. At least 101 steps run; from
/// then on the largest column sum of |X - X^-T| must reach 0.001 (or be NaN).
Mat3 orthogonalPolarFactor(Mat3 x) {
    // Each step maps a singular value s to (s + 1/s) / 2, so 2 goes to 1.25, 1.025 and then about
    // 1.0003. A negative determinant stays negative, so a mirroring transform yields a mirrored
    // set of axes.
    constexpr int kMinimumSteps = 101;
    for (int step = 1;; ++step) {
        const Mat3 inverseT = x.inverseTranspose(x.det());
        float norm = 0.0f;
        bool nan = false;
        for (int j = 0; j < 3; ++j) {
            float column = 0.0f;
            for (int i = 0; i < 3; ++i) {
                column += std::fabs(x.m[i][j] - inverseT.m[i][j]);
                // inverseT was computed from the whole of x beforehand, so x can be overwritten in
                // place. The difference on the line above must be taken first, as it measures x
                // before this step.
                x.m[i][j] = (x.m[i][j] + inverseT.m[i][j]) * 0.5f;
            }
            // std::max keeps the old norm when column is NaN, so NaN needs its own flag.
            nan = nan || std::isnan(column);
            norm = std::max(norm, column);
        }
        if (step >= kMinimumSteps && (norm <= 0.001f || nan)) {
            break;
        }
    }
    return x;
}

StaticArray<Float4, 3> identityRows() { return {Float4(1, 0, 0, 0), Float4(0, 1, 0, 0), Float4(0, 0, 1, 0)}; }

bool isFinite(const Float4& v) {
    for (int i = 0; i < 4; ++i) {
        if (!std::isfinite(v[i])) {
            return false;
        }
    }
    return true;
}

/// Column j of the three rows.
Float4 column(const StaticArray<Float4, 3>& rows, int j) { return Float4(rows[0][j], rows[1][j], rows[2][j], 0.0f); }

} // namespace

OrientedBoundingBox::OrientedBoundingBox(const BoundingBox<Pos>& box, const AffineTm& tm)
    : center(), halfExtents(), rotation(identityRows()) {
    const Float4 half(0.5f);
    const Pos boxCenter((box.min + box.max) * half);
    const Float4 boxHalf = (box.max - box.min) * half;

    float s[3];
    for (int i = 0; i < 3; ++i) {
        // Squared row lengths: a scale of (2, 2, 3) without rotation gives 4, 4 and 9, whose
        // spread of 5 rules out the uniform path.
        s[i] = dot3(tm.rows[i], tm.rows[i]);
    }
    const float sMax = std::max({s[0], s[1], s[2]});
    const float sMin = std::min({s[0], s[1], s[2]});

    if (sMax - sMin <= 0.0001f) {
        center = tm.transformPoint(boxCenter);
        const float m = std::sqrt(s[0]);
        // For a scale this close to zero the division is skipped, leaving the identity rotation
        // and the initial extents.
        if (m > 0.0001f) {
            const Float4 inverse(1.0f / m);
            for (int i = 0; i < 3; ++i) {
                rotation[i] = withW(tm.rows[i] * inverse, 0.0f);
            }
            halfExtents = withW(boxHalf * Float4(m), 0.0f);
        }
        return;
    }

    const Mat3 linear = linearPart(tm);
    const float determinant = linear.det();
    // An infinity or NaN in any row survives the addition, so one check covers all the rows. The
    // negated comparison rejects a NaN determinant as well as zero, which protects the division in
    // inverseTranspose.
    if (!isFinite(tm.rows[0] + tm.rows[1] + tm.rows[2]) || !(std::fabs(determinant) > 0.0f)) {
        center = tm.transformPoint(boxCenter);
        return;
    }

    const Mat3 polar = orthogonalPolarFactor(linear);
    for (int i = 0; i < 3; ++i) {
        rotation[i] = Float4(polar.m[i][0], polar.m[i][1], polar.m[i][2], 0.0f);
    }

    Pos corners[8];
    Float4 sum;
    for (int k = 0; k < 8; ++k) {
        // The bits of k pick min or max per axis: k = 5 is max x, min y, max z.
        const Pos corner((k & 1) ? box.max[0] : box.min[0], (k & 2) ? box.max[1] : box.min[1],
                         (k & 4) ? box.max[2] : box.min[2]);
        corners[k] = tm.transformPoint(corner);
        sum += corners[k];
    }
    center = Pos(withW(sum * Float4(0.125f), 0.0f));

    for (int j = 0; j < 3; ++j) {
        const Float4 axis = column(rotation, j);
        float lo = dot3(corners[0] - center, axis), hi = lo;
        for (int k = 1; k < 8; ++k) {
            const float projection = dot3(corners[k] - center, axis);
            lo = std::min(lo, projection);
            hi = std::max(hi, projection);
        }
        // Corners come in pairs mirrored about the centre, so lo and hi are opposite and half
        // their range is the extent. With shear the image is no longer a box, and this is the
        // smallest extent along the axis that still covers it.
        halfExtents.set(j, (hi - lo) * 0.5f);
    }
}

bool OrientedBoundingBox::intersects(const OrientedBoundingBox& other) const {
    Float4 a[3], b[3];
    for (int i = 0; i < 3; ++i) {
        a[i] = column(rotation, i);
        b[i] = column(other.rotation, i);
    }
    float r[3][3], absR[3][3];
    bool parallel = false;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // Row i, column j holds the other box's axis j along this box's axis i, so sums over i
            // bring vectors into the other frame and absR gives the projected radii.
            r[i][j] = dot3(a[i], b[j]);
            absR[i][j] = std::fabs(r[i][j]);
            parallel = parallel || absR[i][j] >= 0.999999f;
        }
    }
    const Float4 offset = other.center - center;
    const float t[3] = {dot3(offset, a[0]), dot3(offset, a[1]), dot3(offset, a[2])};
    const float ea[3] = {halfExtents[0], halfExtents[1], halfExtents[2]};
    const float eb[3] = {other.halfExtents[0], other.halfExtents[1], other.halfExtents[2]};

    for (int i = 0; i < 3; ++i) {
        const float rb = eb[0] * absR[i][0] + eb[1] * absR[i][1] + eb[2] * absR[i][2];
        if (std::fabs(t[i]) > ea[i] + rb) {
            return false;
        }
    }
    for (int j = 0; j < 3; ++j) {
        const float ra = ea[0] * absR[0][j] + ea[1] * absR[1][j] + ea[2] * absR[2][j];
        const float distance = t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j];
        if (std::fabs(distance) > ra + eb[j]) {
            return false;
        }
    }
    // The cross product of nearly parallel axes is close to zero, so those tests would compare
    // rounding noise. With a shared axis direction the six face tests already decide the matter.
    if (parallel) {
        return true;
    }
    // Axis a_i x b_j for each pair.
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            const float ra = ea[i1] * absR[i2][j] + ea[i2] * absR[i1][j];
            const float rb = eb[j1] * absR[i][j2] + eb[j2] * absR[i][j1];
            // This is offset · (a_i x b_j), written out in this box's frame. The axis is not
            // normalised, which is harmless because ra and rb carry the same factor.
            const float distance = t[i2] * r[i1][j] - t[i1] * r[i2][j];
            if (std::fabs(distance) > ra + rb) {
                return false;
            }
        }
    }
    return true;
}

} // namespace Norix
