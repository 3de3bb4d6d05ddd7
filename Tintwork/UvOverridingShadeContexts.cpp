/*
 * Answers uvw queries from stored fields or scales the wrapped footprint. The caller must fill uvw
 * and dUvw before use, and both triangle arrays too once overrideBumpBase is set.
 */
#include "Tintwork/UvOverridingShadeContexts.h"

#include "Tintwork/UvTangentFrames.h"

namespace Norix {

Pos OverridableUvwShadeContext::getUvw(int32_t) const { return uvw; }

Dir OverridableUvwShadeContext::getDUvw(int32_t) const { return dUvw; }

Matrix33 OverridableUvwShadeContext::getBumpBase(int32_t channel) const {
    if (!overrideBumpBase) {
        return wrapped().getBumpBase(channel);
    }
    return UvTangentFrames::bumpBase(wrapped().getNormal(1), trianglePositions, triangleUvws, wrapped().isBacksideHit());
}

Dir BlurringShadeContext::getDUvw(int32_t channel) const {
    return Dir(wrapped().getDUvw(channel) * Float4(blur));
}

} // namespace Norix
