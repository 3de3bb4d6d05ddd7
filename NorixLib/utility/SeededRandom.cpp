/*
 * Expands a 32-bit seed into repeatable random words. Xorshift128Rng needs init() before next():
 * its default all-zero state would yield 0 for ever. PixelSamplerSeeder does all its drawing in
 * the constructor and keeps only the two arrays.
 */
#include "NorixLib/utility/SeededRandom.h"

namespace Norix {

namespace {

/// The 96-bit integer mix of three words; the result is c.
uint32_t mix(uint32_t a, uint32_t b, uint32_t c) noexcept {
    a = (a - b - c) ^ (c >> 13);
    b = (b - c - a) ^ (a << 8);
    c = (c - a - b) ^ (b >> 13);
    a = (a - b - c) ^ (c >> 12);
    b = (b - c - a) ^ (a << 16);
    c = (c - a - b) ^ (b >> 5);
    a = (a - b - c) ^ (c >> 3);
    b = (b - c - a) ^ (a << 10);
    c = (c - a - b) ^ (b >> 15);
    return c;
}

} // namespace

void Xorshift128Rng::init(uint32_t seed) noexcept {
    const uint32_t w0 = mix(seed >> 16, seed & 0xFFFF, 0x9E3779B9u);
    const uint32_t w1 = mix(seed >> 8, w0, 0x12345678u);
    const uint32_t w2 = mix(seed, w1, seed + 5643218u);
    const uint32_t w3 = mix(0x87654321u, w0, w2);
    x = w0;
    y = w1;
    z = w2;
    w = w3;
    for (int i = 0; i < 20; ++i) {
        next();
    }
}

uint32_t Xorshift128Rng::next() noexcept {
    const uint32_t t = x ^ (x << 11);
    x = y;
    y = z;
    z = w;
    w = w ^ (w >> 19) ^ t ^ (t >> 8);
    return w;
}

PixelSamplerSeeder::PixelSamplerSeeder(Pixel size, uint32_t seed)
    : xSeeds(size.x > 0 ? size.x : 0), ySeeds(size.y > 0 ? size.y : 0) {
    uint64_t state = uint64_t(seed) + 2675;
    const auto draw = [&state] {
        // The state advances before each output, and the xorshifted bits are then rotated by the
        // state's top five bits.
        state = state * 6364136223846793005ull + 2675;
        const uint32_t value = uint32_t((state >> 45) ^ (state >> 27));
        const uint32_t rotation = uint32_t(state >> 59);
        // The mask keeps the left shift below 32: for rotation 0 both halves are value itself,
        // where a shift by 32 would be undefined.
        return (value >> rotation) | (value << ((32 - rotation) & 31));
    };
    for (int32_t i = 0; i < xSeeds.size(); ++i) {
        xSeeds[i] = draw();
    }
    for (int32_t i = 0; i < ySeeds.size(); ++i) {
        ySeeds[i] = draw();
    }
}

} // namespace Norix
