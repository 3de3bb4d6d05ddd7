// The savers' set of instance numbers: every number is new exactly once,
// whatever pattern the numbers follow and across the table's growth.

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "NorixLib/model/entities/InstanceNumberSet.h"

using Norix::Detail::InstanceNumberSet;

TEST(InstanceNumberSet, EachNumberIsNewOnceInEveryPattern) {
    const struct {
        const char* label;
        uint64_t first;
        uint64_t stride;
    } patterns[] = {
        {"consecutive", 1000001, 1}, {"every second", 7, 2}, {"runs apart", 5, 8},
        {"power of two", 3, 1024}, {"odd stride", 11, 37}, {"high numbers", ~uint64_t(0) - 300000, 3},
    };
    for (const auto& p : patterns) {
        InstanceNumberSet set;
        std::set<uint64_t> expected;
        for (uint64_t i = 0; i < 100000; ++i) {
            const uint64_t number = p.first + i * p.stride;
            ASSERT_EQ(set.insert(number), expected.insert(number).second) << p.label << " " << i;
        }
        // Again, backwards, after all the growth: nothing is new.
        for (uint64_t i = 100000; i-- > 0;) {
            ASSERT_FALSE(set.insert(p.first + i * p.stride)) << p.label << " " << i;
        }
        EXPECT_TRUE(set.insert(p.first + 100000 * p.stride)) << p.label;
    }
}

TEST(InstanceNumberSet, ZeroIsANumberLikeAnyOther) {
    InstanceNumberSet set;
    EXPECT_TRUE(set.insert(0));
    EXPECT_FALSE(set.insert(0));
    EXPECT_TRUE(set.insert(8));
    EXPECT_FALSE(set.insert(0));
}
