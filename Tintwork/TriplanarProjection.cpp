/*
 * Builds the transform that carries shading points into projection space, and the matching one for
 * normals. The constructor stores the space and rotation, setupProjectionTransform turns them into
 * fixedTransform, and computeProjectionFrame combines that with the hit object's transform at each
 * point. Setup must come before the first frame and before threads share the object, because
 * frames only read the stored fields.
 */
#include "Tintwork/TriplanarProjection.h"

#include <cmath>

#include "NorixLib/base/StopException.h"

namespace Norix {

Matrix33 rotationFromAngles(const Dir& angles) {
    const auto [s, c] = sincos(Float4(angles[0], angles[1], angles[2], 0.0f));
    const float sx = s[0], sy = s[1], sz = s[2], cx = c[0], cy = c[1], cz = c[2];
    // With z a quarter turn and the other angles 0, the rows are (0, 1, 0), (-1, 0, 0) and (0, 0,
    // 1).
    return Matrix33(Float4(cy * cz, cx * sz + sx * sy * cz, sx * sz - cx * sy * cz, 0.0f),
                    Float4(-cy * sz, cx * cz - sx * sy * sz, sx * cz + cx * sy * sz, 0.0f),
                    Float4(sy, -sx * cy, cx * cy, 0.0f));
}

TriplanarProjection::TriplanarProjection(TriplanarSpace space, bool flip, const Dir& uvwRotation)
    : uvwRotationMatrix(rotationFromAngles(uvwRotation)),
      projectionSpace(space == TriplanarSpace::Custom ? int32_t(TriplanarSpace::World) : int32_t(space)),
      flipMappingOnBackside(flip),
      m_appliesCustomTransform(space == TriplanarSpace::Custom) {}

void TriplanarProjection::setupProjectionTransform(float uvwScale, const Dir& o, const AffineTm& customTransform) {
    const float k = uvwScale == 0.0f || std::isnan(uvwScale) ? 1.0f : 1.0f / uvwScale;
    const Matrix33 adj = uvwRotationMatrix.adjugate();
    const float inverseDet = 1.0f / uvwRotationMatrix.determinant();
    for (int i = 0; i < 3; ++i) {
        // Adjugate over determinant is the inverse rotation, and w holds the translation. With no
        // rotation, scale 2 and offset 1, a coordinate of 5 becomes 0.5 * 5 - 0.5 = 2.
        fixedTransform.rows[i] = withW(adj.rows[i] * Float4(k * inverseDet), -k * o[i]);
    }
    if (m_appliesCustomTransform) {
        fixedTransform = compose(fixedTransform, customTransform);
    }
}

void TriplanarProjection::computeProjectionFrame(const IShadeContext& context, AffineTm& positionTransform,
                                                 Matrix33& normalTransform) const {
    if (projectionSpace == int32_t(TriplanarSpace::Local)) {
        const AffineTm t = context.getObjectTransform();
        positionTransform = compose(fixedTransform, t);
        for (int i = 0; i < 3; ++i) {
            const float column = length3(Float4(t.rows[0][i], t.rows[1][i], t.rows[2][i], 0.0f));
            // Divides the whole row, translation included, so a column length of 0.5 doubles it.
            // The lower bound prevents division by zero, and fmax also picks it when the length is
            // NaN.
            positionTransform.rows[i] /= Float4(std::fmax(column, 0.000001f));
        }
    } else if (projectionSpace == int32_t(TriplanarSpace::World)) {
        positionTransform = fixedTransform;
    } else {
        Detail::throwStopException("Tintwork/maps/TriplanarMap", __LINE__);
    }

    const AffineTm a = adjugate(positionTransform);
    const float inverseDet = 1.0f / determinant(positionTransform);
    // A determinant of 0 gives infinity here, and a NaN fails the test as well.
    if (std::isfinite(inverseDet)) {
        const Float4 k(inverseDet);
        // The columns of the adjugate become rows, which makes this the inverse transpose. Normals
        // need it to stay perpendicular under uneven scaling: where positions stretch by 2 along
        // x, the normal's x is halved.
        normalTransform = Matrix33(Float4(a.rows[0][0], a.rows[1][0], a.rows[2][0], 0.0f) * k,
                                   Float4(a.rows[0][1], a.rows[1][1], a.rows[2][1], 0.0f) * k,
                                   Float4(a.rows[0][2], a.rows[1][2], a.rows[2][2], 0.0f) * k);
    } else {
        // A collapsed axis has no inverse: keep normals as they are.
        normalTransform = Matrix33();
    }
    // Normals are negated on a backside hit only while the flag is off. This also applies to the
    // identity fallback above.
    if (!flipMappingOnBackside && context.isBacksideHit()) {
        for (Float4& row : normalTransform.rows) {
            row = -row;
        }
    }
}

TriplanarProjection::Frame TriplanarProjection::computeProjectionFrame(const IShadeContext& context) const {
    Frame frame;
    computeProjectionFrame(context, frame.positionTransform, frame.normalTransform);
    return frame;
}

} // namespace Norix
