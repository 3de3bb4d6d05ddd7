/*
 * Blends, compares and serializes a multi map slot, leaving the colour and map part to
 * `ColorOrMap`. Only the frequency is handled here, and `lerp` does not clamp `t`.
 */
#include "Tintwork/MultiMapSlot.h"

#include "NorixLib/io/Serialization.h"
#include "Tintwork/MapValueSerialization.h"

namespace Norix {

MultiMapSlot MultiMapSlot::lerp(const MultiMapSlot& a, const MultiMapSlot& b, float t) {
    return MultiMapSlot{ColorOrMap::lerp(a.map, b.map, t), (1.0f - t) * a.frequency + t * b.frequency};
}

bool operator==(const MultiMapSlot& a, const MultiMapSlot& b) { return a.map == b.map && a.frequency == b.frequency; }

void defineSerialization(SerializationVisitor& visitor, MultiMapSlot& slot) {
    MultiMapSlot read = slot; // assigned whole once both fields were read
    // An exception from either field leaves `slot` untouched.
    visitor.namedValue(u"map", read.map);
    visitor.namedValue(u"frequency", read.frequency);
    slot = std::move(read);
}

} // namespace Norix
