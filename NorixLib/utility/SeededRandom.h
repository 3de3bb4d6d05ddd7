#pragma once
// Two seeded pseudo-random generators: xorshift128 with a mixed seed, and
// per-row / per-column seeds of a pixel sampler.

#include <cstdint>

#include "NorixLib/base/Array.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/geometry/Pixel.h"

namespace Norix {

/// xorshift128 (shifts 11, 8, 19). The same seed always gives the same
/// sequence.
struct NORIX_API Xorshift128Rng {
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t z = 0;
    uint32_t w = 0;

    /// Four mixed words of the seed, then 20 discarded steps.
    void init(uint32_t seed) noexcept;
    /// One step; the new w.
    uint32_t next() noexcept;
};

/// xSeeds (size.x values), then ySeeds (size.y values), drawn in that order
/// from one 64-bit permuted congruential sequence started at seed + 2675.
class NORIX_API PixelSamplerSeeder {
public:
    PixelSamplerSeeder(Pixel size, uint32_t seed);
    Array<uint32_t> xSeeds;
    Array<uint32_t> ySeeds;
};

} // namespace Norix
