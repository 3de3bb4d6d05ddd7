#pragma once
// Two small records of shading settings registered as value types: the
// selector of BSDF components (four switches) and the root and tip colours
// of a hair strand. The strand-colour map names the latter
// HairFurStrandColorMap::StrandColor; it is registered under that name
// ("Pellam.HairFurStrandColorMap.StrandColor"). Both are trivial: their
// type-system default is zero bytes.

#include "NorixLib/base/StaticArray.h"
#include "NorixLib/geometry/Color.h"
#include "Tintwork/Export.h"

namespace Norix {

class SerializationVisitor;

/// Four switches; ordered lexicographically, false before true.
struct BsdfCompSelector {
    StaticArray<bool, 4> items{};
    bool operator==(const BsdfCompSelector&) const = default;
};

/// The colours at the root and at the tip of a strand.
struct HairStrandColor {
    Rgb root;
    Rgb tip;
};

/// Four "item" groups, each one bool.
TINTWORK_API void defineSerialization(SerializationVisitor& visitor, BsdfCompSelector& value);
/// "root", then "tip" (three floats each).
TINTWORK_API void defineSerialization(SerializationVisitor& visitor, HairStrandColor& value);

} // namespace Norix
