// The tables of instance numbers of the reference savers and loaders: every
// number is new exactly once, keeps its value and can be removed, whatever
// pattern the numbers follow and across the table's growth.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <set>

#include "NorixLib/model/entities/InstanceNumberBitSet.h"
#include "NorixLib/model/entities/InstanceNumberTable.h"

using Norix::Detail::InstanceNumberBitSet;
using Norix::Detail::InstanceNumberSet;
using Norix::Detail::InstanceNumberTable;

namespace {

struct Pattern {
    const char* label;
    uint64_t first;
    uint64_t stride;
};

const Pattern kPatterns[] = {
    {"consecutive", 1000001, 1}, {"every second", 7, 2}, {"runs apart", 5, 8},
    {"power of two", 3, 1024},   {"odd stride", 11, 37}, {"high numbers", ~uint64_t(0) - 300000, 3},
};

} // namespace

template <class Set>
void expectEachNumberNewOnce() {
    for (const Pattern& p : kPatterns) {
        Set set;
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

TEST(InstanceNumberTable, EachNumberIsNewOnceInEveryPattern) { expectEachNumberNewOnce<InstanceNumberSet>(); }

TEST(InstanceNumberBitSet, EachNumberIsNewOnceInEveryPattern) { expectEachNumberNewOnce<InstanceNumberBitSet>(); }

// The window grows down and up from the first number, and numbers too far
// to join it (kept aside) are still found once the window has grown over
// them; the smallest and largest numbers never wrap the window around.
TEST(InstanceNumberBitSet, WindowAndFarNumbersAgreeWithAnOrderedSet) {
    const uint64_t top = ~uint64_t(0);
    const uint64_t sequences[][8] = {
        {1000000, 999999, 1000064, 5, 1000000 + (1 << 20), 2000000000, 1000000 - 70000, 1000000 + 70000},
        {0, 1, 63, 64, 65536, top, top - 1, 0},
        {top, top - 65536, top - 64, 1, top - 200000, top, 64, top - 63},
    };
    for (const auto& sequence : sequences) {
        InstanceNumberBitSet set;
        std::set<uint64_t> expected;
        std::mt19937_64 random(7);
        for (uint64_t first : sequence) {
            // Each number with a neighbourhood, so that the window has
            // members enough to grow towards the next.
            for (int i = 0; i < 40000; ++i) {
                const uint64_t offset = random() % 4096;
                const uint64_t number = first >= top - 4096 ? first - offset : first + offset;
                ASSERT_EQ(set.insert(number), expected.insert(number).second) << number;
            }
            ASSERT_EQ(set.insert(first), expected.insert(first).second) << first;
        }
        for (uint64_t first : sequence) {
            for (uint64_t number : {first, first + 1, first - 1, first + 4095, first + 5000, top - first}) {
                EXPECT_EQ(set.contains(number), expected.count(number) == 1) << number;
            }
        }
    }
}

// Inserts and removals in random order agree with std::map throughout.
TEST(InstanceNumberTable, ValuesAndRemovalsAgreeWithAnOrderedMap) {
    for (const Pattern& p : kPatterns) {
        std::mt19937_64 random(42);
        InstanceNumberTable<int32_t> table;
        std::map<uint64_t, int32_t> expected;
        for (int32_t step = 0; step < 60000; ++step) {
            const uint64_t number = p.first + (random() % 20000) * p.stride;
            if (random() % 3 == 0) {
                ASSERT_EQ(table.erase(number), expected.erase(number) == 1) << p.label << " " << step;
            } else {
                ASSERT_EQ(table.insert(number, step), expected.emplace(number, step).second) << p.label << " " << step;
            }
        }
        for (uint64_t i = 0; i < 20000; ++i) {
            const uint64_t number = p.first + i * p.stride;
            const auto found = expected.find(number);
            const int32_t* value = table.find(number);
            ASSERT_EQ(value != nullptr, found != expected.end()) << p.label << " " << i;
            if (value != nullptr) {
                ASSERT_EQ(*value, found->second) << p.label << " " << i;
            }
        }
        for (const auto& [number, value] : expected) ASSERT_TRUE(table.erase(number)) << p.label;
        EXPECT_TRUE(table.empty()) << p.label;
    }
}

TEST(InstanceNumberTable, ZeroIsANumberLikeAnyOther) {
    InstanceNumberTable<int32_t> table;
    EXPECT_EQ(table.find(0), nullptr);
    EXPECT_TRUE(table.insert(0, 5));
    EXPECT_FALSE(table.insert(0, 6));
    ASSERT_NE(table.find(0), nullptr);
    EXPECT_EQ(*table.find(0), 5);
    EXPECT_TRUE(table.insert(8, 1));
    EXPECT_TRUE(table.erase(0));
    EXPECT_FALSE(table.erase(0));
    EXPECT_FALSE(table.empty());
    EXPECT_TRUE(table.erase(8));
    EXPECT_TRUE(table.empty());
}
