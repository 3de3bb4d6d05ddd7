#pragma once
// The tile map's random numbers: a hash of a quantised joint position or of
// a tile identifier, mixed with a stream's seed, turned into a unit value.
// Pure functions of their arguments, so both tiles at a joint, and every
// thread, draw the same value.

#include <bit>
#include <cmath>
#include <cstdint>

#include "Tintwork/Export.h"

namespace Norix::TileRandom {

/// ((h >> 2) + seed + 0x9E3779B9 + (h << 6)) XOR h, unsigned 64-bit.
inline uint64_t hashCombine(uint64_t h, int64_t seed) {
    return ((h >> 2) + uint64_t(seed) + 0x9E3779B9ull + (h << 6)) ^ h;
}

/// A value in [0, 1) from a 64-bit hash: the 96-bit mix of Bob Jenkins' 1996
/// hash over (low half, high half, 0x1337), its top 23 bits as a mantissa.
TINTWORK_API float unitValue(uint64_t h);

/// FNV-1a 64 over the four little-endian bytes of a float.
inline uint64_t floatHash(float key) {
    const uint32_t bits = std::bit_cast<uint32_t>(key);
    uint64_t h = 0xCBF29CE484222325ull;
    for (int i = 0; i < 4; ++i) {
        h ^= (bits >> (8 * i)) & 0xFFu;
        h *= 0x100000001B3ull;
    }
    return h;
}

/// A stream of the evaluator: its seed and the range its values span.
struct Stream {
    int64_t seed;
    float min;
    float max;

    /// lerp(min, max, unit value of hash).
    float at(uint64_t hash) const {
        const float t = unitValue(hash);
        return (1.0f - t) * min + t * max;
    }
    /// The value of a tile: the stream's draw for hashCombine(tileId, seed).
    float ofTile(uint64_t tileId) const { return at(hashCombine(tileId, seed)); }
};

/// The hash of a joint at x + offset, quantised to the nearest step of
/// `quantum` (0 and NaN keys hash as 0), mixed with the seed. Joints lie on
/// whole multiples of the step as a rule, and the two tiles at a joint reach
/// it by different sums that may differ in the last bit: rounding to the
/// nearest step gives both the same key where flooring would split them.
inline uint64_t jointHash(float x, float offset, float quantum, int64_t seed) {
    float key = std::nearbyint((x + offset) / quantum) * quantum;
    if (key == 0.0f || std::isnan(key)) {
        key = 0.0f;
    }
    return hashCombine(floatHash(key), seed);
}

} // namespace Norix::TileRandom
