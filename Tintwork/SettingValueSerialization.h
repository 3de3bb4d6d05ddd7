#pragma once
// The stored forms of the setting values the library registers as value
// types: colour-space names, overridable operator settings and the LUT
// parameter set. Each function writes when the visitor holds a serializer
// and reads when it holds a deserializer.

#include "NorixLib/base/Flags.h"
#include "NorixLib/geometry/Color.h"
#include "Tintwork/Export.h"
#include "Tintwork/colorManagement/ColorSpace.h"
#include "Tintwork/colorMappingOperators/Lut.h"
#include "Tintwork/colorMappingOperators/Overridable.h"

namespace Norix {

class SerializationVisitor;

/// The name as one text value.
TINTWORK_API void defineSerialization(SerializationVisitor& visitor, ColorSpaceId& value);

/// The value as one unnamed group; then, only while an entity visitor or
/// mutator walks the data, the override as an unnamed optional ("hasValue"
/// from isOverridden, "value" from overrideValue). Read without such a walk,
/// the override parts keep what they held.
TINTWORK_API void defineSerialization(SerializationVisitor& visitor, Overridable<float>& value);
TINTWORK_API void defineSerialization(SerializationVisitor& visitor, Overridable<Rgb>& value);

/// An unnamed list of "flag" groups, one per set bit among the five known
/// ones in item order, each the bit by item name. Reading clears the set
/// first; a name or number that is no item is refused (Exception) and leaves
/// the set as it was.
TINTWORK_API void defineSerialization(SerializationVisitor& visitor, Flags<Lut::Params>& value);

} // namespace Norix
