#include <any>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "NorixLib/base/Allocator.h"
#include "NorixLib/base/Any.h"
#include "NorixLib/utility/CacheStorage.h"
#include "NorixLib/utility/FormattedTable.h"

using namespace Norix;

TEST(CacheStorage, LeastRecentlyUsedOrder) {
    CacheStorage cache(100);
    cache.insert(1, 10, 60);
    cache.insert(2, 20, 50);
    EXPECT_FALSE(cache.find<int>(1));
    EXPECT_EQ(*cache.find<int>(2), 20);

    cache.clear();
    cache.insert(1, 10, 40);
    cache.insert(2, 20, 40);
    EXPECT_TRUE(cache.find<int>(1)); // 1 is now the most recent
    cache.insert(3, 30, 40);
    EXPECT_FALSE(cache.find<int>(2));
    EXPECT_TRUE(cache.find<int>(1));
    EXPECT_FALSE(cache.find<std::string>(1)); // another type: nothing

    cache.insert(1, 11, 10); // replaces, with its new cost
    EXPECT_EQ(*cache.find<int>(1), 11);
    EXPECT_EQ(cache.size(), 2u);

    cache.insert(9, 90, 101); // alone above the cap
    EXPECT_EQ(cache.size(), 0u);

    cache.insert(1, 1, 60);
    cache.setMemoryCap(10); // nothing goes until the next insertion
    EXPECT_EQ(cache.size(), 1u);
    cache.insert(2, 2, 0);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_TRUE(cache.find<int>(2));
}

// The untyped operations are reached only through the typed members.
template <class C>
concept UntypedAccess = requires(C& cache, Any value) {
    cache.findAny(uint64_t(1));
    cache.insertAny(uint64_t(1), std::move(value), 1);
};
static_assert(!UntypedAccess<CacheStorage>);

TEST(CacheStorage, ASummedCostBelowZeroIsWithinTheCap) {
    CacheStorage cache(100);
    cache.insert(1, 10, 50);
    cache.insert(2, 20, -80); // total -30
    EXPECT_EQ(cache.size(), 2u);
    cache.insert(3, 30, 120); // total 90: within the cap, nothing goes
    EXPECT_EQ(cache.size(), 3u);
    cache.insert(4, 40, 20); // total 110: the oldest goes
    EXPECT_FALSE(cache.find<int>(1));
    EXPECT_EQ(cache.size(), 3u);
}

TEST(CacheStorage, ValuesLiveInTheLibrarysAllocator) {
    // Each cached value is a block of the library's allocator (counted in its
    // figures), also a small one; a found value is copied into a block of its
    // own while the lock is held.
    const int64_t liveBefore = getNorixMemoryStats().allocatedMemory;
    {
        CacheStorage cache(100);
        const int64_t before = getThreadAllocationCount();
        cache.insert(1, 42, 10);
        EXPECT_EQ(getThreadAllocationCount() - before, 1);
        EXPECT_GT(getNorixMemoryStats().allocatedMemory, liveBefore);
        EXPECT_EQ(*cache.find<int>(1), 42);
        EXPECT_EQ(getThreadAllocationCount() - before, 2);
        const int64_t beforeClear = getNorixMemoryStats().allocatedMemory;
        cache.clear();
        EXPECT_LT(getNorixMemoryStats().allocatedMemory, beforeClear);
    }
    EXPECT_EQ(getNorixMemoryStats().allocatedMemory, liveBefore);
}

TEST(CacheStorage, ConcurrentUse) {
    CacheStorage cache(1000);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&cache, t] {
            for (int i = 0; i < 2000; ++i) {
                cache.insert(uint64_t(i % 50), std::string(20, char('a' + t)), 30);
                cache.find<std::string>(uint64_t((i * 7) % 50));
                if (i % 500 == 0) {
                    cache.setMemoryCap(uint64_t(300 + i % 1000));
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_LE(cache.size(), 50u);
}

namespace {

std::vector<int32_t> widthsOf(const FormattedTable& table) {
    return std::vector<int32_t>(table.minimumWidths().begin(), table.minimumWidths().end());
}

} // namespace

TEST(FormattedTable, Widths) {
    FormattedTable measured{String(u"name"), String(u"size")};
    EXPECT_EQ(widthsOf(measured), (std::vector<int32_t>{6, 6}));
    FormattedTable table(TableRow{String(u"name"), String(u"size")});
    EXPECT_EQ(widthsOf(table), (std::vector<int32_t>{5, 5}));
    EXPECT_TRUE(table.isEmpty());
    table << TableRow{String(u"0123456789"), String(u"1")};
    table << TableRow{String(u"a")};
    EXPECT_EQ(widthsOf(table), (std::vector<int32_t>{12, 5}));
    // A row longer than the header widens the table instead of overrunning it.
    TableRow{String(u"x"), String(u"y"), String(u"a long cell")} >> table;
    EXPECT_EQ(widthsOf(table), (std::vector<int32_t>{12, 5, 13}));
    EXPECT_EQ(table.getRowCount(), 3);
    EXPECT_EQ(table.toString().toStdString(),
              "name        size \n------------------------------\n0123456789  1    \na                \n"
              "x           y    a long cell\n");
    table.clear();
    EXPECT_TRUE(table.isEmpty());
    EXPECT_TRUE(table.header().isEmpty());
    EXPECT_EQ(widthsOf(table), (std::vector<int32_t>{12, 5, 13}));
}

TEST(FormattedTable, RowsCellsAndWidthsAreTheLibrarysArrays) {
    // Every array comes from the library's allocator and grows by half its
    // capacity: ten rows added one by one take seven blocks (capacities 1, 2,
    // 3, 4, 6, 9, 13), counted in the library's memory figures.
    const int64_t before = Norix::getThreadAllocationCount();
    const int64_t liveBefore = Norix::getNorixMemoryStats().allocatedMemory;
    {
        FormattedTable table(TableRow{});
        for (int i = 0; i < 10; ++i) {
            table << TableRow();
        }
        EXPECT_EQ(table.rows().capacity(), 13);
        EXPECT_EQ(Norix::getThreadAllocationCount() - before, 7);
        EXPECT_GT(Norix::getNorixMemoryStats().allocatedMemory, liveBefore);

        // Four header cells give four width entries, appended one by one.
        const int64_t beforeHeader = Norix::getThreadAllocationCount();
        FormattedTable wide(TableRow{String(), String(), String(), String()});
        EXPECT_EQ(Norix::getThreadAllocationCount() - beforeHeader, 5);  // the cells' block, widths 1, 2, 3, 4
        EXPECT_EQ(wide.minimumWidths().capacity(), 4);
    }
    EXPECT_EQ(Norix::getNorixMemoryStats().allocatedMemory, liveBefore);
}
