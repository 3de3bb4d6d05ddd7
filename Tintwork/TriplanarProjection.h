#pragma once
// The projection space of the triplanar map: the transform fixed when the
// map builds its evaluator (rotation, offset, scale and, in custom space,
// the custom transform) and the frame computed from it at every shading
// point (position transform from world space into projection space, normal
// transform for normals). Built once, then read by many threads at once.

#include <cstdint>

#include "Tintwork/Export.h"
#include "Tintwork/IShadeContext.h"

namespace Norix {

/// "local" (the hit object's space, its scale divided out), "world",
/// "custom" (world space carried through the custom transform).
enum class TriplanarSpace : int32_t { Local = 0, World = 1, Custom = 2 };

/// The transpose of Rx(x) Ry(y) Rz(z), angles in radians (w not read).
TINTWORK_API Matrix33 rotationFromAngles(const Dir& angles);

class TINTWORK_API TriplanarProjection {
public:
    /// The frame of one shading point.
    struct Frame {
        AffineTm positionTransform;
        Matrix33 normalTransform;
    };

    /// Stores the space (world and custom as 1, as the evaluator holds it),
    /// the flip setting and the rotation matrix of uvwRotation.
    TriplanarProjection(TriplanarSpace space, bool flipMappingOnBackside, const Dir& uvwRotation);

    /// fixedTransform: a point p goes to (Q p - offset) / scale, Q the inverse
    /// rotation; a scale of 0 or NaN scales by 1. The custom transform is
    /// applied first in custom space only (world space ignores it).
    void setupProjectionTransform(float uvwScale, const Dir& uvwOffset, const AffineTm& customTransform);

    /// The frame at the point. A stored space other than 0 and 1 raises the
    /// stop exception naming Tintwork/maps/TriplanarMap. A position transform
    /// without an inverse gives the identity as normal transform.
    void computeProjectionFrame(const IShadeContext& context, AffineTm& positionTransform,
                                Matrix33& normalTransform) const;
    Frame computeProjectionFrame(const IShadeContext& context) const;

    /// The evaluator's fields, in their order.
    Matrix33 uvwRotationMatrix;
    int32_t projectionSpace = 0;
    bool flipMappingOnBackside = false;
    AffineTm fixedTransform;

private:
    bool m_appliesCustomTransform = false;
};

} // namespace Norix
