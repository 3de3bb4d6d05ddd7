/*
 * Serialises four-lane vectors as four scalars, lane 0 first. One path serves both directions:
 * lanes are visited by reference, so values read in reach the vector when it is reloaded.
 */
#include <emmintrin.h>

#include "NorixLib/geometry/Float4.h"
#include "NorixLib/io/Serialization.h"

namespace Norix {

void defineSerialization(SerializationVisitor& visitor, Float4& value) {
    // The aligned store and load require 16-byte alignment.
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, value.native());
    for (float& lane : lanes)
        defineSerialization(visitor, lane);
    value = Float4(_mm_load_ps(lanes));
}

void defineSerialization(SerializationVisitor& visitor, Int4& value) {
    alignas(16) int32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), value.native());
    for (int32_t& lane : lanes)
        defineSerialization(visitor, lane);
    value = Int4(_mm_load_si128(reinterpret_cast<const __m128i*>(lanes)));
}

} // namespace Norix
