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
    EXPECT_EQ(small.ySeeds[0], wide.xSeeds[2]);
    EXPECT_EQ(small.xSeeds[0], wide.xSeeds[0]);
    EXPECT_NE(small.xSeeds[0], small.xSeeds[1]);

    // First value by hand: s = (7 + 2675) * a + 2675; v = low32((s >> 45) ^ (s >> 27)) rotated right by s >> 59.
    const uint64_t s = (uint64_t(7) + 2675) * 6364136223846793005ull + 2675;
    const uint32_t v = uint32_t((s >> 45) ^ (s >> 27));
    const uint32_t r = uint32_t(s >> 59);
    EXPECT_EQ(small.xSeeds[0], (v >> r) | (v << ((32 - r) & 31)));
}
