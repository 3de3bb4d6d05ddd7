// Entity visitors and mutators, graph walks, cycle reports, copies and
// instance names.

#include <string>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "EntityTestSupport.h"
#include "NorixLib/io/EnumSerialization.h"
#include "NorixLib/io/SimpleTextSerialization.h"
#include "NorixLib/model/controllers/AnimationContext.h"
#include "NorixLib/model/dataObjects/types/ITypeDefinitionLoader.h"
#include "NorixLib/model/dataObjects/types/ITypeDefinitionSaver.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/entities/EntityGraphUtils.h"
#include "NorixLib/model/entities/EntityNames.h"
#include "NorixLib/model/entities/EntityVisitor.h"

using namespace Norix;
using namespace NorixTest;

namespace {

// Checks how references between entities are found, replaced, copied and reported, and how an
// entity's display name is chosen. The fixture turns a walk into text such as A,B,D,C, so a test
// compares both the entities met and their order at once. Typically a test links nodes with ref,
// runs a walk or a serialization pass over them and compares the text. Child references own their
// targets while links are weak, so tests that close a ring of children empty the child lists
// afterwards; otherwise the nodes would keep each other alive. Larger tests use long chains,
// ladders and a generated graph to check depth, cost and order.
class GraphTest : public EntityTest {
protected:
    // A null becomes a dash, so a null reference in a list can be told from one that was not
    // reported.
    static std::string nameOf(const Holder& entity) { return entity ? utf8(as(entity).getName()) : "-"; }
    static std::string names(const Stack<Holder>& entities) {
        std::string out;
        for (const Holder& entity : entities) {
            out += (out.empty() ? "" : ",") + nameOf(entity);
        }
        return out;
    }
    // Lists entities in the order of their first visit. The callback is not called for a null
    // root, which gives an empty text.
    static std::string nodeWalk(const Holder& root) {
        std::string out;
        visitEntityGraphNodes(root, [&](const Holder& entity) {
            out += (out.empty() ? "" : ",") + nameOf(entity);
            return VisitEntityGraphAction::Continue;
        });
        return out;
    }
    // Gives one entry for each path the walk shows, from the root to the entity the path ends at,
    // so an entity reached in two ways appears twice.
    static std::vector<std::string> pathWalk(const Holder& root) {
        std::vector<std::string> out;
        visitEntityGraphPaths(root, [&](const EntityPath& path) {
            out.push_back(names(path));
            return VisitEntityGraphAction::Continue;
        });
        return out;
    }
    // A -> B, A -> C, B -> D, C -> D.
    struct Diamond {
        // D can be reached through B and through C, which makes the two walks differ: four
        // entities, but five paths.
        Holder a = node(u"A"), b = node(u"B"), c = node(u"C"), d = node(u"D");
        Diamond() {
            ref(a, b);
            ref(a, c);
            ref(b, d);
            ref(c, d);
        }
    };
};

} // namespace

TEST_F(GraphTest, VisitorsReportStrongReferencesOnlyAndNullsAsEmpty) {
    const Holder a = node(u"A");
    const Holder b = node(u"B");
    ref(a, b);
    // The null between the two references to B is reported as an empty holder in its place, giving
    // B, -, B.
    ref(a, Holder());
    ref(a, b);
    // setLink stores a weak reference, which the visitor does not report at all.
    as(a).setLink(node(u"weak"));
    std::vector<std::string> seen;
    EntityVisitor visitor([&](const Holder& entity) { seen.push_back(nameOf(entity)); });
    serializeEntityValue(visitor.getSerializer(), *a);
    EXPECT_EQ(seen, (std::vector<std::string>{"B", "-", "B"}));
    // This shortcut leaves out the null but keeps the repeat and the order.
    EXPECT_EQ(names(getDirectEntityReferences(a)), "B,B");
    // Code that is handed just a serializer finds the visitor through its contexts, so the entry
    // must be this very object.
    EXPECT_EQ(visitor.getSerializer().contexts().getDecorator<IEntityVisitor>(), &visitor);
    // A visitor is never read from: its loaders stop, naming their source.
    auto* types = visitor.getSerializer().contexts().getDecorator<DataObjects::ITypeDefinitionLoader>();
    ASSERT_NE(types, nullptr);
    SimpleTextDeserializer text(String(u"0"));
    EXPECT_EQ(messageOf([&] { types->deserializeTypeDefinition(text); })
                  .rfind("NORIX_STOP @ NorixLib/model/entities/EntityVisitor(", 0),
              0u);
}

TEST_F(GraphTest, AMutatorReplacesReferencesAndPlaysEverythingElseBack) {
    const Holder a = node(u"A", 2.5f);
    const Holder b = node(u"B");
    const Holder c = node(u"C");
    const Holder other = node(u"other");
    ref(a, b);
    ref(a, c);
    as(a).setLink(b);
    // A callback that leaves the holder alone changes nothing, so there is nothing to play back
    // and the deserializer is null. The next mutator assigns a holder of the same entity, which
    // does not count as a change either.
    EntityMutator same([](Holder&) {});
    serializeEntityValue(same.getSerializer(), *a);
    EXPECT_EQ(same.getDeserializer(), nullptr);
    EntityMutator again([](Holder& entity) { entity = Holder(entity); });
    serializeEntityValue(again.getSerializer(), *a);
    EXPECT_EQ(again.getDeserializer(), nullptr);

    EntityMutator swap([&](Holder& entity) {
        if (entity.get() == c.get()) {
            entity = other;
        }
    });
    // The pass over the entity comes first: it records the data and offers the references to the
    // callback. Whether there is a deserializer is known only after that.
    serializeEntityValue(swap.getSerializer(), *a);
    ASSERT_NE(swap.getDeserializer(), nullptr);
    // Reads the record back into the same entity. Children B and C become B and other, while name,
    // value and the weak link to B return as they were.
    deserializeEntityValue(*swap.getDeserializer(), *a);
    EXPECT_EQ(names(as(a).getChildren()), "B,other");
    EXPECT_EQ(utf8(as(a).getName()), "A");
    EXPECT_EQ(as(a).getValue(), 2.5f);
    EXPECT_EQ(as(a).getLink().get(), b.get());
    EXPECT_EQ(swap.getSerializer().contexts().getDecorator<IEntityMutator>(), &swap);
}

TEST_F(GraphTest, AMutatorPlaysEnumerationsAndTypeDefinitionsBack) {
    // Beside a replaced reference, an enumeration value and a type
    // definition recorded through the mutator come back as written.
    const Holder before = node(u"before");
    const Holder after = node(u"after");
    const GenericEnumItem items[] = {{3, StringView(u"Three")}, {9, StringView(u"Nine")}};
    const EnumTypeInfo info{TypeIndex::of<int32_t>(), 4, 0};
    const SharedPtr<DataObjects::TypeDefinition> type =
        DataObjects::TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<float>());
    ASSERT_TRUE(type);
    // Writing and reading have to describe the reference by the same type info, so one object
    // serves both.
    const EntityReferenceTypeInfo strong =
        EntityReferenceTypeInfo::of<Entity>(EntityReferenceTypeInfo::Strong, EntityClassInfo::root());
    EntityMutator mutator([&](Holder& entity) { entity = after; });
    ISerializer& recording = mutator.getSerializer();
    // Enumeration, type definition and reference are recorded in this order and must be read back
    // in it, as the record runs forward. The replaced reference at the end is what makes a
    // deserializer available.
    Norix::Detail::serializeEnum(recording, 9, items, info);
    recording.contexts().getDecorator<DataObjects::ITypeDefinitionSaver>()->serializeTypeDefinition(recording, type);
    Norix::Detail::serializeEntityReference(recording, EntityHolder<const Entity>(before), strong);
    IDeserializer* playback = mutator.getDeserializer();
    ASSERT_NE(playback, nullptr);
    // The number 9 comes back, the value of the second item and not its position in the table.
    EXPECT_EQ(Norix::Detail::deserializeEnum(*playback, items, info), 9);
    EXPECT_EQ(playback->contexts().getDecorator<DataObjects::ITypeDefinitionLoader>()->deserializeTypeDefinition(*playback),
              type);
    EXPECT_EQ(Norix::Detail::deserializeEntityReference(*playback, strong).get(), after.get());
}

TEST_F(GraphTest, AMutatorPlaysListSizesWholeAndStopsPastItsRecord) {
    // The serializer side of a walk points back at its owner, so neither
    // walker may be moved away from it.
    static_assert(!std::is_move_constructible_v<EntityVisitor> && !std::is_move_constructible_v<EntityMutator>);
    const Holder before = node(u"before");
    const Holder after = node(u"after");
    const EntityReferenceTypeInfo strong =
        EntityReferenceTypeInfo::of<Entity>(EntityReferenceTypeInfo::Strong, EntityClassInfo::root());
    EntityMutator mutator([&](Holder& entity) { entity = after; });
    ISerializer& recording = mutator.getSerializer();
    // 2^33 + 5 is 8589934597 and does not fit in 32 bits; a size cut down to 32 bits would come
    // back as 5.
    const int64_t large = (int64_t(1) << 33) + 5;
    recording.enterList("items", large);
    // One reference is enough although the list announces billions: the size is recorded as a
    // plain number, and the replacement makes playback available.
    Norix::Detail::serializeEntityReference(recording, EntityHolder<const Entity>(before), strong);
    IDeserializer* playback = mutator.getDeserializer();
    ASSERT_NE(playback, nullptr);
    EXPECT_EQ(playback->enterList("items"), large);
    EXPECT_EQ(Norix::Detail::deserializeEntityReference(*playback, strong).get(), after.get());
    // A reading pass that asks for more than was recorded is a broken walk.
    EXPECT_EQ(messageOf([&] { playback->deserializeInt(8); }).rfind("NORIX_STOP @ NorixLib/model/entities/EntityVisitor(", 0),
              0u);
}

TEST_F(GraphTest, NodeAndPathWalksOfADiamond) {
    const Diamond g;
    // The node walk goes into B before it turns to C, so D follows B and is not visited again
    // under C. The path walk shows D under both.
    EXPECT_EQ(nodeWalk(g.a), "A,B,D,C");
    EXPECT_EQ(pathWalk(g.a), (std::vector<std::string>{"A", "A,B", "A,B,D", "A,C", "A,C,D"}));
    EXPECT_NO_THROW(detectEntityGraphCycles(g.a));
    int calls = 0;
    // SkipChildren on the root leaves nothing else to visit, so one call is made.
    visitEntityGraphNodes(g.a, [&](const Holder&) {
        ++calls;
        return VisitEntityGraphAction::SkipChildren;
    });
    EXPECT_EQ(calls, 1);
    calls = 0;
    // Stop ends the whole walk and not just the current branch: two of the five paths are shown.
    visitEntityGraphPaths(g.a, [&](const EntityPath&) {
        ++calls;
        return calls == 2 ? VisitEntityGraphAction::Stop : VisitEntityGraphAction::Continue;
    });
    EXPECT_EQ(calls, 2);
    // The actions run from 0 to 2. Both walks stop on a 3 instead of treating it as one of them.
    for (const std::string& message :
         {messageOf([&] { visitEntityGraphNodes(g.a, [](const Holder&) { return VisitEntityGraphAction(3); }); }),
          messageOf([&] { visitEntityGraphPaths(g.a, [](const EntityPath&) { return VisitEntityGraphAction(3); }); })}) {
        EXPECT_EQ(message.rfind("NORIX_STOP @ NorixLib/model/entities/EntityGraphUtils(", 0), 0u) << message;
    }
    EXPECT_EQ(nodeWalk(Holder()), "");
    // The first argument is the parent, the second the new child. A null child cannot close a
    // cycle, and C below B leads just to D. A below D would close A, B, D, A, and an entity below
    // itself is a cycle at once.
    EXPECT_TRUE(canAddChildrenWithoutCycles(g.b, Holder()));
    EXPECT_TRUE(canAddChildrenWithoutCycles(g.b, g.c));
    EXPECT_FALSE(canAddChildrenWithoutCycles(g.d, g.a));
    EXPECT_FALSE(canAddChildrenWithoutCycles(g.b, g.b));

    const Holder e = node(u"E");
    ref(e, g.c);
    ref(e, g.b);
    // The roots are walked in the order given and share what has been seen. B yields B and D; E
    // adds itself and C, since D and B are known; the null adds nothing; A adds itself.
    const Holder roots[] = {g.b, e, Holder(), g.a};
    EXPECT_EQ(names(getAllEntityReferences(roots)), "B,D,E,C,A");
}

TEST_F(GraphTest, CycleReports) {
    const Holder self = node(u"self");
    ref(self, self);
    EXPECT_EQ(messageOf([&] { detectEntityGraphCycles(self); }), "Entity graph cycle encountered: self -> self");
    std::vector<std::string> shown;
    EXPECT_EQ(messageOf([&] {
                  // The path holding self alone is shown once; extending it by self again is the
                  // cycle, and the walk throws before showing that path. Its message does not list
                  // the entities.
                  visitEntityGraphPaths(self, [&](const EntityPath& path) {
                      shown.push_back(names(path));
                      return VisitEntityGraphAction::Continue;
                  });
              }),
              "Entity graph cycle encountered!");
    EXPECT_EQ(shown, std::vector<std::string>{"self"});
    // A node walk is not disturbed by a cycle, as it passes over what it has already visited.
    EXPECT_EQ(nodeWalk(self), "self");
    EXPECT_FALSE(canAddChildrenWithoutCycles(self, self));
    // The node owns itself through its child list, so the list has to be emptied or the node would
    // outlive the test.
    as(self).data().resetValue(GraphNode::types.childList);

    // root -> n0 -> ... -> n(k-1) -> n0: the cycle's path entries are the k
    // nodes and the repeated n0.
    const auto cycleBelowRoot = [](int k) {
        Holder root = node(u"root");
        Stack<Holder> ring;
        for (int i = 0; i < k; ++i) {
            ring.push(node(String::fromUtf8(("n" + std::to_string(i)).c_str(), '?')));
        }
        // The root lies outside the ring, so the report must begin at n0, the entity that repeats,
        // and not at the start of the walk.
        ref(root, ring[0]);
        for (int i = 0; i < k; ++i) {
            // The remainder leads the last node back to the first: for k = 5, node 4 refers to
            // node 0.
            ref(ring[i], ring[(i + 1) % k]);
        }
        std::string message = messageOf([&] { detectEntityGraphCycles(root); });
        // Opens the ring again once the message is taken, so that the nodes can be released.
        for (const Holder& entity : ring) {
            as(entity).data().resetValue(GraphNode::types.childList);
        }
        return message;
    };
    // With k = 5 the six entries are shown in full. With k = 10 there are eleven, and the report
    // keeps the first three and the last three.
    EXPECT_EQ(cycleBelowRoot(5), "Entity graph cycle encountered: n0 -> n1 -> n2 -> n3 -> n4 -> n0");
    EXPECT_EQ(cycleBelowRoot(10), "Entity graph cycle encountered: n0 -> n1 -> n2 -> ... -> n8 -> n9 -> n0");

    // Closed only through a weak reference: no cycle.
    const Holder a = node(u"a");
    const Holder b = node(u"b");
    ref(a, b);
    // The way back from b to a is a weak link, which cycle detection does not follow.
    as(b).setLink(a);
    EXPECT_NO_THROW(detectEntityGraphCycles(a));
}

TEST_F(GraphTest, CycleDetectionIsLinearOnSharedSubgraphs) {
    // A ladder of 64 rungs, each rung two ways to the next: 2^64 paths,
    // 129 entities; each entity is walked once.
    Holder next = node(u"bottom");
    // Each pass puts three entities, left, right and a new top, above the former top, so 64 passes
    // and the bottom give 193 entities. The ways from top to bottom double with each pass, so a
    // check that followed each path would not finish.
    for (int i = 0; i < 64; ++i) {
        const Holder left = node(u"l");
        const Holder right = node(u"r");
        ref(left, next);
        ref(right, next);
        const Holder top = node(u"t");
        ref(top, left);
        ref(top, right);
        next = top;
    }
    EXPECT_NO_THROW(detectEntityGraphCycles(next));
}

TEST_F(GraphTest, DeepChainsWalkWithoutRecursion) {
    // Built from the tail up: 100000 links and the tail make the 100001 entities counted below. A
    // walk nesting a call per link would need a very deep stack here.
    Holder head = node(u"tail");
    for (int i = 0; i < 100000; ++i) {
        const Holder link = node(u"x");
        ref(link, head);
        head = link;
    }
    int count = 0;
    visitEntityGraphNodes(head, [&](const Holder&) {
        ++count;
        return VisitEntityGraphAction::Continue;
    });
    EXPECT_EQ(count, 100001);
    EXPECT_NO_THROW(detectEntityGraphCycles(head));
}

TEST_F(GraphTest, DuplicatesCopyEachEntityOnceAndKeepWeakTargets) {
    const Diamond g;
    // The link from D back to A is weak, so the diamond stays free of owning cycles and is
    // released with its holders.
    as(g.d).setLink(g.a);
    const uint64_t before = EntityDatabase::getNumberOfInstances();
    const Holder copy = Detail::duplicateEntityGraphImpl(g.a);
    // Four new entities for A, B, C and D: D is reached through both parents but copied once.
    EXPECT_EQ(EntityDatabase::getNumberOfInstances(), before + 4);
    EXPECT_EQ(nodeWalk(copy), "A,B,D,C");
    const Stack<Holder> bc = as(copy).getChildren();
    ASSERT_EQ(bc.size(), 2);
    EXPECT_NE(bc[0].get(), g.b.get());
    const Holder d1 = as(bc[0]).getChildren()[0];
    // Both copied parents share one D, which is not the original.
    EXPECT_EQ(d1.get(), as(bc[1]).getChildren()[0].get());
    EXPECT_NE(d1.get(), g.d.get());
    // A weak target is kept as it is: the copied D still points to the original A, although A has
    // a copy of its own in this pass.
    EXPECT_EQ(as(d1).getLink().get(), g.a.get());
    // The original graph is untouched, so B still refers to the original D.
    EXPECT_EQ(as(g.b).getChildren()[0].get(), g.d.get());
    EXPECT_FALSE(Detail::duplicateEntityGraphImpl(Holder()));
}

TEST_F(GraphTest, DuplicatesOfASelfReference) {
    const uint64_t live = EntityDatabase::getNumberOfInstances();
    {
        const Holder self = node(u"self");
        ref(self, self);
        // The typed overload needs a GraphNode holder, which is put together here from the
        // entity's shared pointer and its address cast down.
        const EntityHolder<GraphNode> copied = duplicateEntityGraph(EntityHolder<GraphNode>(
            SharedPtr<GraphNode>(self.sharedPtr(), static_cast<GraphNode*>(self.get()))));
        EXPECT_NE(copied.get(), self.get());
        // The cycle is reproduced within the copy: its child is the copy itself and not the
        // original.
        EXPECT_EQ(copied->getChildren()[0].get(), copied.get());
        // The cycles go with the whole values (a value read back keeps the
        // properties read together in one shared block).
        as(self).data().resetValue();
        copied->data().resetValue();
    }
    // Compared outside the block, once the holders are gone and both rings have been opened.
    EXPECT_EQ(EntityDatabase::getNumberOfInstances(), live);
}

namespace {

// Returns the instance name with spaces on both sides, so a test can see that the caller trims
// what a provider answers.
class Labels final : public IEntityUiNameProvider {
public:
    String getClassUiName(StringView className) override { return String(u"class ") << className; }
    String getInstanceUiName(const EntityHolder<const Entity>&) override { return String(u"  provided  "); }
};

} // namespace

TEST_F(GraphTest, InstanceNamesAndTheirFallbacks) {
    const Holder named = node(u"  spaced  ");
    // The stored name comes back unchanged; just the name for display is trimmed.
    EXPECT_EQ(utf8(*getEntityInstanceName(EntityHolder<const Entity>(named))), "  spaced  ");
    EXPECT_EQ(utf8(getEntityInstanceUiName(EntityHolder<const Entity>(named))), "spaced");
    ASSERT_TRUE(setEntityInstanceName(named, u"renamed"));
    EXPECT_EQ(utf8(as(named).getName()), "renamed");
    // For a null entity the plain lookup gives an error, while the display name is a fixed text
    // and needs no check by the caller.
    EXPECT_EQ(getEntityInstanceName(EntityHolder<const Entity>()).error().toStdString(), "Null entity.");
    EXPECT_EQ(utf8(getEntityInstanceUiName(EntityHolder<const Entity>())), "(null)");

    const Holder blank = node(u" \t ");
    // Trimming leaves nothing of this name, so the class name and the instance number take its
    // place.
    const std::string fallback = utf8(getEntityInstanceUiName(EntityHolder<const Entity>(blank)));
    EXPECT_EQ(fallback, "NorixTest.GraphNode #" + std::to_string(blank->getInstanceNumber()));

    // "Name" and a "name" of another type are no instance names; a nested
    // "name" loses against a top-level one.
    using namespace DataObjects;
    const auto nested = makeObjectType(String(u"NorixTest.Nested"), {{String(u"name"), GraphNode::types.string}});
    const auto odd = makeObjectType(String(u"NorixTest.Odd"),
                                    {{String(u"Name"), GraphNode::types.string}, {String(u"name"), GraphNode::types.flt32}});
    const auto both = makeObjectType(String(u"NorixTest.Both"),
                                     {{String(u"inner"), nested}, {String(u"name"), GraphNode::types.string}});
    // The nested property is declared first here, so this also shows that the search does not
    // simply take the first match.
    EXPECT_EQ(utf8(PropertyPath::toString(lookupEntityInstanceNameProperty(GenericObject::construct(both)))), "name");
    EXPECT_EQ(utf8(PropertyPath::toString(lookupEntityInstanceNameProperty(
                  GenericObject::construct(makeObjectType(String(u"NorixTest.Deep"), {{String(u"inner"), nested}}))))),
              "inner.name");
    const GenericObject oddObject = GenericObject::construct(odd);
    // Asked twice: the first call searches the type, the second has to give the same error from
    // the stored result.
    EXPECT_EQ(findEntityInstanceNameProperty(oddObject).error().toStdString(), "Entity does not have instance name.");
    EXPECT_EQ(findEntityInstanceNameProperty(oddObject).error().toStdString(), "Entity does not have instance name.");
    EXPECT_EQ(findEntityInstanceNameProperty(GenericObject()).error().toStdString(), "Invalid data object.");

    // The property found, also "none", is kept once per type in memory
    // among the named entries of the type's user data (not in its
    // metadata, which catalogues store), and later lookups take it from there.
    const PropertyPath* none = odd->getUserData().getEntry<PropertyPath>(u"Pellam.EntityNameProperty");
    ASSERT_NE(none, nullptr);
    // An empty path is the stored form of a search that found nothing; a null entry would mean
    // that no search has been made yet.
    EXPECT_TRUE(none->isEmpty());
    EXPECT_TRUE(odd->getUserData().getMetadata().isEmpty());
    const auto fresh = makeObjectType(String(u"NorixTest.Fresh"), {{String(u"inner"), nested},
                                                                   {String(u"name"), GraphNode::types.string}});
    EXPECT_EQ(fresh->getUserData().getEntry<PropertyPath>(u"Pellam.EntityNameProperty"), nullptr);
    // A search of this type would find the top-level name, as it does for the type built the same
    // way above. The nested path is planted so that the answer inner.name shows the stored entry
    // being used.
    fresh->getMutableUserData().setEntry<PropertyPath>(String(u"Pellam.EntityNameProperty"),
                                                       *PropertyPath::fromString(*fresh, u"inner.name"));
    EXPECT_EQ(utf8(PropertyPath::toString(*findEntityInstanceNameProperty(GenericObject::construct(fresh)))),
              "inner.name");

    // The setter returns the provider it replaces: none at first, and the Labels object when it is
    // taken out again below. Left in place it would answer for later tests too.
    AutoPtr<IEntityUiNameProvider> previous = setEntityUiNameProvider(AutoPtr<IEntityUiNameProvider>(new Labels()));
    EXPECT_FALSE(previous);
    EXPECT_EQ(utf8(getEntityInstanceUiName(EntityHolder<const Entity>(blank))), "provided");
    EXPECT_EQ(utf8(getEntityClassUiName(*blank)), "class NorixTest.GraphNode");
    EXPECT_TRUE(setEntityUiNameProvider(AutoPtr<IEntityUiNameProvider>()));
    // Without a provider the class name itself is shown again.
    EXPECT_EQ(utf8(getEntityClassUiName(EntityClassInfo::of<GraphNode>())), "NorixTest.GraphNode");
}

// Animated values are walked through their controllers' keys: every key's
// references are edges, in key order, and an animated value beside plain
// references keeps the references' order.
TEST_F(GraphTest, NodeWalksReachReferencesInAnimationKeys) {
    const Holder a = node(u"A"), b = node(u"B"), c = node(u"C"), d = node(u"D"), e = node(u"E");
    ref(a, b);
    as(a).getData()->makeAnimated(GraphNode::types.childList, 0);
    // The second key starts from the present list and gets C appended, so the list holds B at the
    // first key and B, C at time 10.
    DataObjects::ListObject later = as(a).getChildList();
    *static_cast<Holder*>(later.insert(later.getCount(), 1)) = c;
    const DataObjects::ControllerContext at = makeTimeContext(10);
    as(a).data().loadValue({GraphNode::types.children.get(), &later, true}, GraphNode::types.childList, &at);
    ref(b, d);
    ref(b, e);
    as(b).getData()->makeAnimated(GraphNode::types.value, 0);
    // B comes from the first key and is walked with D and E below it; the second key then adds
    // just C. The animated value on B holds no references and does not disturb the order of D and
    // E.
    EXPECT_EQ(nodeWalk(a), "A,B,D,E,C");
}

// The node walk reads references in place where every property that can
// hold one holds a plain value, and walks the data through a visitor
// otherwise: either way it meets the references the full pass reports, in
// its order, whatever holds the properties that cannot hold one.
TEST_F(GraphTest, ReferencesReadInPlaceAreThoseOfTheFullPass) {
    const DataObjects::ControllerContext later = makeTimeContext(10);
    // Each case applies change to a newly built graph of the same shape; walk is the node order
    // expected afterwards.
    struct Case {
        const char* name;
        const char* walk;
        void (*change)(const Holder& a, const Holder& e, const DataObjects::ControllerContext& later);
    };
    const Case cases[] = {
        {"plain", "A,B,D,C", [](const Holder&, const Holder&, const DataObjects::ControllerContext&) {}},
        {"animated value", "A,B,D,C",
         [](const Holder& a, const Holder&, const DataObjects::ControllerContext& later) {
             as(a).getData()->makeAnimated(GraphNode::types.value, 0);
             const float value = 2;
             as(a).data().loadValue({GraphNode::types.flt32.get(), &value}, GraphNode::types.value, &later);
         }},
        {"animated link", "A,B,D,C",
         [](const Holder& a, const Holder&, const DataObjects::ControllerContext&) {
             // The link is weak, so animating it brings no further edge.
             as(a).getData()->makeAnimated(GraphNode::types.link, 0);
         }},
        {"animated children", "A,B,D,C,E",
         [](const Holder& a, const Holder& e, const DataObjects::ControllerContext& later) {
             as(a).getData()->makeAnimated(GraphNode::types.childList, 0);
             // E goes in front of a copy of the list, and that becomes the key at time 10. The
             // first key is read first, so its B and C come before E although E heads the second
             // list: A, B, D, C, E.
             DataObjects::ListObject list = as(a).getChildList();
             *static_cast<Holder*>(list.insert(0, 1)) = e;
             as(a).data().loadValue({GraphNode::types.children.get(), &list, true}, GraphNode::types.childList,
                                    &later);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Holder a = node(u"A"), b = node(u"B"), cc = node(u"C"), d = node(u"D"), e = node(u"E");
        ref(a, b);
        // The null and the second reference to B are there on purpose, as both ways of reading
        // have to treat them alike.
        ref(a, Holder());
        ref(a, cc);
        ref(a, b);
        ref(b, d);
        as(a).setLink(d);
        c.change(a, e, later);
        Stack<Holder> full;
        EntityVisitor visitor([&](const Holder& entity) {
            // The visitor also reports nulls, which getDirectEntityReferences leaves out, so they
            // are dropped before the two are compared.
            if (entity) {
                full.push(entity);
            }
        });
        serializeEntityValue(visitor.getSerializer(), *a);
        EXPECT_EQ(names(getDirectEntityReferences(a)), names(full));
        EXPECT_EQ(nodeWalk(a), c.walk);
    }
}

// The node walk against its definition on a larger graph with shared
// references, cycles, nulls, repeats and animated values and lists: the
// order of first visits of a depth-first walk over getDirectEntityReferences.
TEST_F(GraphTest, NodeWalksFollowTheReferencesInOrderOnALargerGraph) {
    constexpr int kNodes = 400;
    std::vector<Holder> nodes;
    for (int i = 0; i < kNodes; ++i) {
        nodes.push_back(node(Norix::String::fromAscii(std::to_string(i).c_str())));
    }
    uint32_t random = 12345;
    // Numbers from a fixed start value, so each run builds the same graph; unsigned arithmetic
    // wraps around without error. The low bits of such a generator repeat quickly, hence the shift
    // before the remainder. The bound must not be 0.
    const auto next = [&random](uint32_t bound) {
        random = random * 1664525u + 1013904223u;
        return (random >> 8) % bound;
    };
    const DataObjects::ControllerContext later = makeTimeContext(10);
    for (int i = 0; i < kNodes; ++i) {
        // Node 0 gets six references so that the walk does not end right at its root; the others
        // get between none and six.
        const uint32_t count = i == 0 ? 6 : next(7);
        for (uint32_t k = 0; k < count; ++k) {
            const uint32_t kind = next(10);
            // One reference in ten is null, two in ten go to any node, the node itself included,
            // and the rest to one of the 40 nodes that follow, wrapping at the end: from node 399
            // the nearest is node 0.
            ref(nodes[i], kind == 0 ? Holder() : kind < 3 ? nodes[next(kNodes)] : nodes[(i + 1 + next(40)) % kNodes]);
        }
        if (next(9) == 0) {
            as(nodes[i]).getData()->makeAnimated(GraphNode::types.value, 0);
        }
        if (next(13) == 0) {
            // Gives the list a second key with one reference more, so that some nodes are read
            // through the visitor and others in place.
            as(nodes[i]).getData()->makeAnimated(GraphNode::types.childList, 0);
            DataObjects::ListObject list = as(nodes[i]).getChildList();
            *static_cast<Holder*>(list.insert(list.getCount(), 1)) = nodes[next(kNodes)];
            as(nodes[i]).data().loadValue({GraphNode::types.children.get(), &list, true},
                                          GraphNode::types.childList, &later);
        }
        // Weak, so it must not change the order expected below.
        as(nodes[i]).setLink(nodes[next(kNodes)]);
    }
    std::string expected;
    std::unordered_set<const Entity*> seen;
    Stack<Holder> pending{nodes[0]};
    while (!pending.isEmpty()) {
        // An entity is marked as seen when it is taken off the stack and not when it is put there.
        // For A to B and C, with B to C and D, this gives A, B, C, D; marking on entry would give
        // A, B, D, C.
        const Holder current = pending.popValue();
        if (!seen.insert(current.get()).second) {
            continue;
        }
        expected += (expected.empty() ? "" : ",") + nameOf(current);
        const Stack<Holder> references = getDirectEntityReferences(current);
        // Pushed from last to first, so that the first reference is on top and is taken next.
        for (int32_t k = references.size(); k-- > 0;) {
            pending.push(references[k]);
        }
    }
    EXPECT_EQ(nodeWalk(nodes[0]), expected);
    // Makes sure that the comparison means something: more than 200 of the 400 nodes must have
    // been reached.
    EXPECT_GT(seen.size(), size_t(kNodes / 2));
    // The generated references may form rings, which would keep their nodes alive, so all child
    // lists are emptied.
    for (const Holder& n : nodes) {
        as(n).data().resetValue(GraphNode::types.childList);
    }
}

// What the walk has still to walk stays alive and is walked when the
// callback takes it out of the graph; an entity's references are read when
// its turn comes, as they stand then. Read in place or made by the visitor
// (animated lists), the walk keeps them the same way.
TEST_F(GraphTest, NodeWalksHoldWhatTheyStillHaveToWalk) {
    for (const bool animated : {false, true}) {
        SCOPED_TRACE(animated ? "animated children" : "plain children");
        const Holder a = node(u"A");
        {
            // These holders end with the block, after which B, C and D are kept alive by the graph
            // below A alone.
            const Holder b = node(u"B"), c = node(u"C"), d = node(u"D");
            ref(a, b);
            ref(a, c);
            ref(c, d);
            if (animated) {
                as(a).getData()->makeAnimated(GraphNode::types.childList, 0);
                as(c).getData()->makeAnimated(GraphNode::types.childList, 0);
            }
        }
        const Holder e = node(u"E");
        std::string out;
        visitEntityGraphNodes(a, [&](const Holder& entity) {
            out += (out.empty() ? "" : ",") + nameOf(entity);
            if (nameOf(entity) == "B") {
                // Takes C out of the list before the list is emptied, since it is still needed
                // here. Once the callback returns, the walk holds the last reference to C.
                const Holder c = as(a).getChildren()[1];
                as(a).data().resetValue(GraphNode::types.childList);
                as(c).data().resetValue(GraphNode::types.childList);
                // C has not had its turn yet, so the walk will read E in place of D.
                ref(c, e);
            }
            return VisitEntityGraphAction::Continue;
        });
        // B and C were read from A before A's list was emptied, so both are still visited; D was
        // dropped before C was read and does not appear.
        EXPECT_EQ(out, "A,B,C,E");
        EXPECT_EQ(nodeWalk(a), "A");
    }
}

// An entity made during a walk is new to it even where it takes the memory
// of one walked and destroyed before: the walk tells entities by their
// instance numbers, which are never given twice.
TEST_F(GraphTest, NodeWalksMeetEntitiesMadeInTheMemoryOfWalkedOnes) {
    const Holder a = node(u"A"), b = node(u"B"), c = node(u"C");
    ref(a, b);
    ref(a, c);
    // The new node is held by B's child list alone, so emptying that list later destroys it.
    ref(b, node(u"D"));
    // Both addresses are kept just to word the failure message and are compared without being
    // followed, because D no longer exists by then.
    const Entity* walkedD = nullptr;
    const Entity* madeN = nullptr;
    std::string out;
    visitEntityGraphNodes(a, [&](const Holder& entity) {
        out += (out.empty() ? "" : ",") + nameOf(entity);
        if (nameOf(entity) == "D") {
            walkedD = entity.get();
        }
        if (nameOf(entity) == "C") {
            // D's last owner goes: the allocator mostly hands its memory to
            // the next entity made.
            as(b).data().resetValue(GraphNode::types.childList);
            const Holder n = node(u"N");
            madeN = n.get();
            // Hands N to C before the local holder ends; C's references are read after the
            // callback, so N is still to come.
            ref(c, n);
        }
        return VisitEntityGraphAction::Continue;
    });
    // The order must be the same whether or not N took over D's memory; the message tells which of
    // the two happened.
    EXPECT_EQ(out, "A,B,D,C,N") << (walkedD == madeN ? "N took D's memory" : "N has memory of its own");
}

// The enumerations of the entity model, value by value.
TEST(EntityEnumerations, ValuesRowByRow) {
    struct Row {
        const char* name;
        int32_t value;
        int32_t expected;
    };
    // The numbers are written out so that an inserted or reordered enumerator is noticed. The
    // tests for invalid values also count on 3 being no action and 7 no kind of observer.
    const Row rows[] = {
        {"VisitEntityGraphAction::Continue", int32_t(VisitEntityGraphAction::Continue), 0},
        {"VisitEntityGraphAction::SkipChildren", int32_t(VisitEntityGraphAction::SkipChildren), 1},
        {"VisitEntityGraphAction::Stop", int32_t(VisitEntityGraphAction::Stop), 2},
        {"Entity::Observe::AllChanges", int32_t(Entity::Observe::AllChanges), 0},
        {"Entity::Observe::UserChanges", int32_t(Entity::Observe::UserChanges), 1},
        {"EntityDatabase::ClassKind::OwnName", int32_t(EntityDatabase::ClassKind::OwnName), 0},
        {"EntityDatabase::ClassKind::FurtherName", int32_t(EntityDatabase::ClassKind::FurtherName), 1},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.value, row.expected) << row.name;
    }
}

namespace {

// Has no fixed layout: the test below sets its data type at run time.
class DeepHolder : public NorixTest::SimpleEntity<DeepHolder> {};

} // namespace

// A reference at the bottom of object types nested deeper than the
// visitable-types walk tracks (64 levels) is still an edge of the graph.
TEST_F(GraphTest, AReferenceUnderDeeplyNestedTypesIsAnEdge) {
    using namespace Norix::DataObjects;
    SharedPtr<TypeDefinition> inner = Node::types.strong;
    std::vector<SharedPtr<ObjectDefinition>> levels;
    // Starts from a strong reference and wraps it in one more object type per pass, each with the
    // single property inner. After 70 passes the last element of levels is the outermost type, six
    // levels beyond the 64.
    for (int32_t level = 0; level < 70; ++level) {
        levels.push_back(NorixTest::makeObjectType(String(u"Deep_") << int64_t(level), {{String(u"inner"), inner}}));
        inner = levels.back();
    }
    DeepHolder::registerAs(u"NorixTest.DeepHolder");
    // Set before the entity is created, since its data is built from this type. The member is
    // static, so it is put back to null at the end.
    DeepHolder::dataType = levels.back();
    const Holder target = node(u"target");
    const Holder holder(DeepHolder::create());
    std::vector<const PropertyDefinition*> elements;
    // levels runs from the innermost type to the outermost, while a property path starts at the
    // outermost, hence the reverse order. The 70 raw pointers stay valid because levels holds the
    // types.
    for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
        elements.push_back((*level)->getLayout().getAllProperties()[0].get());
    }
    const PropertyPath path(PropertyPath::Elements(elements.data(), int32_t(elements.size())));
    // Sets just the reference at the very bottom; the objects above it hold nothing else, so
    // target is the one edge expected.
    holder->getDataValue()->loadValue({Node::types.strong.get(), &target}, path);
    EXPECT_EQ(names(getDirectEntityReferences(holder)), "target");
    DeepHolder::dataType = nullptr;
}
