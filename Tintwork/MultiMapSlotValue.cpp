/*
 * Blends, compares and serializes a colour-or-map value paired with a frequency. The `ColorOrMap`
 * operations do the work for the first part, and the frequency is mixed linearly without clamping
 * `t`.
 */
#include "Tintwork/MultiMapSlotValue.h"

#include "NorixLib/io/Serialization.h"
#include "Tintwork/MapValueSerialization.h"

namespace Norix {

MultiMapSlotValue MultiMapSlotValue::lerp(const MultiMapSlotValue& a, const MultiMapSlotValue& b, float t) {
    return MultiMapSlotValue{ColorOrMap::lerp(a.map, b.map, t), (1.0f - t) * a.frequency + t * b.frequency};
}

bool operator==(const MultiMapSlotValue& a, const MultiMapSlotValue& b) { return a.map == b.map && a.frequency == b.frequency; }

void defineSerialization(SerializationVisitor& visitor, MultiMapSlotValue& slot) {
    MultiMapSlotValue read = slot; // assigned whole once both fields were read
    // If either field throws, `slot` keeps its former contents.
    visitor.namedValue("map", read.map);
    visitor.namedValue("frequency", read.frequency);
    slot = std::move(read);
}

} // namespace Norix
