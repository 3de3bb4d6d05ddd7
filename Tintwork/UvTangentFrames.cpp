/*
 * Derives uvw gradients and tangent frames from a triangle's edges in position and uvw space. Both
 * bump bases solve for the position change along u and v and fall back to frameOfNormal when the
 * triangle is too degenerate for that. Frames are built as rows and transposed, so the axes end up
 * as columns.
 */
#include "Tintwork/UvTangentFrames.h"

#include <cmath>

namespace Norix::UvTangentFrames {
namespace {

Float4 normalise(const Float4& v) { return v / Float4(length3(v)); }

Matrix33 fromColumns(const Float4& c0, const Float4& c1, const Float4& c2) {
    return Matrix33(c0, c1, c2).transposed();
}

} // namespace

Matrix33 frameOfNormal(const Dir& n) {
    // Close to the z axis the cross product with z would vanish, so x is used as the helper.
    const Float4 h = std::fabs(n[2]) <= 0.999f ? Float4(0, 0, 1, 0) : Float4(1, 0, 0, 0);
    const Float4 t = normalise(cross3(n, h));
    const Float4 b = normalise(cross3(t, n));
    return fromColumns(b, t, n);
}

Dir computeTriangleDUvw(const Triangle& p, const Triangle& w) {
    const Float4 big = cross3(p[2] - p[0], p[0] - p[1]);
    const float area2 = dot3(big, big);
    if (area2 == 0.0f) {
        return Dir(0, 0, 0, 0);
    }
    const float len = std::sqrt(area2);
    const Float4 n = big / Float4(len);
    // Gradient of each corner's barycentric weight: perpendicular to the opposite edge, with
    // length one over the height. If u rises from 0 to 1 over a height of 2, the rate is 0.5.
    const Float4 g0 = cross3(p[1] - p[2], n) / Float4(len);
    const Float4 g1 = cross3(p[2] - p[0], n) / Float4(len);
    const Float4 g2 = cross3(p[0] - p[1], n) / Float4(len);
    float out[4];
    for (int c = 0; c < 4; ++c) {
        const Float4 gradient = g0 * Float4(w[0][c]) + g1 * Float4(w[1][c]) + g2 * Float4(w[2][c]);
        out[c] = length3(gradient);
    }
    return Dir(out[0], out[1], out[2], out[3]);
}

Matrix33 bumpBase(const Dir& n, const Triangle& p, const Triangle& w, bool flip) {
    const float du1 = w[1][0] - w[0][0], dv1 = w[1][1] - w[0][1];
    const float du2 = w[2][0] - w[0][0], dv2 = w[2][1] - w[0][1];
    const Float4 e1 = p[1] - p[0], e2 = p[2] - p[0];
    const float det = dv2 * du1 - dv1 * du2;
    // Only the sign of det is used, which avoids dividing by a small number. A zero det makes both
    // tangents zero and leads to the fallback.
    float sign = det > 0.0f ? 1.0f : (det < 0.0f ? -1.0f : 0.0f);
    if (flip) {
        sign = -sign;
    }
    const Float4 t = (Float4(dv2) * e1 - Float4(dv1) * e2) * Float4(sign);
    const Float4 b = (Float4(du1) * e2 - Float4(du2) * e1) * Float4(sign);
    if (dot3(t, t) >= 1e-12f && dot3(b, b) >= 1e-12f) {
        return fromColumns(t, b, n);
    }
    return frameOfNormal(n);
}

Matrix33 generalizedBumpBase(const Dir& n, const Triangle& p, const Triangle& w, bool flip) {
    const Float4 a = w[1] - w[0], b = w[2] - w[0];
    const Float4 nU = cross3(a, b);
    const Float4 e1 = p[1] - p[0], e2 = p[2] - p[0];
    const Float4 nP = cross3(e1, e2);
    if (dot3(nU, nU) < 1e-12f || dot3(nP, nP) < 1e-12f) {
        return frameOfNormal(n);
    }
    // The normals serve as a third edge in each space, scaled to the mean edge length, so that the
    // uvw matrix can be inverted.
    const Float4 nUs = normalise(nU) * Float4((length3(a) + length3(b)) * 0.5f);
    const Float4 nPs = normalise(nP) * Float4((length3(e1) + length3(e2)) * 0.5f);
    const Matrix33 uvwRows(a, b, nUs);
    const float det = uvwRows.determinant();
    if (det == 0.0f) {
        return frameOfNormal(n);
    }
    const Matrix33 adj = uvwRows.adjugate();
    const Float4 k(1.0f / det);
    const Matrix33 inverse(adj.rows[0] * k, adj.rows[1] * k, adj.rows[2] * k);
    // Solves uvwRows * g = position rows, so the rows of g are the position change along u, v and
    // w.
    const Matrix33 g = inverse * Matrix33(e1, e2, nPs);
    const Float4 side = Float4(flip ? -1.0f : 1.0f);
    // Unlike in bumpBase the columns have unit length, and the third comes from the triangle, not
    // from n; flip leaves it alone.
    return fromColumns(normalise(g.rows[0]) * side, normalise(g.rows[1]) * side, normalise(g.rows[2]));
}

} // namespace Norix::UvTangentFrames
