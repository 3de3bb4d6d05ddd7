/*
 * Checks that the seeded generators give the same numbers for the same seed, by comparing two
 * instances and by comparing with fixed reference values. Xorshift128Rng is tested in two parts,
 * seeding through init() and the bare step from a state set by hand, so a failure tells which part
 * changed. PixelSamplerSeeder is tested for the order in which it draws its per-column and per-row
 * seeds.
 */
#include <gtest/gtest.h>

#include "NorixLib/utility/SeededRandom.h"

using namespace Norix;

TEST(SeededRandom, XorshiftIsRepeatableAndSeedDependent) {
    Xorshift128Rng a;
    Xorshift128Rng b;
    a.init(42);
    b.init(42);
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.w, b.w);
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(a.next(), b.next());
    }
    Xorshift128Rng c;
    c.init(43);
    EXPECT_NE(a.next(), c.next());
}

// States after init and the next two outputs, computed independently from
// the seeding rule (four 96-bit mixes, then 20 discarded steps).
TEST(SeededRandom, XorshiftInitMatchesReferenceStates) {
    const struct {
        uint32_t seed;
        uint32_t state[4];
        uint32_t outputs[2];
    } cases[] = {
        {0, {0x7bb6be04, 0x6ec85ba0, 0x4225e4ec, 0x9bb987b9}, {1429294164u, 2030569481u}},
        {42, {0x7b84e220, 0xef64a309, 0xe644382b, 0x8badbe06}, {3613710513u, 500323775u}},
        {0xDEADBEEF, {0xf9e15ec7, 0x6802d942, 0x81c3fb8b, 0x7afff2e8}, {2300283926u, 4155350206u}},
    };
    for (const auto& c : cases) {
        Xorshift128Rng rng;
        rng.init(c.seed);
        EXPECT_EQ(rng.x, c.state[0]) << c.seed;
        EXPECT_EQ(rng.y, c.state[1]) << c.seed;
        EXPECT_EQ(rng.z, c.state[2]) << c.seed;
        EXPECT_EQ(rng.w, c.state[3]) << c.seed;
        // next() changes the state, so the four state words have to be compared before the first
        // output is drawn.
        EXPECT_EQ(rng.next(), c.outputs[0]) << c.seed;
        EXPECT_EQ(rng.next(), c.outputs[1]) << c.seed;
    }
}

TEST(SeededRandom, XorshiftStepFromKnownState) {
    // The step alone, from the generator's classic starting state.
    Xorshift128Rng rng;
    rng.x = 123456789;
    rng.y = 362436069;
    rng.z = 521288629;
    rng.w = 88675123;
    EXPECT_EQ(rng.next(), 3701687786u);
    EXPECT_EQ(rng.next(), 458299110u);
}

TEST(SeededRandom, PixelSeedsDrawXThenY) {
    const PixelSamplerSeeder empty(Pixel{0, 0}, 7);
    EXPECT_EQ(empty.xSeeds.size(), 0);
    EXPECT_EQ(empty.ySeeds.size(), 0);

    const PixelSamplerSeeder small(Pixel{2, 3}, 7);
    const PixelSamplerSeeder wide(Pixel{3, 0}, 7);
    ASSERT_EQ(small.xSeeds.size(), 2);
    ASSERT_EQ(small.ySeeds.size(), 3);
    // One stream fills the x seeds and then the y seeds. With two columns, the third draw is the
    // first y seed; with three columns, the same draw is the last x seed.
    EXPECT_EQ(small.ySeeds[0], wide.xSeeds[2]);
    EXPECT_EQ(small.xSeeds[0], wide.xSeeds[0]);
    EXPECT_NE(small.xSeeds[0], small.xSeeds[1]);

    // First value by hand: s = (7 + 2675) * a + 2675; v = low32((s >> 45) ^ (s >> 27)) rotated right by s >> 59.
    const uint64_t s = (uint64_t(7) + 2675) * 6364136223846793005ull + 2675;
    const uint32_t v = uint32_t((s >> 45) ^ (s >> 27));
    const uint32_t r = uint32_t(s >> 59);
    // r is the top five bits of s, so 0 to 31. The mask turns the left shift into 0 when r is 0,
    // as shifting a 32-bit value by 32 is undefined.
    EXPECT_EQ(small.xSeeds[0], (v >> r) | (v << ((32 - r) & 31)));
}
