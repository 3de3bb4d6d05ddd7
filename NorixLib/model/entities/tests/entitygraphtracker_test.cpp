// The entity graph tracker: membership and use counts, the order of its
// notifications, orphans and cut-off cycles, sub-trackers, failing
// observers and snapshots.

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "EntityTestSupport.h"
#include "NorixLib/model/entities/EntityGraphTracker.h"

using namespace Norix;
using namespace NorixTest;

namespace {

// Gives each test three unlinked nodes named R, A and B. A test wires them with ref and mostly
// builds its tracker on r, so the graph under test is whatever r reaches at that point.
class TrackerTest : public EntityTest {
protected:
    // A null holder gives "-" instead of being dereferenced, so a wrong null shows up as a
    // readable mismatch.
    static std::string nameOf(const Holder& entity) { return entity ? utf8(as(entity).getName()) : "-"; }
    // Erases one entry by position and loads the whole list back through the entity's data. The
    // index counts references, not distinct children: after two ref(a, b) calls, erasing index 0
    // still leaves one reference to b.
    static void removeChild(const Holder& from, int64_t index) {
        DataObjects::ListObject list = as(from).getChildList();
        list.erase(index, 1);
        as(from).data().loadValue({Node::types.children.get(), &list, true}, Node::types.childList);
    }
    // Sorting makes the result independent of the order in which the tracker hands over entities,
    // so R, A, B always reads "A,B,R".
    static std::string names(ArrayView<const Holder> entities) {
        std::vector<std::string> sorted;
        for (const Holder& entity : entities) {
            sorted.push_back(nameOf(entity));
        }
        std::sort(sorted.begin(), sorted.end());
        std::string out;
        for (const std::string& name : sorted) {
            out += (out.empty() ? "" : ",") + name;
        }
        return out;
    }
    /// A query of the whole graph for graph nodes, logging "+A,B" and "-C".
    static CallbackLifetime logQuery(EntityGraphTracker& tracker, std::vector<std::string>& log) {
        // The callback keeps a reference to log, so log must outlive the returned lifetime;
        // callers declare it first. Registering already logs the entities present, which is why
        // most tests clear the log afterwards.
        return tracker.addGraphQuery(EntityClassInfo::of<Node>(),
                                     [&log](ArrayView<const Holder> added, ArrayView<const Holder> removed) {
                                         if (added.size() > 0) {
                                             log.push_back("+" + names(added));
                                         }
                                         if (removed.size() > 0) {
                                             log.push_back("-" + names(removed));
                                         }
                                     });
    }

    void SetUp() override {
        EntityTest::SetUp();
        r = node(u"R");
        a = node(u"A");
        b = node(u"B");
    }
    void TearDown() override {
        // Fixture members would otherwise live until the fixture's destructor, which runs after
        // TearDown. Letting go here releases the nodes before the base class tears down.
        r = a = b = Holder();
        EntityTest::TearDown();
    }

    Holder r, a, b;
};

TEST_F(TrackerTest, CountsAndLooksUpAfterConstruction) {
    ref(r, a);
    ref(a, b);
    ref(a, b);
    EntityGraphTracker tracker(r);
    EXPECT_TRUE(tracker.isSynchronized());
    // The use count is the number of parents inside the graph, and nothing refers to the root
    // here.
    EXPECT_EQ(tracker.getEntityUseCount(r), 0);
    EXPECT_EQ(tracker.getEntityUseCount(a), 1);
    EXPECT_EQ(tracker.getEntityUseCount(b), 1); // two references from one parent
    EXPECT_EQ(tracker.getEntityById(b->getInstanceNumber()).get(), b.get());
    EXPECT_FALSE(tracker.getEntityById(node(u"X")->getInstanceNumber()));
    EXPECT_EQ(tracker.getGraphRoot().get(), r.get());

    // One of two equal references goes, so b keeps its parent and its count of 1. The tracker
    // still becomes unsynchronized, because the change to a has to be processed even if membership
    // stays the same.
    removeChild(a, 0);
    EXPECT_FALSE(tracker.isSynchronized());
    tracker.synchronize();
    EXPECT_TRUE(tracker.isInsideGraph(b));
    EXPECT_EQ(tracker.getEntityUseCount(b), 1);
    std::vector<std::string> children;
    tracker.enumerateEntityChildren(a, [&](const Holder& child) {
        children.push_back(nameOf(child));
        return true;
    });
    EXPECT_EQ(children, std::vector<std::string>{"B"});
}

TEST_F(TrackerTest, NotifiesQueriesThenEntityAndGraphObserversThenSynchronization) {
    ref(r, a);
    ref(a, b);
    EntityGraphTracker tracker(r);
    std::vector<std::string> log;
    const CallbackLifetime query = logQuery(tracker, log);
    EXPECT_EQ(log, std::vector<std::string>{"+A,B,R"});
    log.clear();
    CallbacksOwner owner;
    for (const Holder& entity : {r, a, b}) {
        // Captured by value below, since this local ends with each pass while the callbacks run
        // later.
        const std::string name = nameOf(entity);
        owner.registerCallback(tracker.addEntityObserver(entity, [&log, name] { log.push_back("entity " + name); }));
        owner.registerCallback(tracker.addGraphObserver(entity, [&log, name] { log.push_back("graph " + name); }));
    }
    owner.registerCallback(tracker.addSynchronizationObserver([&log] { log.push_back("sync"); }));

    // Two value changes and a new child on b before one synchronize must collapse into a single
    // "entity B".
    as(b).setValue(1);
    as(b).setValue(2);
    ref(b, node(u"C"));
    EXPECT_FALSE(tracker.isSynchronized());
    tracker.synchronize();
    // One query entry, one entity entry, three graph entries and one sync make 6. A change in b
    // reaches the graph observers of b and of its ancestors a and r, while the entity observers of
    // a and r stay silent.
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[0], "+C");
    EXPECT_EQ(log[1], "entity B");
    // The order among graph observers is left open, so positions 2 to 4 are compared as a set.
    // Only their place between the entity and sync entries is fixed.
    EXPECT_EQ(std::set<std::string>(log.begin() + 2, log.begin() + 5),
              (std::set<std::string>{"graph A", "graph B", "graph R"}));
    EXPECT_EQ(log[5], "sync");
    EXPECT_TRUE(tracker.isSynchronized());

    log.clear();
    tracker.synchronize(); // nothing changed
    EXPECT_TRUE(log.empty());
}

TEST_F(TrackerTest, DroppedBranchIsReportedAndItsObserversAreGone) {
    ref(r, a);
    ref(a, b);
    EntityGraphTracker tracker(r);
    std::vector<std::string> log;
    const CallbackLifetime query = logQuery(tracker, log);
    const CallbackLifetime observer = tracker.addEntityObserver(a, [&log] { log.push_back("entity A"); });
    log.clear();
    removeChild(r, 0);
    // Changes a after it was cut off but before the synchronize. Its observer must not run, so the
    // log holds only the removal; b goes too because a was its only parent.
    as(a).setValue(3);
    tracker.synchronize();
    EXPECT_EQ(log, std::vector<std::string>{"-A,B"});
    EXPECT_FALSE(tracker.isInsideGraph(a));
    EXPECT_FALSE(tracker.isInsideGraph(b));

    // Taken in and dropped again between two synchronizes: never reported.
    log.clear();
    ref(r, a);
    removeChild(r, 0);
    tracker.synchronize();
    EXPECT_TRUE(log.empty());
    // An entity outside the graph cannot be observed, and the caller learns this from an empty
    // lifetime.
    EXPECT_TRUE(tracker.addEntityObserver(a, [] {}).isEmpty());
}

TEST_F(TrackerTest, CycleCutOffFromTheRootIsRemovedAndReported) {
    ref(r, a);
    ref(a, b);
    ref(b, a);
    EntityGraphTracker tracker(r);
    std::vector<std::string> log;
    const CallbackLifetime query = logQuery(tracker, log);
    log.clear();
    // After this a still has b as parent and b has a, so counting parents alone would keep both at
    // 1. They must go because the root no longer reaches them.
    removeChild(r, 0);
    tracker.synchronize();
    EXPECT_EQ(log, std::vector<std::string>{"-A,B"});
    EXPECT_FALSE(tracker.isInsideGraph(a));
    EXPECT_FALSE(tracker.isInsideGraph(b));
    EXPECT_EQ(tracker.getEntityUseCount(a), 0);
    removeChild(b, 0); // entities in a cycle keep each other alive

    // A cycle through the root: the root stays and is still observed.
    Holder c = node(u"C");
    ref(r, c);
    ref(c, r);
    tracker.synchronize();
    // Index 0 is c, as the link to a was removed above. The root loses nothing by this although c
    // still refers to it.
    removeChild(r, 0);
    tracker.synchronize();
    EXPECT_FALSE(tracker.isInsideGraph(c));
    EXPECT_TRUE(tracker.isInsideGraph(r));
    as(r).setValue(5);
    EXPECT_FALSE(tracker.isSynchronized());
}

TEST_F(TrackerTest, SubTrackersSeeTheirPartAndRefuseWhatTheyCannotTrack) {
    ref(r, a);
    ref(a, b);
    ref(r, b);
    EntityGraphTracker tracker(r);
    {
        // The enclosing block ends the sub-trackers made in it, so the loop up to the limit
        // further down starts with none left.
        EntityGraphTracker first(a, tracker);
        EntityGraphTracker second(a, tracker);
        EXPECT_EQ(first.getGraphRoot().get(), a.get());
        EXPECT_EQ(second.getGraphRoot().get(), a.get());
        EXPECT_FALSE(first.isInsideGraph(r));
        EXPECT_TRUE(first.isInsideGraph(b));
        // In the whole graph b has the parents a and r, which makes 2. The part below a contains
        // only a as parent, which makes 1.
        EXPECT_EQ(tracker.getEntityUseCount(b), 2);
        EXPECT_EQ(first.getEntityUseCount(b), 1);
        std::vector<std::string> parents;
        first.enumerateEntityParents(b, [&](const Holder& parent) {
            parents.push_back(nameOf(parent));
            return true;
        });
        EXPECT_EQ(parents, std::vector<std::string>{"A"});
        {
            // Ends at once, as does dropped below. The checks that follow show that second keeps
            // its root and members when other sub-trackers go, even one with the same root.
            EntityGraphTracker third(b, tracker);
        }
        std::unique_ptr<EntityGraphTracker> dropped = std::make_unique<EntityGraphTracker>(a, tracker);
        dropped.reset();
        EXPECT_TRUE(second.isInsideGraph(b));
        EXPECT_EQ(second.getGraphRoot().get(), a.get());

        // A sub-tracker joining later hears of entities entering its part.
        std::vector<std::string> log;
        const CallbackLifetime query = logQuery(first, log);
        EXPECT_EQ(log, std::vector<std::string>{"+A,B"});
        log.clear();
        ref(b, node(u"C"));
        // b leaves the part below a but stays in the whole graph through r. C came in under b and
        // left the part with it before the synchronize, so first reports only "-B".
        removeChild(a, 0);
        tracker.synchronize();
        EXPECT_EQ(log, std::vector<std::string>{"-B"});
    }

    EXPECT_EQ(messageOf([&] { EntityGraphTracker outside(node(u"X"), tracker); }),
              "The root of a sub-tracker must be inside the tracked entity graph.");
    std::vector<std::unique_ptr<EntityGraphTracker>> many;
    // All 64 are kept alive together, so the next one is refused. Removing one frees a place that
    // can be used again.
    for (int i = 0; i < 64; ++i) {
        many.push_back(std::make_unique<EntityGraphTracker>(a, tracker));
    }
    EXPECT_EQ(messageOf([&] { EntityGraphTracker beyond(a, tracker); }),
              "No more than 64 sub-trackers can track one entity graph.");
    many.pop_back();
    EXPECT_NO_THROW(EntityGraphTracker again(a, tracker));

    // No root at all is refused by both constructors.
    EXPECT_EQ(messageOf([] { EntityGraphTracker none{Holder()}; }), "The entity of a tracker must not be null.");
    EXPECT_EQ(messageOf([&] { EntityGraphTracker none(Holder(), tracker); }),
              "The entity of a tracker must not be null.");
}

TEST_F(TrackerTest, ThrowingObserverLeavesTheTrackerUnsynchronized) {
    ref(r, a);
    EntityGraphTracker tracker(r);
    std::vector<std::string> log;
    CallbacksOwner owner;
    // The exception does not stop the other entity observer, but the graph and synchronization
    // observers are not reached. It then comes out of synchronize, and the tracker stays
    // unsynchronized.
    owner.registerCallback(tracker.addEntityObserver(a, [&log] {
        log.push_back("first");
        throw Exception(u"observer failed");
    }));
    owner.registerCallback(tracker.addEntityObserver(a, [&log] { log.push_back("second"); }));
    owner.registerCallback(tracker.addGraphObserver(r, [&log] { log.push_back("graph R"); }));
    owner.registerCallback(tracker.addSynchronizationObserver([&log] { log.push_back("sync"); }));
    as(a).setValue(1);
    EXPECT_EQ(messageOf([&] { tracker.synchronize(); }), "observer failed");
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
    EXPECT_FALSE(tracker.isSynchronized());

    // Drops the throwing observer so that the next synchronize can finish. Nothing is changed in
    // between, so "graph R" below proves that the notification missed by the failed run is still
    // delivered.
    owner.releaseCallbacks();
    log.clear();
    owner.registerCallback(tracker.addGraphObserver(r, [&log] { log.push_back("graph R"); }));
    owner.registerCallback(tracker.addSynchronizationObserver([&log] { log.push_back("sync"); }));
    tracker.synchronize();
    EXPECT_EQ(log, (std::vector<std::string>{"graph R", "sync"}));
    EXPECT_TRUE(tracker.isSynchronized());
}

TEST_F(TrackerTest, InvalidateMarksWithoutChange) {
    ref(r, a);
    EntityGraphTracker tracker(r);
    int entityCalls = 0;
    int rootGraphCalls = 0;
    const CallbackLifetime entity = tracker.addEntityObserver(a, [&] { ++entityCalls; });
    const CallbackLifetime graph = tracker.addGraphObserver(r, [&] { ++rootGraphCalls; });
    // No value changes, yet the observer of a and the graph observer of its ancestor r each run
    // once.
    tracker.invalidate(a);
    tracker.invalidate(node(u"X")); // untracked: nothing
    EXPECT_FALSE(tracker.isSynchronized());
    tracker.synchronize();
    EXPECT_EQ(entityCalls, 1);
    EXPECT_EQ(rootGraphCalls, 1);
}

TEST_F(TrackerTest, SnapshotsAreSharedUntilSomethingBelowChanges) {
    Holder c = node(u"C");
    ref(r, a);
    ref(a, b);
    ref(r, c);
    EntityGraphTracker tracker(r);
    const Holder outside = node(u"X");
    // An entity outside the graph comes back as itself, not as a copy, and null gives null.
    EXPECT_EQ(tracker.createSnapshot(outside).get(), outside.get());
    EXPECT_FALSE(tracker.createSnapshot(Holder()));

    const Holder first = tracker.createSnapshot(r);
    ASSERT_TRUE(first);
    EXPECT_NE(first.get(), r.get());
    EXPECT_EQ(tracker.createSnapshot(r).get(), first.get());
    const Stack<Holder> firstChildren = as(first).getChildren();
    ASSERT_EQ(firstChildren.size(), 2);
    EXPECT_EQ(nameOf(firstChildren[0]), "A");
    EXPECT_NE(firstChildren[0].get(), a.get());
    const Holder firstB = as(firstChildren[0]).getChildren()[0];
    EXPECT_NE(firstB.get(), b.get());

    // b lies below a and r, so the next snapshot needs new copies of all three. The copy of c is
    // taken over from the first snapshot, which itself keeps the old value 0.
    as(b).setValue(7);
    tracker.synchronize();
    const Holder second = tracker.createSnapshot(r);
    EXPECT_NE(second.get(), first.get());
    const Stack<Holder> secondChildren = as(second).getChildren();
    EXPECT_NE(secondChildren[0].get(), firstChildren[0].get());
    const Holder secondB = as(secondChildren[0]).getChildren()[0];
    EXPECT_NE(secondB.get(), firstB.get());
    EXPECT_EQ(as(secondB).getValue(), 7.0f);
    EXPECT_EQ(as(firstB).getValue(), 0.0f);
    EXPECT_EQ(secondChildren[1].get(), firstChildren[1].get()); // C unchanged
}

TEST_F(TrackerTest, LongChainIsSnapshotAndDroppedWithoutRecursion) {
    // Deep enough that one nested call per level would risk overflowing the stack.
    constexpr int kLength = 50000;
    Holder last = r;
    for (int i = 0; i < kLength; ++i) {
        const Holder next = node(u"n");
        ref(last, next);
        last = next;
    }
    EntityGraphTracker tracker(r);
    EXPECT_TRUE(tracker.isInsideGraph(last));
    Holder copy = tracker.createSnapshot(r);
    int depth = 0;
    // Walks down in a loop for the same reason. The root copy is not counted, so depth equals the
    // number of linked nodes.
    for (Holder at = copy; !as(at).getChildren().isEmpty(); at = as(at).getChildren()[0]) {
        ++depth;
    }
    EXPECT_EQ(depth, kLength);

    int removed = 0;
    const CallbackLifetime query = tracker.addGraphQuery(
        EntityClassInfo::of<Node>(),
        [&](ArrayView<const Holder>, ArrayView<const Holder> gone) { removed += int(gone.size()); });
    removeChild(r, 0);
    tracker.synchronize();
    EXPECT_EQ(removed, kLength);
    EXPECT_FALSE(tracker.isInsideGraph(last));
}

} // namespace
