// Entity-reference types: casts between reference types, the class guard of
// loads and stores, weak references to destroyed entities, registration.

#include "NorixLib/io/SimpleTextSerialization.h"
#include "NorixLib/model/dataObjects/types/EntityReferenceTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "TypesTestSupport.h"

using namespace Norix;
using namespace Norix::DataObjects;
using NorixTest::messageOf;
using NorixTest::utf8;

namespace {

class Animal : public Entity {
public:
    StringView getClassName() const override { return u"Animal"; }
};
class Dog : public Animal {
public:
    StringView getClassName() const override { return u"Dog"; }
};
class Stone : public Entity {
public:
    StringView getClassName() const override { return u"Stone"; }
};

// Resolves every stored reference to one given entity.
class FixedLoader final : public IEntityReferenceLoader {
public:
    EntityHolder<Entity> entity;
    EntityHolder<Entity> deserializeEntityReference(IDeserializer&, const EntityReferenceTypeInfo&) override {
        return entity;
    }
};

class ReferenceTest : public NorixTest::TypesTest {
protected:
    template <class C>
    static SharedPtr<EntityReferenceTypeDefinition> reference(EntityReferenceTypeInfo::Kind kind, const char16_t* name) {
        const EntityReferenceTypeInfo info = EntityReferenceTypeInfo::of<C>(
            kind, std::is_same_v<C, Entity> ? EntityClassInfo::root() : EntityClassInfo::of<C>(String(name)));
        const auto [size, alignment] = EntityReferenceTypeDefinition::getSizeAndAlignment(info);
        return makeSharedPtr<EntityReferenceTypeDefinition>(info.generateTypeName(), size, alignment,
                                                            EntityReferenceTypeDefinition::makeTypeOperators(info));
    }
};

} // namespace

TEST_F(ReferenceTest, CastsKeepTheKindAndGoToTheSameClassOrTheRoot) {
    using K = EntityReferenceTypeInfo;
    const auto dogs = reference<Dog>(K::Strong, u"Dog");
    struct Case {
        SharedPtr<TypeDefinition> target;
        bool allowed;
    };
    for (const Case& c : {Case{dogs, true}, Case{reference<Dog>(K::Strong, u"Dog"), true},
                          Case{reference<Entity>(K::Strong, nullptr), true}, Case{reference<Dog>(K::Weak, u"Dog"), false},
                          Case{reference<Animal>(K::Strong, u"Animal"), false}, Case{type(u"int32"), false}}) {
        EXPECT_EQ(dogs->canCastTo(c.target), c.allowed) << utf8(c.target->getName());
    }
    EXPECT_EQ(utf8(reference<Entity>(K::Weak, nullptr)->getName()), "weak_entity");
    EXPECT_TRUE(reference<Entity>(K::Weak, nullptr)->isWeakReference());
    EXPECT_EQ(utf8(dogs->getName()), "entity<Dog>");
}

TEST_F(ReferenceTest, CopiesBetweenReferenceTypesCheckTheEntityClass) {
    using K = EntityReferenceTypeInfo;
    const auto animals = reference<Animal>(K::Strong, u"Animal");
    const auto anything = reference<Entity>(K::Strong, nullptr);
    const EntityHolder<Entity> dog(makeSharedPtr<Dog>());
    const EntityHolder<Entity> stone(makeSharedPtr<Stone>());
    EntityHolder<Entity> held;
    EXPECT_TRUE(animals->loadValue(&held, SourceVariableReference{anything.get(), &dog}));
    EXPECT_EQ(held.get(), dog.get());
    EXPECT_FALSE(animals->loadValue(&held, SourceVariableReference{anything.get(), &dog}));
    EXPECT_EQ(messageOf([&] { animals->loadValue(&held, SourceVariableReference{anything.get(), &stone}); }),
              "Entity \"Stone\" cannot be referenced as \"Animal\".");
    EXPECT_EQ(held.get(), dog.get());
    EntityHolder<Entity> target;
    EXPECT_EQ(messageOf([&] { anything->storeValue(&stone, TargetVariableReference{animals.get(), &target}); }),
              "Entity \"Stone\" cannot be referenced as \"Animal\".");

    const auto weakAnimals = reference<Animal>(K::Weak, u"Animal");
    const auto weakAnything = reference<Entity>(K::Weak, nullptr);
    const WeakEntityHolder<Entity> weakStone(stone);
    WeakEntityHolder<Entity> weakHeld;
    EXPECT_EQ(messageOf([&] { weakAnimals->loadValue(&weakHeld, SourceVariableReference{weakAnything.get(), &weakStone}); }),
              "Entity \"Stone\" cannot be referenced as \"Animal\".");
}

TEST_F(ReferenceTest, AWeakReferenceToADestroyedEntityIsEmpty) {
    const auto weak = reference<Entity>(EntityReferenceTypeInfo::Weak, nullptr);
    WeakEntityHolder<Entity> gone;
    {
        const EntityHolder<Entity> entity(makeSharedPtr<Stone>());
        gone = WeakEntityHolder<Entity>(entity);
    }
    const WeakEntityHolder<Entity> empty;
    EXPECT_TRUE(weak->areValuesEqual(&gone, &empty));
    struct Recorder final : IEntityReferenceSaver {
        const Entity* saved = reinterpret_cast<const Entity*>(1);
        void serializeEntityReference(ISerializer&, const EntityHolder<const Entity>& entity,
                                      const EntityReferenceTypeInfo&) override {
            saved = entity.get();
        }
    } saver;
    SimpleTextSerializer out;
    out.contexts().attach<IEntityReferenceSaver>(&saver);
    weak->serializeValue(&gone, out);
    EXPECT_EQ(saver.saved, nullptr);
    EXPECT_EQ(weak->getVisitableTypes(), Flags<TypeDefinition::VisitableType>(TypeDefinition::VisitableType::EntityReference));
}

TEST_F(ReferenceTest, ReadingNeedsALoaderAndDropsEntitiesOfOtherClasses) {
    const auto animals = reference<Animal>(EntityReferenceTypeInfo::Strong, u"Animal");
    EntityHolder<Entity> held;
    SimpleTextDeserializer plain(String(u""));
    EXPECT_EQ(messageOf([&] { animals->deserializeValue(&held, plain); }),
              "The deserializer is not decorated with IEntityReferenceLoader. The entity reference cannot be "
              "resolved!");
    FixedLoader loader;
    SimpleTextDeserializer in(String(u""));
    in.contexts().attach<IEntityReferenceLoader>(&loader);
    loader.entity = EntityHolder<Entity>(makeSharedPtr<Dog>());
    animals->deserializeValue(&held, in);
    EXPECT_EQ(held.get(), loader.entity.get());
    loader.entity = EntityHolder<Entity>(makeSharedPtr<Stone>());
    animals->deserializeValue(&held, in);
    EXPECT_FALSE(held);
}

TEST_F(ReferenceTest, RegistrationBindsTheHolderItsReadOnlyFormAndTheName) {
    const EntityReferenceTypeInfo info =
        EntityReferenceTypeInfo::of<Dog>(EntityReferenceTypeInfo::Strong, EntityClassInfo::of<Dog>(String(u"Dog")));
    ASSERT_TRUE(DataObjects::Detail::registerEntityReference(info));
    const SharedPtr<TypeDefinition> registered = TypeDatabase::lookupNativeTypeDefinition(info.holderType);
    ASSERT_TRUE(registered);
    EXPECT_EQ(TypeDatabase::lookupNativeTypeDefinition(info.constHolderType), registered);
    EXPECT_TRUE(DataObjects::Detail::registerEntityReference(info));
    EXPECT_EQ(TypeDatabase::lookupNativeTypeDefinition(info.holderType), registered);
}
