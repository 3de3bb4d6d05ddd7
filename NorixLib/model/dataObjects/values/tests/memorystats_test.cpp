// Data-object memory statistics: totals, sharing, spare capacity, regions
// and their kind names, a throwing report, and real values reporting.

#include <stdexcept>

#include "NorixLib/model/conversion/IMemoryUsageCollector.h"
#include "NorixLib/model/dataObjects/values/DataObjectMemoryStats.h"
#include "NorixLib/testing/EntityGraph.h"
#include "ValuesTestSupport.h"

using namespace Norix;
using namespace Norix::DataObjects;

namespace {

// Reports made-up blocks of known size to a collector and checks the held bytes, the utilization
// ratio and the regions by kind that come out. The fixture owns the statistics object, hands out
// its collector and renders the regions as short strings, so a test can compare a whole list at
// once. Blocks are told apart by address, and ownership is expressed by callbacks that report
// further blocks while their owner is being visited. The last test replaces the made-up blocks
// with two value objects that share a holder.
struct KindA : Polymorphic {};
struct KindB : Polymorphic {};

class MemoryStatsTest : public NorixTest::ValuesTest {
protected:
    IMemoryUsageCollector& collector() { return stats.getCollector(); }
    // Regions as "kind own spare references", kind names shortened to their last component.
    std::vector<std::string> regions() {
        std::vector<std::string> lines;
        for (const DataObjectMemoryStats::Region& region : stats.getMemoryRegions()) {
            std::string name = String(region.kindName).toStdString();
            // A name without a separator stays whole: find_last_of then returns npos, and npos + 1
            // wraps to 0. The empty name of a block reported without an owner object passes
            // through the same way.
            name = name.substr(name.find_last_of(".:") + 1);
            lines.push_back(name + " " + std::to_string(region.ownBytes) + " " + std::to_string(region.spareBytes) +
                            " " + std::to_string(region.references));
        }
        return lines;
    }

    DataObjectMemoryStats stats;
    const KindA kindA{};
    const KindB kindB{};
    // The bytes are never read; their four distinct addresses serve as block identities.
    char blocks[4] = {};
};

TEST_F(MemoryStatsTest, AFreshCollectorIsEmpty) {
    EXPECT_EQ(stats.getMemoryUsage(), 0u);
    EXPECT_EQ(stats.getMemoryUtilization(), 0.0f);
    EXPECT_TRUE(stats.getMemoryRegions().isEmpty());
}

TEST_F(MemoryStatsTest, PartsAndOwnedMemoryNest) {
    collector().reportMemory(&blocks[0], 100, &kindA, [&] {
        collector().reportMemory(&blocks[1], 40, &kindB, {});
        collector().reportMemory(&blocks[2], 24, nullptr, {});
        collector().addMemory(16);
    });
    // The total is 100 + 40 + 24 + 16 = 180. The 16 bytes added inside the callback go to the
    // enclosing block, so KindA owns 116, while the nested blocks keep regions of their own.
    EXPECT_EQ(stats.getMemoryUsage(), 180u);
    EXPECT_EQ(stats.getMemoryUtilization(), 1.0f);
    EXPECT_EQ(regions(), (std::vector<std::string>{" 24 0 1", "KindA 116 0 1", "KindB 40 0 1"}));
}

TEST_F(MemoryStatsTest, ASharedPartIsHeldOnceAndUsedTwice) {
    collector().reportMemory(&blocks[0], 10, &kindA, [&] { collector().reportMemory(&blocks[2], 20, &kindB, {}); });
    bool visitedAgain = false;
    collector().reportMemory(&blocks[1], 10, &kindA, [&] {
        collector().reportMemory(&blocks[2], 20, &kindB, [&] { visitedAgain = true; });
    });
    // A block met again under another owner gains a reference, but its parts are not walked a
    // second time.
    EXPECT_FALSE(visitedAgain);
    EXPECT_EQ(stats.getMemoryUsage(), 40u);
    // The reports add up to 10 + 20 + 10 + 20 = 60 bytes of use over 40 bytes held, which gives
    // 1.5.
    EXPECT_EQ(stats.getMemoryUtilization(), 1.5f);
    EXPECT_EQ(regions().back(), "KindB 20 0 2");
}

TEST_F(MemoryStatsTest, SpareMemoryAndEmptyObjects) {
    bool visited = false;
    collector().reportMemory(&blocks[0], 50, &kindA, [&] {
        collector().reportUnusedMemory(50);
        collector().reportMemory(&blocks[1], 0, &kindB, [&] { visited = true; });
    });
    // A block of size 0 is neither visited nor listed as a region.
    EXPECT_FALSE(visited);
    EXPECT_EQ(stats.getMemoryUsage(), 100u);
    // Spare bytes count as held but not as used: 50 / (50 + 50) = 0.5.
    EXPECT_EQ(stats.getMemoryUtilization(), 0.5f);
    EXPECT_EQ(regions(), (std::vector<std::string>{"KindA 50 50 1"}));
}

TEST_F(MemoryStatsTest, AThrowingReportRestoresTheLevels) {
    EXPECT_THROW(collector().reportMemory(&blocks[0], 8, &kindA,
                                          [&] {
                                              collector().reportMemory(&blocks[1], 4, &kindB, {});
                                              throw std::runtime_error("walk");
                                          }),
                 std::runtime_error);
    // Had the throw left KindA as the current block, its region would show 10 instead of 8. At the
    // root the 2 bytes enter the total, 8 + 4 + 2 = 14, and no region.
    collector().addMemory(2); // at the root again
    EXPECT_EQ(stats.getMemoryUsage(), 14u);
    EXPECT_EQ(regions(), (std::vector<std::string>{"KindA 8 0 1", "KindB 4 0 1"}));
}

TEST_F(MemoryStatsTest, KindsAreNamedByTypeClassOrDynamicType) {
    NorixTest::GraphNode::setUp();
    const EntityHolder<NorixTest::GraphNode> node = NorixTest::GraphNode::make(u"n");
    collector().reportMemory(&blocks[0], 1, node.get(), {});
    collector().reportMemory(&blocks[1], 1, type(u"int32").get(), {});
    collector().reportMemory(&blocks[2], 1, &kindA, {});
    std::vector<std::string> names;
    for (const DataObjectMemoryStats::Region& region : stats.getMemoryRegions()) {
        names.push_back(String(region.kindName).toStdString());
    }
    // The order of the regions is not that of the reports: int32 was reported second and comes
    // last.
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "NorixTest.GraphNode");
    EXPECT_TRUE(names[1].ends_with("KindA")) << names[1];
    EXPECT_EQ(names[2], "int32");
}

TEST_F(MemoryStatsTest, ResetStartsOver) {
    collector().reportMemory(&blocks[0], 10, &kindA, {});
    stats.reset();
    EXPECT_EQ(stats.getMemoryUsage(), 0u);
    EXPECT_TRUE(stats.getMemoryRegions().isEmpty());
    // The same address counts as new after the reset; a remembered block would show two
    // references.
    collector().reportMemory(&blocks[0], 10, &kindA, {});
    EXPECT_EQ(regions(), (std::vector<std::string>{"KindA 10 0 1"}));
}

TEST_F(MemoryStatsTest, ValuesReportTheirHoldersAndShareThem) {
    ValueObject first(outer);
    writeInt(first, u"in.a", 3);
    const ValueObject second = first; // shares the holder
    first.collectMemoryUsage(collector());
    const uint64_t once = stats.getMemoryUsage();
    EXPECT_GT(once, 0u);
    EXPECT_EQ(stats.getMemoryUtilization(), 1.0f);
    second.collectMemoryUsage(collector());
    EXPECT_EQ(stats.getMemoryUsage(), once);
    // The second walk adds the same use again and no held bytes, so the ratio is exactly 2.
    EXPECT_EQ(stats.getMemoryUtilization(), 2.0f);
    bool typeNamed = false;
    for (const DataObjectMemoryStats::Region& region : stats.getMemoryRegions()) {
        typeNamed = typeNamed || region.kindName == StringView(u"int32");
    }
    EXPECT_TRUE(typeNamed);
}

} // namespace
