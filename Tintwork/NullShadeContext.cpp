/*
 * Gives the shade context's neutral answers that need more than a one-line default, such as NaN
 * vectors, inverted boxes and an empty name.
 */
#include "Tintwork/NullShadeContext.h"

#include <bit>

#include "Tintwork/NeutralValues.h"

namespace Norix {
namespace {

BoundingBox<Pos> emptyBox() {
    // With minimum above maximum, taking the min and max with a first finite point yields just
    // that point.
    const float inf = std::numeric_limits<float>::infinity();
    return BoundingBox<Pos>{Pos(inf, inf, inf), Pos(-inf, -inf, -inf)};
}

} // namespace

Vector2 NullShadeContext::unprojectPoint(const Optional<PrecisePos>&, UnprojectPoint) const {
    return Vector2{neutralFloat(), neutralFloat()};
}

const String& NullShadeContext::getMaterialName() const {
    // Static, so the returned reference outlives the call.
    static const String empty;
    return empty;
}

BoundingBox<Pos> NullShadeContext::getObjectBbox(BoundingBoxType) const { return emptyBox(); }

Vector2 NullShadeContext::generateRandom2() const { return Vector2{neutralFloat(), neutralFloat()}; }

Pixel NullShadeContext::getImageSize() const { return Pixel{kNeutralPixelSize, kNeutralPixelSize}; }

BoundingBox<Pos> NullShadeContext::getSceneBbox() const { return emptyBox(); }

Rgb NullShadeContext::colorUnMap(const Rgb&, Flags<ColorMappingExclude>) const {
    // Also a NaN, but with different bits from `neutralFloat`.
    const float allBits = std::bit_cast<float>(uint32_t(0xFFFFFFFFu));
    return Rgb{allBits, allBits, allBits, allBits};
}

} // namespace Norix
