/*
 * Blends two ranges field by field and passes a range's fields to a visitor by name.
 */
#include "Tintwork/RandomizedParam.h"

#include "NorixLib/io/Serialization.h"

namespace Norix {
namespace {

// Does not clamp t, so values outside 0 to 1 extrapolate: mix(2, 4, 1.5) is -1 + 6 = 5.
float mix(float a, float b, float t) { return (1.0f - t) * a + t * b; }

} // namespace

RandomizedParam RandomizedParam::lerp(const RandomizedParam& a, const RandomizedParam& b, float t) {
    return RandomizedParam{mix(a.from, b.from, t), mix(a.to, b.to, t), mix(a.step, b.step, t)};
}

void defineSerialization(SerializationVisitor& visitor, RandomizedParam& value) {
    visitor.namedValue("from", value.from);
    visitor.namedValue("to", value.to);
    visitor.namedValue("step", value.step);
}

} // namespace Norix
