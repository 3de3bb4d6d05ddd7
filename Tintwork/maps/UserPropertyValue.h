#pragma once
// Reading the value of a shaded object's user property no further than the
// length the host gives for it: a value too short for what is read counts
// as missing.

#include <cstddef>
#include <cstdint>

#include "NorixLib/base/Optional.h"
#include "NorixLib/geometry/Color.h"
#include "Tintwork/Export.h"
#include "Tintwork/IShadeContext.h"

namespace Norix {

/// The property's bytes when the object has it with at least `bytes` of
/// value, else null.
TINTWORK_API const void* findUserPropertyValue(const IShadeContext& context, uint64_t nameHash, size_t bytes);

/// The first three floats of the property's value as a colour (fourth lane
/// 0); empty when the object has no such property or its value is shorter.
TINTWORK_API Optional<Rgb> findUserPropertyColor(const IShadeContext& context, uint64_t nameHash);

} // namespace Norix
