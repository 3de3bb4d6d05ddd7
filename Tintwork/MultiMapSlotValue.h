#pragma once
// A slot of the multi map: a colour-or-map value and the frequency with
// which it is chosen. The map names it MultiMap::MapSlot; it is registered
// under that name ("Pellam.MultiMap.MapSlot"), with equality (the same map
// entity, colour r, g, b, "mapOn" and frequency equal) and lerp only.

#include "NorixLib/model/dataObjects/values/ListObject.h"
#include "Tintwork/ColorOrMap.h"
#include "Tintwork/Export.h"
#include "Tintwork/ValueListRegistration.h"

namespace Norix {

class SerializationVisitor;

struct TINTWORK_API MultiMapSlotValue {
    ColorOrMap map;
    float frequency = 1.0f;

    /// "map" as the colour-or-map lerp (the map and mapOn are a's), the
    /// frequency (1 - t) a + t b.
    static MultiMapSlotValue lerp(const MultiMapSlotValue& a, const MultiMapSlotValue& b, float t);
};

TINTWORK_API bool operator==(const MultiMapSlotValue& a, const MultiMapSlotValue& b);

/// "map" (the colour-or-map form), then "frequency".
TINTWORK_API void defineSerialization(SerializationVisitor& visitor, MultiMapSlotValue& slot);

/// The native list type of "mapSlots"; it registers on first declaration.
struct MultiMapSlotValueList {
    DataObjects::ListObject list;
};

} // namespace Norix

namespace Norix::DataObjects {

template <>
struct DeclaredTypeRegistration<MultiMapSlotValueList> : ValueListRegistration<MultiMapSlotValueList, MultiMapSlotValue> {};

} // namespace Norix::DataObjects
