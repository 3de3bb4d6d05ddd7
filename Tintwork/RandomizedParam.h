#pragma once
// A randomised numeric range of a map setting: from, to and the step
// between the values drawn. A trivial value of three floats.

#include "Tintwork/Export.h"

namespace Norix {

class SerializationVisitor;

struct TINTWORK_API RandomizedParam {
    float from = 0.0f;
    float to = 0.0f;
    float step = 0.0f;

    bool operator==(const RandomizedParam&) const = default;

    /// Each field (1 - t) a + t b; t 0 and 1 give the two ends exactly.
    static RandomizedParam lerp(const RandomizedParam& a, const RandomizedParam& b, float t);
};

/// The named values "from", "to", "step", in this order; the same call
/// writes and reads.
TINTWORK_API void defineSerialization(SerializationVisitor& visitor, RandomizedParam& value);

} // namespace Norix
