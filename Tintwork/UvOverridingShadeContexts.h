#pragma once
// Two wrappers that let a map evaluate an input under other texture
// coordinates: OverridableUvwShadeContext replaces the uvw, its footprint and
// optionally the bump base (derived from a triangle of positions and uvws);
// BlurringShadeContext widens the footprint. Both live on the evaluating
// thread's stack for one call and forward every other query.

#include "NorixLib/base/StaticArray.h"
#include "Tintwork/Export.h"
#include "Tintwork/OverridableShadeContext.h"

namespace Norix {

class TINTWORK_API OverridableUvwShadeContext : public OverridableShadeContext {
public:
    explicit OverridableUvwShadeContext(const IShadeContext& wrapped) : OverridableShadeContext(wrapped) {}

    /// The same uvw for every channel.
    Pos getUvw(int32_t channel) const override;
    Dir getDUvw(int32_t channel) const override;
    /// With overrideBumpBase, the bump base of the wrapped context's shading
    /// normal over the stored triangle (flipped on a backside hit); otherwise
    /// the wrapped context's answer for the channel.
    Matrix33 getBumpBase(int32_t channel) const override;

    Pos uvw;
    Dir dUvw;
    StaticArray<Pos, 3> trianglePositions;
    StaticArray<Pos, 3> triangleUvws;
    bool overrideBumpBase = false;
};

class TINTWORK_API BlurringShadeContext : public OverridableShadeContext {
public:
    BlurringShadeContext(const IShadeContext& wrapped, float blur) : OverridableShadeContext(wrapped), blur(blur) {}

    /// The wrapped footprint, every component times blur.
    Dir getDUvw(int32_t channel) const override;

    float blur;
};

} // namespace Norix
