#pragma once
// The stored forms of the colour-with-map value types: one named group per
// field, the input map as an entity reference to an IMap. The same function
// reads when the visitor holds a deserializer; a field the visitor's filter
// skips keeps its value.

#include "Tintwork/ColorOrMap.h"
#include "Tintwork/Export.h"
#include "Tintwork/MaterialMapSlot.h"

namespace Norix {

class SerializationVisitor;

/// "color", "map", "mapOn", "mapTint", "intensityMultiplier",
/// "interpolationMode" (by item name), "alphaBlendMultiplier".
TINTWORK_API void defineSerialization(SerializationVisitor& visitor, MaterialMapSlot& slot);
/// "color", "map", "mapOn".
TINTWORK_API void defineSerialization(SerializationVisitor& visitor, ColorOrMap& value);

} // namespace Norix
