// The entity base class, the class database and the undo tracker interface:
// instance numbers, data factories, observers by tracker state, deferred
// destruction of long chains, class registration and its messages.

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "EntityTestSupport.h"
#include "NorixLib/model/dataObjects/types/tests/VirtualSlots.h"
#include "NorixLib/io/tests/RecordingSerializer.h"
#include "NorixLib/model/IUndoTracker.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/dataObjects/types/TypeNames.h"
#include "NorixLib/model/dataObjects/types/UserData.h"

using namespace Norix;
using namespace NorixTest;

namespace {

// Exercises entity creation and release, change observation under an undo tracker, serialization
// that throws midway and the class database, using small entity classes defined here. The fixture
// starts the library and then registers those classes for each test, since the registration tests
// look them up by their Test names. Several tests take the number of live entities before a step
// and compare it afterwards, so an entity left behind by an exception, a thread or a long release
// shows as a changed count. Class registrations and the static dataType members are shared between
// tests, so a change made to them in one test can be seen by another. The start-up and slot tests
// stand outside the fixture.
class Animal : public SimpleEntity<Animal> {};
class Dog : public SimpleEntity<Dog, Animal> {};
class Cat : public SimpleEntity<Cat, Animal> {};
class Stone : public SimpleEntity<Stone> {};
// An entity whose own data cannot be saved or loaded.
class Brittle : public SimpleEntity<Brittle> {
public:
    // Throws before writing anything, so whatever a serializer records comes from the group around
    // the data block. The differing messages of the two overrides tell a test which direction
    // failed.
    void saveInternalData(ISerializer&) const override { throw Exception(u"save"); }
    void loadInternalData(IDeserializer&) override { throw Exception(u"load"); }
};
// Abstract to the class database alone: the fixture registers it with an empty creator, although
// the C++ class is built just like Stone.
class AbstractShape : public SimpleEntity<AbstractShape> {};

// An undo tracker whose state is set by hand, so observers can be tested in each state without any
// undo history behind them.
class FakeTracker final : public IUndoTracker {
public:
    InternalState state = InternalState::Idle;
    // Ties the entity to this tracker; untrack passes null to undo that. The observer test
    // declares its entity before the tracker, so the entity outlives the tracker and is untracked
    // before the test ends.
    void track(Entity& entity) { setEntityUndoTracker(entity, this); }
    void untrack(Entity& entity) { setEntityUndoTracker(entity, nullptr); }
    // Null even while the state is Recording, so what the observer test sees follows from
    // getInternalState and not from a recorder.
    const Detail::UndoRecorder* getActiveRecorder() const override { return nullptr; }
    bool needsTracking(const EntityHolder<Entity>& entity) const { return entityNeedsTracking(entity); }

protected:
    // Read at the moment of the call: assigning state between two changes takes effect without
    // tracking the entity again.
    InternalState getInternalState() const override { return state; }
};

class EntityModelTest : public EntityTest {
protected:
    // The base call has to come first, because it starts the library and prepares the node class.
    // As this runs for each test, the same classes are registered under the same names repeatedly,
    // which the database accepts as long as name, class and kind agree.
    void SetUp() override {
        EntityTest::SetUp();
        Animal::registerAs(u"Test.Animal");
        Dog::registerAs(u"Test.Dog");
        Cat::registerAs(u"Test.Cat");
        Stone::registerAs(u"Test.Stone");
        // Registered by hand because the empty creator is what makes the class abstract to the
        // database. The name returned by the database is stored in className here, as registerAs
        // is not used.
        AbstractShape::className = EntityDatabase::registerClass(
            u"Test.AbstractShape", EntityDatabase::ClassKind::OwnName, EntityClassInfo::of<AbstractShape>(), {});
    }
};

} // namespace

TEST_F(EntityModelTest, InstanceNumbersAreUniqueAcrossThreadsAndIncreaseByOne) {
    const Holder first = node(u"a");
    const Holder second = node(u"b");
    EXPECT_GT(first->getInstanceNumber(), 1000000u);
    // Numbers are handed out one by one, so nothing between the two creations may make a further
    // entity.
    EXPECT_EQ(second->getInstanceNumber(), first->getInstanceNumber() + 1);

    // Taken while the two nodes are alive. Each Stone below is released at the end of its own
    // statement, so the count has to be back at this value once the threads are done.
    const uint64_t before = EntityDatabase::getNumberOfInstances();
    // One list for each thread, sized before the threads start: every lambda holds a reference to
    // its own list, so no lock is needed, but the outer vector must not grow while they run.
    std::vector<std::vector<uint64_t>> numbers(4);
    std::vector<std::thread> threads;
    for (auto& list : numbers) {
        threads.emplace_back([&list] {
            for (int i = 0; i < 500; ++i) {
                list.push_back(Stone::create()->getInstanceNumber());
            }
        });
    }
    // The lists may be read only after the joins, since until then a thread may still be
    // appending.
    for (auto& thread : threads) {
        thread.join();
    }
    std::set<uint64_t> all;
    for (const auto& list : numbers) {
        all.insert(list.begin(), list.end());
    }
    // Four threads of 500 make 2000 numbers; one given twice would collapse in the set. With the
    // lowest at second + 1 and the highest at second + 2000, 2000 distinct values also leave no
    // gap.
    ASSERT_EQ(all.size(), 2000u);
    EXPECT_EQ(*all.begin(), second->getInstanceNumber() + 1);
    EXPECT_EQ(*all.rbegin(), second->getInstanceNumber() + 2000);
    EXPECT_EQ(EntityDatabase::getNumberOfInstances(), before);
}

TEST_F(EntityModelTest, TheDataFactoryRunsOnceAndAThrowingOneLeavesNoEntity) {
    int calls = 0;
    {
        // The context offers its factory for as long as it is in scope. The first constructData
        // call runs it, the second finds it used up and returns an empty pointer, as does the call
        // after the scope has ended.
        Entity::ConstructorContext context([&calls] {
            ++calls;
            return makeDataObject(Node::dataType);
        });
        EXPECT_TRUE(Entity::ConstructorContext::constructData());
        EXPECT_FALSE(Entity::ConstructorContext::constructData());
    }
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(Entity::ConstructorContext::constructData());

    const uint64_t live = EntityDatabase::getNumberOfInstances();
    // The factory throws in the middle of the creation. Unwinding has to restore the live count
    // and also withdraw the factory; if it stayed behind, the constructData call below would run
    // it and throw again.
    EXPECT_EQ(messageOf([] { Entity::create<Stone>([]() -> Entity::DataObjectPtr { throw Exception(u"no data"); }); }),
              "no data");
    EXPECT_EQ(EntityDatabase::getNumberOfInstances(), live);
    EXPECT_FALSE(Entity::ConstructorContext::constructData());

    const Holder entity = node(u"owner");
    EXPECT_EQ(entity->getDataValue()->getOwningEntity(), entity.get());
    EXPECT_EQ(entity->getHolder().get(), entity.get());
}

TEST_F(EntityModelTest, ObserversOfUserChangesHearOnlyUntrackedOrRecordedChanges) {
    Stone::dataType = nullptr;
    // A Stone without a data type is created without data, so there is nothing to observe and the
    // lifetime returned is empty.
    EXPECT_TRUE(Stone::create()->addObserver([] {}, Entity::Observe::AllChanges).isEmpty());

    const EntityHolder<Node> entity = Node::make(u"n");
    int all = 0;
    int user = 0;
    // Both lifetimes are kept in named variables up to the end of the test; as unnamed temporaries
    // they would be destroyed at the end of the statement.
    CallbackLifetime allLifetime = entity->addObserver([&] { ++all; }, Entity::Observe::AllChanges);
    CallbackLifetime userLifetime = entity->addObserver([&] { ++user; }, Entity::Observe::UserChanges);
    FakeTracker tracker;
    struct Step {
        const char* what;
        bool tracked;
        IUndoTracker::InternalState state;
        int userCalls;
        bool replaying;
    };
    using S = IUndoTracker::InternalState;
    // The AllChanges observer hears all four changes, the UserChanges observer those of an
    // untracked entity and of one being recorded: after the four steps user stands at 1, 1, 2, 2
    // and all at 1, 2, 3, 4. isUndoReplaying is true for a tracked entity in any state but
    // Recording, hence also in Idle.
    const Step steps[] = {{"untracked", false, S::Idle, 1, false},
                          {"idle", true, S::Idle, 0, true},
                          {"recording", true, S::Recording, 1, false},
                          {"replaying", true, S::Replaying, 0, true}};
    float value = 1;
    for (const Step& step : steps) {
        // Tracker and state are set before the value changes, because the change is reported under
        // the state found at that moment.
        step.tracked ? tracker.track(*entity) : tracker.untrack(*entity);
        tracker.state = step.state;
        const int userBefore = user;
        const int allBefore = all;
        // Writes 1, 2, 3 and 4 in turn, so no step writes the value the step before left.
        entity->setValue(value++);
        EXPECT_EQ(user - userBefore, step.userCalls) << step.what;
        EXPECT_EQ(all - allBefore, 1) << step.what;
        EXPECT_EQ(entity->isUndoReplaying(), step.replaying) << step.what;
    }
    // The last step left the entity with this tracker, so it needs no tracking; once untracked it
    // does again.
    EXPECT_FALSE(tracker.needsTracking(Holder(entity)));
    tracker.untrack(*entity);
    EXPECT_TRUE(tracker.needsTracking(Holder(entity)));
    // 7 is not a value of Observe, and addObserver stops instead of choosing one. rfind with
    // position 0 can match only at the start, so a result of 0 means that the message begins with
    // this text.
    EXPECT_EQ(messageOf([&] { entity->addObserver([] {}, Entity::Observe(7)); }).rfind("NORIX_STOP @ NorixLib/model/Entity(", 0), 0u);
}

TEST_F(EntityModelTest, AnInterruptedDataBlockIsLeftInBothDirections) {
    Brittle::registerAs(u"Test.Brittle");
    const EntityHolder<Entity> brittle(Brittle::create());
    // Turns leaveGroup into a token holding the group's name and type number, so an abandoned
    // group can be told from one closed normally.
    struct Writer : RecordingSerializer {
        void leaveGroup(const char* name, GroupType type) override {
            tokens.push_back("leave " + nameOf(name) + " " + std::to_string(int(type)));
        }
    } writer;
    SerializationVisitor writing(writer);
    EXPECT_EQ(messageOf([&] { defineSerialization(writing, *brittle); }), "save");
    // The group is entered, the body throws, the group is left and the exception still reaches the
    // caller. Without the leave token the writer would remain inside the group.
    EXPECT_EQ(writer.tokens, (Tokens{"enter data", "leave data 2"}));

    // Replays a prepared list that holds just the opening of the group, as loadInternalData throws
    // before it reads anything.
    struct Reader : ReplayingDeserializer {
        using ReplayingDeserializer::ReplayingDeserializer;
        std::vector<std::string> left;
        void leaveGroup(const char* name, GroupType type) override {
            left.push_back(nameOf(name) + " " + std::to_string(int(type)));
        }
    } reader(Tokens{"enter data"});
    SerializationVisitor reading(reader);
    EXPECT_EQ(messageOf([&] { defineSerialization(reading, *brittle); }), "load");
    // The opening token has been consumed, so the exception came from inside the group and not
    // from entering it.
    EXPECT_TRUE(reader.finished());
    EXPECT_EQ(reader.left, (std::vector<std::string>{"data 2"}));
}

TEST_F(EntityModelTest, CopyStateFromAnEntityWithoutDataChangesNothing) {
    const EntityHolder<Node> target = Node::make(u"kept", 3);
    // Stone::dataType is shared by the whole process, so it is kept here and put back in the last
    // line.
    const SharedPtr<DataObjects::ObjectDefinition> type = Stone::dataType;
    Stone::dataType = nullptr;
    const EntityHolder<Stone> empty = Stone::create();
    // A source without data leaves the target's values alone instead of emptying them. The second
    // copy, from a source with data, shows that the same call does replace name and value.
    target->copyStateFrom(*empty);
    EXPECT_EQ(utf8(target->getName()), "kept");
    const EntityHolder<Node> source = Node::make(u"copied", 5);
    target->copyStateFrom(*source);
    EXPECT_EQ(utf8(target->getName()), "copied");
    EXPECT_EQ(target->getValue(), 5);
    Stone::dataType = type;
}

// A new data object takes the old one's place at once (what the old one
// held is released then), is bound to its type and knows its entity.
TEST_F(EntityModelTest, SetupDataReplacesTheDataObjectAtOnce) {
    const EntityHolder<Node> owner = Node::make(u"old", 1);
    // Watches the child without owning it. When the inner block ends, the owner's child list holds
    // the last strong reference.
    WeakPtr<Entity> child;
    {
        const EntityHolder<Node> held = Node::make(u"child");
        owner->appendChild(EntityHolder<Entity>(held));
        child = WeakPtr<Entity>(EntityHolder<Entity>(held).sharedPtr());
    }
    ASSERT_FALSE(child.expired());
    Entity::DataObjectPtr fresh(new GenericObject(GenericObject::construct(GraphNode::dataType)));
    // Taken before the pointer is moved into setupData, to recognise the object afterwards. It is
    // not bound to its type yet; setupData does that.
    GenericObject* const address = fresh.get();
    EXPECT_FALSE(address->getValueObject().isTypeBound());
    owner->setupData(std::move(fresh));
    // The old data object owned the child, so an expired pointer proves that the old object was
    // released within setupData and not at some later time.
    EXPECT_TRUE(child.expired());
    ASSERT_EQ(owner->getData(), address);
    EXPECT_TRUE(address->getValueObject().isTypeBound());
    EXPECT_EQ(address->getValueObject().getOwningEntity(), static_cast<const Entity*>(owner.get()));
    EXPECT_EQ(utf8(owner->getName()), "");
    EXPECT_TRUE(owner->getChildren().isEmpty());
    // An empty pointer is accepted and leaves the entity without data.
    owner->setupData(Entity::DataObjectPtr());
    EXPECT_EQ(owner->getData(), nullptr);
}

namespace {

using Holder = EntityHolder<Entity>;

// Builds a chain of `length` nodes, each holding the next, and releases its
// head on a thread whose stack is `stackBytes` large.
bool releaseChainOnSmallStack(int length, size_t stackBytes) {
    // Lives in this function's frame and is handed to the thread by address, so the thread must be
    // joined before the function returns. The join also makes it correct to read done afterwards.
    struct Job {
        Holder head;
        bool done = false;
    } job;
    Holder next;
    // Builds from the tail upwards: each new link takes the former head as its child and then
    // becomes the head itself. The first link finds next empty and stays without children.
    for (int i = 0; i < length; ++i) {
        Holder link(GraphNode::create());
        if (next) {
            static_cast<GraphNode&>(*link).appendChild(next);
        }
        next = std::move(link);
    }
    // Moved, not copied: a second holder of the head would keep the chain alive, and the reset on
    // the thread would release nothing.
    job.head = std::move(next);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // std::thread offers no way to choose the stack size, hence the plain pthread calls.
    pthread_attr_setstacksize(&attributes, stackBytes);
    pthread_t thread;
    const int made = pthread_create(
        &thread, &attributes,
        [](void* argument) -> void* {
            auto& running = *static_cast<Job*>(argument);
            running.head.reset();
            running.done = true;
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attributes);
    // When no thread could be made, the chain is released on the caller's stack as job goes out of
    // scope, and false tells the test that nothing was proved.
    if (made != 0) {
        return false;
    }
    pthread_join(thread, nullptr);
    return job.done;
}

} // namespace

TEST_F(EntityModelTest, ReleasingTheHeadOfAHundredThousandChainDoesNotRecurse) {
    const uint64_t live = EntityDatabase::getNumberOfInstances();
    // 128 KiB for 100000 links is little more than one byte of stack per link, so destruction that
    // nested even one call per link would overflow.
    ASSERT_TRUE(releaseChainOnSmallStack(100000, 128 * 1024));
    EXPECT_EQ(EntityDatabase::getNumberOfInstances(), live);
}

TEST_F(EntityModelTest, RegistrationAnswersAndMessages) {
    // A repeat with the same name, class and kind is answered with the registered name. The
    // creator given here makes nothing, yet the next line still gets a Dog: the first creator
    // stays in force.
    EXPECT_EQ(utf8(EntityDatabase::registerClass(u"Test.Dog", EntityDatabase::ClassKind::OwnName,
                                                 EntityClassInfo::of<Dog>(), [] { return Holder(); })),
              "Test.Dog");
    EXPECT_TRUE(EntityDatabase::makeEntityByClassName(String(u"Test.Dog")));
    // The rows are, in order: a name held by another class, a name held under another kind, a
    // class that already has its own name, a further name for such a class, and a class given only
    // as declared. The messages are beginnings, compared with rfind at position 0.
    const struct {
        const char16_t* name;
        EntityDatabase::ClassKind kind;
        EntityClassInfo info;
        const char* message;
    } refusals[] = {
        {u"Test.Dog", EntityDatabase::ClassKind::OwnName, EntityClassInfo::of<Cat>(),
         "Attempting to register different class as entity under name \"Test.Dog\".\nPreviously registered class: "},
        {u"Test.Dog", EntityDatabase::ClassKind::FurtherName, EntityClassInfo::of<Dog>(),
         "Attempting to register different class as entity under name \"Test.Dog\"."},
        {u"Test.Hound", EntityDatabase::ClassKind::OwnName, EntityClassInfo::of<Dog>(),
         "Attempting to register the same class "},
        // A further name is for a class without a name of its own.
        {u"Test.Pup", EntityDatabase::ClassKind::FurtherName, EntityClassInfo::of<Dog>(),
         "Attempting to register the same class "},
        {u"Test.Partial", EntityDatabase::ClassKind::OwnName, EntityClassInfo::declared<Dog>(),
         "Attempting to register entity class \"Test.Partial\" using an incomplete type."},
    };
    // A refused registration must leave the database as it was, so the count is compared again
    // after all refusals.
    const int32_t count = EntityDatabase::getNumberOfRegisteredClasses();
    for (const auto& refusal : refusals) {
        const std::string message = messageOf(
            [&] { EntityDatabase::registerClass(refusal.name, refusal.kind, refusal.info, [] { return Holder(); }); });
        EXPECT_EQ(message.rfind(refusal.message, 0), 0u) << message;
    }
    // The table checks how messages begin; these two look at what follows, namely the new class
    // and the pair of names.
    EXPECT_NE(messageOf([] {
                  EntityDatabase::registerClass(u"Test.Dog", EntityDatabase::ClassKind::OwnName,
                                                EntityClassInfo::of<Cat>(), {});
              }).find("; new class: \""),
              std::string::npos);
    EXPECT_NE(messageOf([] {
                  EntityDatabase::registerClass(u"Test.Hound", EntityDatabase::ClassKind::OwnName,
                                                EntityClassInfo::of<Dog>(), {});
              }).find(" as entity under different name.\nPreviously registered name: \"Test.Dog\"; new name: "
                      "\"Test.Hound\"."),
              std::string::npos);
    EXPECT_EQ(EntityDatabase::getNumberOfRegisteredClasses(), count);

    EXPECT_EQ(messageOf([] { EntityDatabase::makeEntityByClassName(String(u"Test.AbstractShape")); }),
              "Unable to create entity instance -- abstract class \"Test.AbstractShape\".");
    EXPECT_EQ(messageOf([] { EntityDatabase::makeEntityByClassName(String(u"Test.Nothing")); }),
              "Unable to create entity instance -- unknown class \"Test.Nothing\".");
    const uint64_t live = EntityDatabase::getNumberOfInstances();
    // Stone is a known class with a creator, but not derived from Animal. Whether or not one was
    // made on the way, none may be left after the refusal.
    EXPECT_EQ(messageOf([] { Entity::makeEntityByClassName<Animal>(u"Test.Stone"); }),
              "Unable to create entity instance -- class \"Test.Stone\" is not based on \"Test.Animal\".");
    EXPECT_EQ(EntityDatabase::getNumberOfInstances(), live);
    EXPECT_TRUE(Entity::makeEntityByClassName<Animal>(u"Test.Cat"));
}

// A class known by further names only (as retired class names are).
class Retired : public SimpleEntity<Retired, Animal> {};

TEST_F(EntityModelTest, FurtherNamesAndClassQuestions) {
    // Retired has no name of its own, so it may take several further names, each with a creator
    // that makes a real entity.
    EntityDatabase::registerClass(u"Test.OldDog", EntityDatabase::ClassKind::FurtherName,
                                  EntityClassInfo::of<Retired>(), [] { return Holder(Retired::create()); });
    EntityDatabase::registerClass(u"Test.OlderDog", EntityDatabase::ClassKind::FurtherName,
                                  EntityClassInfo::of<Retired>(), [] { return Holder(Retired::create()); });
    const Optional<EntityClassInfo> old = EntityDatabase::getEntityClassInfo(u"Test.OldDog");
    const Optional<EntityClassInfo> older = EntityDatabase::getEntityClassInfo(u"Test.OlderDog");
    ASSERT_TRUE(old && older);
    // Both infos stand for the same C++ class and share its identity, but they differ in name and
    // therefore compare unequal.
    EXPECT_EQ(old->getIdentity(), older->getIdentity());
    EXPECT_FALSE(*old == *older);
    EXPECT_TRUE(EntityClassInfo::declared<Dog>() == EntityClassInfo::of<Dog>());
    EXPECT_EQ(utf8(EntityClassInfo::declared<Dog>().getClassName()), "Test.Dog");

    const Holder dog(Dog::create());
    // The entity is judged by its actual class: Animal is a base of a Dog but not its exact class.
    // Null has no class and gives false.
    EXPECT_TRUE(EntityClassInfo::declared<Animal>().isBaseClassOf(dog.get()));
    EXPECT_FALSE(EntityClassInfo::of<Animal>().isExactClassOf(dog.get()));
    EXPECT_TRUE(EntityClassInfo::declared<Dog>().isExactClassOf(dog.get()));
    EXPECT_FALSE(EntityClassInfo::of<Dog>().isBaseClassOf(nullptr));

    class Unregistered : public SimpleEntity<Unregistered> {};
    // An unregistered class gives an empty optional, which is not the same as an answer of false;
    // the next line therefore looks at the value inside.
    EXPECT_FALSE(EntityDatabase::isEntityAbstract(EntityClassInfo::of<Unregistered>()));
    EXPECT_EQ(*EntityDatabase::isEntityAbstract(EntityClassInfo::of<AbstractShape>()), true);
    EXPECT_TRUE(EntityClassInfo::root().isAbstractEntity());
    // Unlike the database query above, the info's own question throws for an unregistered class.
    // The message is checked in two pieces because the class name stands between them.
    EXPECT_EQ(messageOf([] { (void)EntityClassInfo::of<Unregistered>().isAbstractEntity(); }).rfind(
                  "Entity class \"", 0),
              0u);
    EXPECT_NE(messageOf([] { (void)EntityClassInfo::of<Unregistered>().isAbstractEntity(); })
                  .find("\" has not been registered to entity database."),
              std::string::npos);
    EXPECT_EQ(messageOf([] { (void)EntityClassInfo::declared<Unregistered>().getClassName(); })
                  .rfind("Unable to complete entity class information for \"", 0),
              0u);

    EXPECT_EQ(utf8(EntityClassInfo::root().getClassName()),
              utf8(DataObjects::Detail::getTypeNameFromTypeIndex(TypeIndex::of<Entity>(),
                                                                 DataObjects::Detail::TypeNameFormat::Canonical)));
}

TEST_F(EntityModelTest, DerivedConcreteClassesInNameOrderCachedUntilTheNextRegistration) {
    const auto names = [](const Stack<EntityClassInfo>& classes) {
        std::vector<std::string> out;
        for (const EntityClassInfo& info : classes) {
            out.push_back(utf8(info.getClassName()));
        }
        return out;
    };
    // Further names of a class with a creator count as classes of their own
    // (other tests of this process register "Test.OldDog" names).
    std::vector<std::string> animals = names(EntityDatabase::getNonAbstractClasses(EntityClassInfo::of<Animal>()));
    std::erase_if(animals, [](const std::string& name) { return name.find("Old") != std::string::npos; });
    EXPECT_EQ(animals, (std::vector<std::string>{"Test.Animal", "Test.Cat", "Test.Dog"}));
    // Instance numbers serve as a probe: they rise by one per entity, so two nodes numbered one
    // apart prove that the query between them made none.
    const uint64_t before = Node::create()->getInstanceNumber();
    EntityDatabase::getNonAbstractClasses(EntityClassInfo::of<Animal>());
    EXPECT_EQ(Node::create()->getInstanceNumber(), before + 1) << "the cached list makes no entities";

    class Puppy : public SimpleEntity<Puppy, Dog> {};
    // Registered after the database has been queried, the new class still has to appear in the
    // lists asked for from here on.
    Puppy::registerAs(u"Test.Puppy");
    std::vector<std::string> dogs = names(EntityDatabase::getNonAbstractClasses(EntityClassInfo::of<Dog>()));
    std::erase_if(dogs, [](const std::string& name) { return name.find("Old") != std::string::npos; });
    EXPECT_EQ(dogs, (std::vector<std::string>{"Test.Dog", "Test.Puppy"}));
    const std::vector<std::string> all = names(EntityDatabase::getNonAbstractClasses(EntityClassInfo::root()));
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
    EXPECT_EQ(std::count(all.begin(), all.end(), "Test.AbstractShape"), 0);
}

TEST_F(EntityModelTest, UserDataPerClass) {
    class Unregistered : public SimpleEntity<Unregistered> {};
    // An unregistered class has nowhere to keep user data, so reading gives null and writing gives
    // false. A registered class without any gives an object that is empty but not null.
    EXPECT_EQ(EntityDatabase::getEntityUserData(EntityClassInfo::of<Unregistered>()), nullptr);
    EXPECT_FALSE(EntityDatabase::setEntityUserData(EntityClassInfo::of<Unregistered>(), DataObjects::UserData()));
    const DataObjects::UserData* none = EntityDatabase::getEntityUserData(EntityClassInfo::of<Cat>());
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->isEmpty());

    const DataObjects::ValueObject one(Node::types.flt32);
    EntityDatabase::getMutableEntityUserData(EntityClassInfo::of<Cat>())->setMetadata(String(u"k"), one);
    EXPECT_NE(EntityDatabase::getEntityUserData(EntityClassInfo::of<Cat>())->lookupMetadata(u"k"), nullptr);
    // Replaces the whole user data, so the entry k set above is gone, also for tests that run
    // later.
    EXPECT_TRUE(EntityDatabase::setEntityUserData(EntityClassInfo::of<Cat>(), DataObjects::UserData()));
    EXPECT_TRUE(EntityDatabase::getEntityUserData(EntityClassInfo::of<Cat>())->isEmpty());
}

TEST(EntityStartUp, TheRootReferenceTypeIsRegistered) {
    Lib::startup();
    // Looked up by native type straight after startup, before this test registers any class, so
    // startup itself must have provided it.
    const SharedPtr<DataObjects::TypeDefinition> entity =
        DataObjects::TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<EntityHolder<Entity>>());
    ASSERT_TRUE(entity);
    EXPECT_EQ(utf8(entity->getName()), "entity");
    Lib::shutdown();
}

namespace {

// Exposes the protected operations to take their slots.
class SlotProbe : public Norix::Entity {
public:
    using Entity::copyStateFrom;
    using Entity::loadInternalData;
    using Entity::saveInternalData;
};

} // namespace

// The entity's virtual operations in slot order.
TEST(EntitySlots, TheVirtualOperationsInSlotOrder) {
    using NorixTest::slotOf;
    struct Row {
        const char* name;
        int32_t slot;
        int32_t expected;
    };
    // Slots follow the order in which Entity declares its virtual functions, so inserting or
    // moving one shifts those behind it and shows up here. The protected operations are named
    // through SlotProbe, whose using declarations make them accessible while they remain members
    // of Entity.
    const Row rows[] = {
        {"getClassName", slotOf(&Entity::getClassName), 1},
        {"shouldTrackChildren", slotOf(&Entity::shouldTrackChildren), 2},
        {"makeNewInstance", slotOf(&Entity::makeNewInstance), 3},
        {"copyStateFrom", slotOf(&SlotProbe::copyStateFrom), 4},
        {"saveInternalData", slotOf(&SlotProbe::saveInternalData), 5},
        {"loadInternalData", slotOf(&SlotProbe::loadInternalData), 6},
        {"saveExternalData", slotOf(&Entity::saveExternalData), 7},
        {"loadExternalData", slotOf(&Entity::loadExternalData), 8},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.slot, row.expected) << row.name;
    }
}
