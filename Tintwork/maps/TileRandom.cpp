/*
 * Turns a 64-bit hash into a float by filling the mantissa of a number in [1, 2) and subtracting
 * one.
 */
#include "Tintwork/maps/TileRandom.h"

#include "Tintwork/SkyMap/Clouds/CloudsDensity.h"

namespace Norix::TileRandom {

float unitValue(uint64_t h) {
    const uint32_t c = jenkinsMix(uint32_t(h), uint32_t(h >> 32), 0x1337u);
    // The shift leaves 23 bits, so the exponent bits of 1.0f stay intact and the result stays
    // below 1.
    return std::bit_cast<float>((c >> 9) | 0x3F800000u) - 1.0f;
}

} // namespace Norix::TileRandom
