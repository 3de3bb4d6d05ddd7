// Entity-reference types: casts between reference types, the class guard of
// loads and stores, weak references to destroyed entities, registration.

#include "NorixLib/io/NullSerializer.h"
#include "NorixLib/io/SimpleTextSerialization.h"
#include "NorixLib/io/tests/RecordingSerializer.h"
#include "NorixLib/model/dataObjects/types/EntityReferenceTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/testing/ObjectTypeBuilder.h"
#include "NorixLib/testing/TestEntities.h"
#include "TypesTestSupport.h"

using namespace Norix;
using namespace Norix::DataObjects;
using NorixTest::messageOf;
using NorixTest::utf8;

namespace {

// Dog derives from Animal and Stone does not, which gives the tests an accepted and a refused
// class for a reference to Animal.
class Animal : public NorixTest::SimpleEntity<Animal> {};
class Dog : public NorixTest::SimpleEntity<Dog, Animal> {};
class Stone : public NorixTest::SimpleEntity<Stone> {};

// Resolves every stored reference to one given entity.
class FixedLoader final : public IEntityReferenceLoader {
public:
    EntityHolder<Entity> entity;
    EntityHolder<Entity> deserializeEntityReference(IDeserializer&, const EntityReferenceTypeInfo&) const override {
        return entity;
    }
};

class ReferenceTest : public NorixTest::TypesTest {
protected:
    // The base set-up starts the library, so it comes before the registrations. The names given
    // here return in the type names and messages the tests compare, such as "entity<Dog>".
    void SetUp() override {
        NorixTest::TypesTest::SetUp();
        Animal::registerAs(u"Animal");
        Dog::registerAs(u"Dog");
        Stone::registerAs(u"Stone");
    }

    // Makes a new definition on each call and does not register it, so two calls with the same
    // class and kind give two distinct type objects. Size, alignment, name and operators all
    // derive from the one info and so agree with each other.
    template <class C>
    static SharedPtr<EntityReferenceTypeDefinition> reference(EntityReferenceTypeInfo::Kind kind) {
        const EntityReferenceTypeInfo info = EntityReferenceTypeInfo::of<C>(
            kind, EntityClassInfo::of<C>());
        const auto [size, alignment] = EntityReferenceTypeDefinition::getSizeAndAlignment(info);
        return makeSharedPtr<EntityReferenceTypeDefinition>(info.generateTypeName(), size, alignment,
                                                            EntityReferenceTypeDefinition::makeTypeOperators(info));
    }
};

} // namespace

TEST_F(ReferenceTest, CastsKeepTheKindAndGoToTheSameClassOrTheRoot) {
    using K = EntityReferenceTypeInfo;
    const auto dogs = reference<Dog>(K::Strong);
    struct Case {
        SharedPtr<TypeDefinition> target;
        bool allowed;
    };
    // The second case is a separately built definition, so matching has to go by kind and class
    // rather than by address. Animal is refused although Dog derives from it: of the base classes
    // only the root, Entity, is accepted.
    for (const Case& c : {Case{dogs, true}, Case{reference<Dog>(K::Strong), true},
                          Case{reference<Entity>(K::Strong), true}, Case{reference<Dog>(K::Weak), false},
                          Case{reference<Animal>(K::Strong), false}, Case{type(u"int32"), false}}) {
        EXPECT_EQ(dogs->canCastTo(c.target), c.allowed) << utf8(c.target->getName());
    }
    // A reference to the root class carries no class part in its name, unlike "entity<Dog>" below.
    EXPECT_EQ(utf8(reference<Entity>(K::Weak)->getName()), "weak_entity");
    EXPECT_TRUE(reference<Entity>(K::Weak)->isWeakReference());
    EXPECT_EQ(utf8(dogs->getName()), "entity<Dog>");
}

TEST_F(ReferenceTest, CopiesBetweenReferenceTypesCheckTheEntityClass) {
    using K = EntityReferenceTypeInfo;
    // The other side of each copy is typed as a reference to the root class, which says nothing
    // about the entity inside, so the check has to look at the entity itself.
    const auto animals = reference<Animal>(K::Strong);
    const auto anything = reference<Entity>(K::Strong);
    const EntityHolder<Entity> dog(Dog::create());
    const EntityHolder<Entity> stone(Stone::create());
    EntityHolder<Entity> held;
    // The result tells whether the destination changed: true for the first load, false when the
    // same dog is loaded again.
    EXPECT_TRUE(animals->loadValue(&held, SourceVariableReference{anything.get(), &dog}));
    EXPECT_EQ(held.get(), dog.get());
    EXPECT_FALSE(animals->loadValue(&held, SourceVariableReference{anything.get(), &dog}));
    EXPECT_EQ(messageOf([&] { animals->loadValue(&held, SourceVariableReference{anything.get(), &stone}); }),
              "Entity \"Stone\" cannot be referenced as \"Animal\".");
    // The refused load must leave the earlier reference in place.
    EXPECT_EQ(held.get(), dog.get());
    EntityHolder<Entity> target;
    // In a store the target's type sets the limit: the storing type accepts any entity, yet the
    // Animal variable refuses the stone.
    EXPECT_EQ(messageOf([&] { anything->storeValue(&stone, TargetVariableReference{animals.get(), &target}); }),
              "Entity \"Stone\" cannot be referenced as \"Animal\".");

    const auto weakAnimals = reference<Animal>(K::Weak);
    const auto weakAnything = reference<Entity>(K::Weak);
    // The strong holder above keeps the stone alive, so this weak reference still leads to an
    // entity whose class can be checked.
    const WeakEntityHolder<Entity> weakStone(stone);
    WeakEntityHolder<Entity> weakHeld;
    EXPECT_EQ(messageOf([&] { weakAnimals->loadValue(&weakHeld, SourceVariableReference{weakAnything.get(), &weakStone}); }),
              "Entity \"Stone\" cannot be referenced as \"Animal\".");
}

TEST_F(ReferenceTest, MovingAWeakReferenceCopiesItAndAStrongOneMoves) {
    const EntityHolder<Entity> entity(Stone::create());
    const auto weak = reference<Entity>(EntityReferenceTypeInfo::Weak);
    WeakEntityHolder<Entity> weakSource(entity);
    WeakEntityHolder<Entity> weakTarget;
    weak->moveValue(&weakTarget, &weakSource);
    EXPECT_EQ(weakTarget.lock().get(), entity.get());
    // The weak source still resolves after the move, whereas the strong source further down ends
    // up null.
    EXPECT_EQ(weakSource.lock().get(), entity.get());
    const auto strong = reference<Entity>(EntityReferenceTypeInfo::Strong);
    // A copy, so that emptying it leaves the entity alive through the first holder for the
    // comparison.
    EntityHolder<Entity> strongSource = entity;
    EntityHolder<Entity> strongTarget;
    strong->moveValue(&strongTarget, &strongSource);
    EXPECT_EQ(strongTarget.get(), entity.get());
    EXPECT_EQ(strongSource.get(), nullptr);
}

TEST_F(ReferenceTest, AWeakReferenceToADestroyedEntityIsEmpty) {
    const auto weak = reference<Entity>(EntityReferenceTypeInfo::Weak);
    // Declared outside the block so that it outlives the only strong holder, whose end destroys
    // the entity.
    WeakEntityHolder<Entity> gone;
    {
        const EntityHolder<Entity> entity(Stone::create());
        gone = WeakEntityHolder<Entity>(entity);
    }
    const WeakEntityHolder<Entity> empty;
    // A reference whose entity is gone must equal one that was never set.
    EXPECT_TRUE(weak->areValuesEqual(&gone, &empty));
    struct Recorder final : IEntityReferenceSaver {
        // Starts as a non-null marker that is only compared, never dereferenced. Finding null
        // afterwards proves that the saver was called and was handed an empty reference, not
        // merely that nothing happened.
        mutable const Entity* saved = reinterpret_cast<const Entity*>(1);
        void serializeEntityReference(ISerializer&, const EntityHolder<const Entity>& entity,
                                      const EntityReferenceTypeInfo&) const override {
            saved = entity.get();
        }
    } saver;
    SimpleTextSerializer out;
    out.contexts().attach<IEntityReferenceSaver>(&saver);
    weak->serializeValue(&gone, out);
    EXPECT_EQ(saver.saved, nullptr);
    // The set describes the type, not the value, so it still names entity references while the
    // reference at hand is empty.
    EXPECT_EQ(weak->getVisitableTypes(), Flags<TypeDefinition::VisitableType>(TypeDefinition::VisitableType::EntityReference));
}

TEST_F(ReferenceTest, ReadingNeedsALoaderAndNullsEntitiesOfOtherClasses) {
    const auto animals = reference<Animal>(EntityReferenceTypeInfo::Strong);
    EntityHolder<Entity> held;
    SimpleTextDeserializer plain(String(u""));
    // With no loader attached the read throws instead of yielding a null reference.
    EXPECT_EQ(messageOf([&] { animals->deserializeValue(&held, plain); }),
              "The deserializer is not decorated with IEntityReferenceLoader. The entity reference cannot be "
              "resolved!");
    FixedLoader loader;
    SimpleTextDeserializer in(String(u""));
    in.contexts().attach<IEntityReferenceLoader>(&loader);
    // The loader was attached by address, so assigning its entity here and again below changes
    // what the next read through the same deserializer resolves to.
    loader.entity = EntityHolder<Entity>(Dog::create());
    animals->deserializeValue(&held, in);
    EXPECT_EQ(held.get(), loader.entity.get());
    // An entity the reference type's class does not accept reads as null.
    loader.entity = EntityHolder<Entity>(Stone::create());
    animals->deserializeValue(&held, in);
    // The holder still had the dog from the previous read, so null shows that a refused entity
    // clears the old value. Loading from a variable differs: there the mismatch throws and the old
    // value stays.
    EXPECT_FALSE(held);
}

TEST_F(ReferenceTest, RegistrationBindsTheHolderItsReadOnlyFormAndTheName) {
    const EntityReferenceTypeInfo info =
        EntityReferenceTypeInfo::of<Dog>(EntityReferenceTypeInfo::Strong, EntityClassInfo::of<Dog>());
    ASSERT_TRUE(DataObjects::Detail::registerEntityReference(info));
    const SharedPtr<TypeDefinition> registered = TypeDatabase::lookupNativeTypeDefinition(info.holderType);
    ASSERT_TRUE(registered);
    // The read-only holder leads to the very same definition object, not to an equal one.
    EXPECT_EQ(TypeDatabase::lookupNativeTypeDefinition(info.constHolderType), registered);
    // Registering the same info again also reports success, and the lookup after it must still
    // return the first definition.
    EXPECT_TRUE(DataObjects::Detail::registerEntityReference(info));
    EXPECT_EQ(TypeDatabase::lookupNativeTypeDefinition(info.holderType), registered);
}

TEST_F(ReferenceTest, ANullSerializerGetsNoReferenceForm) {
    // Without a saver a reference is written as a display group; a
    // serializer that writes nothing is not even asked to open it.
    struct Counting : NullSerializer {
        int groups = 0;
        void enterGroup(const char*) override { ++groups; }
    } counting;
    const EntityHolder<Entity> dog(Dog::create());
    const auto dogs = reference<Dog>(EntityReferenceTypeInfo::Strong);
    dogs->serializeValue(&dog, counting);
    // Zero shows that the serializer is recognised before the first group is opened, rather than
    // its output just being discarded.
    EXPECT_EQ(counting.groups, 0);
}

TEST_F(ReferenceTest, WithoutASaverAReferenceIsWrittenForDisplay) {
    // The root class's strong reference type is registered at start-up.
    const SharedPtr<TypeDefinition> root = TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<EntityHolder<Entity>>());
    ASSERT_TRUE(root);
    EXPECT_EQ(utf8(root->getName()), "entity");

    const EntityHolder<Entity> dog(Dog::create());
    // The number belongs to the entity created in this run, so the expected tokens are built from
    // it instead of holding a constant.
    const std::string id = std::to_string(dog->getInstanceNumber());
    struct Case {
        EntityReferenceTypeInfo::Kind kind;
        bool null;
        NorixTest::Tokens tokens;
    };
    // The class token is Dog, the entity's own class, although each info is made for Animal. A
    // null reference leaves just the outer group, with neither id nor class inside.
    const Case cases[] = {
        {EntityReferenceTypeInfo::Strong, false,
         {"enter entity", "enter id", "uint8 " + id, "exit id 0", "enter class", "str Dog", "exit class 0", "exit entity 0"}},
        {EntityReferenceTypeInfo::Weak, false,
         {"enter weak_entity", "enter id", "uint8 " + id, "exit id 0", "enter class", "str Dog", "exit class 0",
          "exit weak_entity 0"}},
        {EntityReferenceTypeInfo::Strong, true, {"enter entity", "exit entity 0"}},
        // Any kind but a strong one is written under the weak name.
        {EntityReferenceTypeInfo::Kind(7), true, {"enter weak_entity", "exit weak_entity 0"}},
    };
    for (const Case& c : cases) {
        NorixTest::RecordingSerializer recording;
        const EntityReferenceTypeInfo info = EntityReferenceTypeInfo::of<Animal>(c.kind, EntityClassInfo::of<Animal>());
        // Both kinds pass a strong holder here; the info alone decides which group name is
        // written.
        Norix::Detail::serializeEntityReference(recording, c.null ? EntityHolder<const Entity>() : EntityHolder<const Entity>(dog),
                                                info);
        EXPECT_EQ(recording.tokens, c.tokens) << int(c.kind) << c.null;
    }
}

// However deep object types nest, a reference at the bottom makes every
// level one that may hold references: visits and graph walks skip the
// values of types whose set is empty.
TEST_F(ReferenceTest, DeeplyNestedReferencesAreVisitable) {
    using K = EntityReferenceTypeInfo;
    // The depths 63, 64 and 65 lie side by side, so a cut-off around 64 levels would show, and 200
    // goes far beyond it.
    for (const int32_t depth : {10, 63, 64, 65, 200}) {
        SharedPtr<TypeDefinition> inner = reference<Dog>(K::Strong);
        for (int32_t level = 0; level < depth; ++level) {
            // Each round wraps the type of the round before, so depth 10 builds Level10_0 around
            // the reference up to Level10_9 outside. The depth in the name keeps the types of
            // different runs apart.
            inner = NorixTest::makeObjectType(String(u"Level") << int64_t(depth) << u"_" << int64_t(level),
                                              {{String(u"inner"), inner}, {String(u"plain"), type(u"int32")}});
        }
        // Only the outermost type is asked, so the answer has to come up through every level from
        // the reference at the bottom.
        EXPECT_EQ(inner->getVisitableTypes(),
                  Flags<TypeDefinition::VisitableType>(TypeDefinition::VisitableType::EntityReference))
            << depth << " levels";
    }
}
