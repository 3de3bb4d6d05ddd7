#pragma once
// A slot of the multi map: a colour-or-map value and the frequency with
// which it is chosen. The map names it MultiMap::MapSlot; it is registered
// under that name ("Pellam.MultiMap.MapSlot"), with equality (the same map
// entity, colour r, g, b, "mapOn" and frequency equal) and lerp only.

#include "NorixLib/model/dataObjects/native/Declarations.h"
#include "NorixLib/model/dataObjects/values/ListObject.h"
#include "Tintwork/ColorOrMap.h"
#include "Tintwork/Export.h"

namespace Norix {

class SerializationVisitor;

struct TINTWORK_API MultiMapSlot {
    ColorOrMap map;
    float frequency = 1.0f;

    /// "map" as the colour-or-map lerp (the map and mapOn are a's), the
    /// frequency (1 - t) a + t b.
    static MultiMapSlot lerp(const MultiMapSlot& a, const MultiMapSlot& b, float t);
};

TINTWORK_API bool operator==(const MultiMapSlot& a, const MultiMapSlot& b);

/// "map" (the colour-or-map form), then "frequency".
TINTWORK_API void defineSerialization(SerializationVisitor& visitor, MultiMapSlot& slot);

/// The native list type of "mapSlots"; it registers on first declaration.
struct MultiMapSlotList {
    DataObjects::ListObject list;
};

} // namespace Norix

namespace Norix::DataObjects {

namespace Detail {
/// Registers the list type over the element's registered value type
/// (defined with the geometry objects).
TINTWORK_API bool registerValueList(TypeIndex element, TypeIndex list);
} // namespace Detail

template <>
struct DeclaredTypeRegistration<MultiMapSlotList> {
    static bool registerType() {
        return Detail::registerValueList(TypeIndex::of<MultiMapSlot>(), TypeIndex::of<MultiMapSlotList>());
    }
    static constexpr TypeRegistrationFunction function = &registerType;
};

} // namespace Norix::DataObjects
