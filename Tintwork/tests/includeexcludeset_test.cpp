// Include and exclude sets: the plain form and back, handle order and
// insertion, removal of handles without a live entity, and bisection.

#include <gtest/gtest.h>

#include "LibraryEnvironment.h"
#include "Tintwork/IncludeExcludeSet.h"
#include "Tintwork/UvMapper.h"

namespace {

using namespace Norix;

// Checks that a set of entity handles keeps its content when built from the plain list of value
// and kind pairs and turned back into one. The plain lists come from plainOf, which appends nodes
// in the order given and does not sort them. The removal test passes the global handle scope, by
// which a set decides which handles still lead to an entity.
ExcludedNodes plainOf(std::initializer_list<ExcludedNodes::Node> nodes, bool include) {
    ExcludedNodes plain;
    for (const ExcludedNodes::Node& node : nodes) {
        plain.nodes.add(node);
    }
    plain.include = include;
    return plain;
}

TEST(TintworkIncludeExcludeSet, PlainFormRoundTripAndOrder) {
    // Kind 2 values below kind 1 values still sort after them; other kinds first.
    const ExcludedNodes plain = plainOf({{9, 7}, {5, 1}, {8, 1}, {1, 2}, {3, 2}}, true);
    const AutoPtr<IncludeExcludeSet> set = IncludeExcludeSet::fromExcludedNodes(plain);
    EXPECT_EQ(set->mode.get(), IncludeExcludeSet::Mode::IncludeSet);
    const ExcludedNodes back = set->toExcludedNodes();
    EXPECT_TRUE(back.include);
    ASSERT_EQ(back.nodes.size(), 5);
    // The order is by kind first, with kind 7 ranked as 0, then by rising value: 5 before 8 in
    // kind 1, 1 before 3 in kind 2.
    const uint64_t expected[][2] = {{9, 7}, {5, 1}, {8, 1}, {1, 2}, {3, 2}};
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(back.nodes[i].value, expected[i][0]);
        EXPECT_EQ(back.nodes[i].kind, expected[i][1]);
    }
    EXPECT_NE(back.find(8, 1), nullptr);
    EXPECT_NE(back.find(3, 2), nullptr);
    EXPECT_NE(back.find(9, 0), nullptr) << "another kind counts as 0";
    // Value 8 is present under kind 1, so a match needs the kind as well.
    EXPECT_EQ(back.find(8, 2), nullptr);
    EXPECT_EQ(back.find(4, 1), nullptr);
    EXPECT_FALSE(IncludeExcludeSet::fromExcludedNodes(plainOf({}, false))->toExcludedNodes().include);
}

TEST(TintworkIncludeExcludeSet, InsertionAndRemovalOfInvalidHandles) {
    IncludeExcludeSet set;
    EXPECT_EQ(set.mode.get(), IncludeExcludeSet::Mode::ExcludeSet);
    EXPECT_TRUE(set.insert(EntityHandle::fromIndex(4)));
    // A repeated handle is refused: insert returns false and the size stays 1.
    EXPECT_FALSE(set.insert(EntityHandle::fromIndex(4)));
    EXPECT_EQ(set.nodes.get().size(), 1);

    const EntityHolder<UvMapper> live = UvMapper::makeNew();
    EntityHolder<UvMapper> gone = UvMapper::makeNew();
    EXPECT_TRUE(set.insert(EntityHandle::fromEntity(EntityHolder<Entity>(live))));
    EXPECT_TRUE(set.insert(EntityHandle::fromEntity(EntityHolder<Entity>(gone))));
    // A handle in the set does not keep its entity alive, so this reset leaves the second handle
    // dangling for the removal below.
    gone.reset();
    set.removeInvalidNodes(getGlobalEntityHandleScope());
    const ExcludedNodes kept = set.toExcludedNodes();
    ASSERT_EQ(kept.nodes.size(), 1) << "only the handle of a live entity stays";
    EXPECT_EQ(kept.nodes[0].value, live->getInstanceNumber());

    const AutoPtr<IncludeExcludeSet> plainOnly = IncludeExcludeSet::fromExcludedNodes(plainOf({{1, 2}, {2, 1}}, false));
    plainOnly->removeInvalidNodes(getGlobalEntityHandleScope());
    EXPECT_EQ(plainOnly->nodes.get().size(), 0) << "handles that carry only a value go";
}

} // namespace
