// Entity handles: equality and order, their stored forms through a model's
// reference saver and loader, the resolver, and the two handle value types.

#include "EntityTestSupport.h"
#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/entities/EntityHandle.h"
#include "NorixLib/model/entities/EntitySerialization.h"
#include "NorixLib/model/entities/EntityVisitor.h"

using namespace Norix;
using namespace NorixTest;

namespace {

// Checks handles in three settings: the operations of their native types, binary streams, and the
// resolver that replaces old handles by new ones. SetUp looks up the two value types and builds an
// object type with a handle, a list and a set property, which the resolver test works on. Stored
// forms of single handles go through roundTrip, which writes one handle and reads it with the
// caller's loader. That loader has to outlive the use of the result, because a handle holds its
// entity weakly and a newly read entity has no other owner.
class HandleTest : public EntityTest {
protected:
    void SetUp() override {
        EntityTest::SetUp();
        using namespace DataObjects;
        handleType = TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<EntityHandle>());
        setType = TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<EntityHandleSet>());
        // A fatal failure in SetUp makes the test framework skip the test body, so the tests use
        // both types without checking them again.
        ASSERT_TRUE(handleType && setType);
        holderType = makeObjectType(String(u"NorixTest.Handles"), {{String(u"one"), handleType},
                                                                  {String(u"list"), ListTypeDefinition::makeListType(handleType)},
                                                                  {String(u"set"), setType}});
    }

    // The handle written through a reference saver and read back through a
    // loader (the saver's entity data stream carries no record: handles are
    // weak references).
    static EntityHandle roundTrip(const EntityHandle& handle, EntityReferenceLoader& loader) {
        Io::ArrayOutputStream bytes;
        {
            // The inner block destroys the serializer before the bytes are taken, so anything it
            // might still write at its end is part of them.
            BinarySerializer serializer(bytes);
            EntityReferenceSaver saver;
            serializer.contexts().attach<IEntityReferenceSaver>(&saver);
            // The visitor takes a mutable reference because the same call also reads, as it does
            // below with the deserializer. Here the handle is the source, hence the cast.
            SerializationVisitor(serializer).namedValue("h", const_cast<EntityHandle&>(handle));
        }
        Io::MemoryInputStream in(bytes.data().data(), int64_t(bytes.data().size()));
        BinaryDeserializer deserializer(in, int64_t(bytes.data().size()));
        deserializer.contexts().attach<IEntityReferenceLoader>(&loader);
        EntityHandle read;
        SerializationVisitor(deserializer).namedValue("h", read);
        return read;
    }

    SharedPtr<DataObjects::TypeDefinition> handleType, setType;
    SharedPtr<DataObjects::ObjectDefinition> holderType;
};

} // namespace

TEST_F(HandleTest, EqualityAndOrderUseTheNormalizedTag) {
    int a = 0;
    long b = 0;
    const EntityHandle viaInt = EntityHandle::fromAddress(&a);
    // The same address under the tag of another pointer type, set by hand. Equality has to treat
    // the two tags as one, and a tag of 0 likewise.
    const EntityHandle sameAddress{{}, viaInt.value, TypeIndex::of<const long*>().getHash()};
    EXPECT_EQ(viaInt, sameAddress);
    EXPECT_EQ(viaInt, (EntityHandle{{}, viaInt.value, 0}));
    EXPECT_NE(EntityHandle::fromAddress(&b), viaInt);
    // The tag decides before the value: the address of a is a number above 0, so comparing values
    // first would put index 0 in front.
    EXPECT_LT(EntityHandle::fromAddress(&a), EntityHandle::fromIndex(0));
    EXPECT_LT(EntityHandle::fromIndex(5), EntityHandle::fromEntity(node(u"n")));
    EXPECT_TRUE(getGlobalEntityHandleScope().isValid(viaInt));

    // Equal handles told apart by the entity they carry (which takes no part
    // in the order): minimum gives the second, maximum the first.
    using Op = DataObjects::TypeDefinition::Operation;
    const Holder one = node(u"one");
    const Holder two = node(u"two");
    // Value 3 and the index tag agree, so the comparison is a tie and the carried entity is what
    // shows which operand came back. The two holders keep the nodes alive for the lock() calls.
    const EntityHandle first{WeakEntityHolder<Entity>(one), 3, EntityHandle::kIndexTag};
    const EntityHandle second{WeakEntityHolder<Entity>(two), 3, EntityHandle::kIndexTag};
    EntityHandle result;
    handleType->performBinaryOperation(Op::Min, &result, &first, &second);
    EXPECT_EQ(result.entity.lock().get(), two.get());
    handleType->performBinaryOperation(Op::Max, &result, &first, &second);
    EXPECT_EQ(result.entity.lock().get(), one.get());
    // The operands are handles, not sets, so the set type has to refuse the operation before it
    // looks at them.
    EXPECT_EQ(messageOf([&] { setType->performBinaryOperation(Op::Min, &result, &first, &second); }),
              "Operator 'min' not supported!");
    EXPECT_EQ(handleType->getSupportedOperations().raw(), 7);
    EXPECT_EQ(setType->getSupportedOperations().raw(), 0);
}

TEST_F(HandleTest, StoredFormsThroughAReferenceSaverAndLoader) {
    EntityReferenceLoader loader;
    EXPECT_TRUE(roundTrip(EntityHandle(), loader).isEmpty());
    EXPECT_EQ(roundTrip(EntityHandle::fromIndex(42), loader), EntityHandle::fromIndex(42));
    int outside = 0;
    const EntityHandle address = roundTrip(EntityHandle::fromAddress(&outside), loader);
    // An address comes back under the tag of const void*, with its number unchanged. That number
    // means something within the same process, where the object still lies there.
    EXPECT_EQ(address.typeTag, TypeIndex::of<const void*>().getHash());
    EXPECT_EQ(address.value, uint64_t(uintptr_t(&outside)));

    Holder target = node(u"target");
    const EntityHandle entity = roundTrip(EntityHandle::fromEntity(target), loader);
    EXPECT_EQ(entity.typeTag, EntityHandle::kEntityTag);
    EXPECT_FALSE(entity.entity.expired());
    EXPECT_NE(entity.entity.lock().get(), target.get()) << "a new entity of the read";
    // The value is the instance number of the entity made while reading, not the number that was
    // stored. A handle that kept the stored number would not equal one made from the new entity.
    EXPECT_EQ(entity.value, entity.entity.lock()->getInstanceNumber());

    const EntityHandle dangling = [&] {
        // The node is a temporary that dies at the end of this statement, so the handle is already
        // dangling when it is written.
        EntityHandle handle = EntityHandle::fromEntity(node(u"gone"));
        return roundTrip(handle, loader);
    }();
    EXPECT_TRUE(dangling.isEmpty()) << "an entity that is gone reads back as no handle";
}

TEST_F(HandleTest, AStoredSetOfAddressesMapsToTheNewObjects) {
    // A set of three address handles stored and read back keeps all three,
    // so a resolver maps each old address to its new object.
    int old[3] = {};
    int fresh[3] = {};
    EntityHandleSet set;
    for (int& item : old) {
        set.insert(EntityHandle::fromAddress(&item));
    }
    Io::ArrayOutputStream bytes;
    {
        BinarySerializer serializer(bytes);
        // No saver or loader is attached in this test: handles to plain addresses carry no entity
        // and are stored without one.
        setType->serializeValue(&set, serializer);
    }
    Io::MemoryInputStream in(bytes.data().data(), int64_t(bytes.data().size()));
    BinaryDeserializer deserializer(in, int64_t(bytes.data().size()));
    EntityHandleSet read;
    setType->deserializeValue(&read, deserializer);
    ASSERT_EQ(read.size(), 3);
    EntityHandleResolver resolver;
    for (int i = 0; i < 3; ++i) {
        resolver.addMapping(EntityHandle::fromAddress(&old[i]), EntityHandle::fromAddress(&fresh[i]));
    }
    for (int i = 0; i < 3; ++i) {
        // Comparing by index works because array elements lie at ascending addresses and the set
        // sorts by value: read[0] is the old address of old[0], and so on.
        EXPECT_EQ(resolver.resolve(read[i]).value, uint64_t(uintptr_t(&fresh[i]))) << i;
    }
}

TEST_F(HandleTest, AddressesSurviveInProcessWalks) {
    // A walk that replaces a reference plays the handle back with its address.
    int outside = 0;
    EntityHandle handle = EntityHandle::fromAddress(&outside);
    const Holder before = node(u"before");
    const Holder after = node(u"after");
    const EntityReferenceTypeInfo strong =
        EntityReferenceTypeInfo::of<Entity>(EntityReferenceTypeInfo::Strong, EntityClassInfo::root());
    EntityMutator mutator([&](Holder& entity) { entity = after; });
    ISerializer& recording = mutator.getSerializer();
    SerializationVisitor(recording).namedValue("h", handle);
    // The handle is recorded before the reference, and the playback below has to ask for them in
    // the same order.
    Detail::serializeEntityReference(recording, EntityHolder<const Entity>(before), strong);
    IDeserializer* playback = mutator.getDeserializer();
    // The callback replaced before by after, so there has to be a playback. The assertion stops
    // the test ahead of the dereferences that follow.
    ASSERT_NE(playback, nullptr);
    EntityHandle read;
    SerializationVisitor(*playback).namedValue("h", read);
    EXPECT_EQ(read.value, handle.value);
    EXPECT_EQ(Detail::deserializeEntityReference(*playback, strong).get(), after.get());
}

TEST_F(HandleTest, TheResolverMapsOnceAndRewritesEveryHandleProperty) {
    EntityHandleResolver resolver;
    // A mapping from the empty handle has no effect: the empty handle still resolves to itself,
    // not to index 9.
    resolver.addMapping(EntityHandle(), EntityHandle::fromIndex(9));
    EXPECT_TRUE(resolver.resolve(EntityHandle()).isEmpty());
    resolver.addMapping(EntityHandle::fromIndex(1), EntityHandle::fromIndex(10));
    // The first mapping of a handle stays: 1 goes on resolving to 10, not to 11. The next line
    // gives 10 a second source, which is allowed and lets the set further down shrink.
    resolver.addMapping(EntityHandle::fromIndex(1), EntityHandle::fromIndex(11));
    resolver.addMapping(EntityHandle::fromIndex(2), EntityHandle::fromIndex(10));
    EXPECT_EQ(resolver.resolve(EntityHandle::fromIndex(1)), EntityHandle::fromIndex(10));
    // A handle without a mapping resolves to itself.
    EXPECT_EQ(resolver.resolve(EntityHandle::fromIndex(3)), EntityHandle::fromIndex(3));

    GenericObject object = GenericObject::construct(holderType);
    using namespace DataObjects;
    const auto path = [&](const char16_t* text) { return NorixTest::path(*holderType, text); };
    object.setValue(EntityHandle::fromIndex(3), path(u"one"));
    EntityHandleSet set;
    set.insert(EntityHandle::fromIndex(1));
    set.insert(EntityHandle::fromIndex(2));
    set.insert(EntityHandle::fromIndex(5));
    object.getValueObject().loadValue({setType.get(), &set}, path(u"set"));
    int changes = 0;
    // The observer is added after the properties are set, so it counts what the resolver changes
    // and not the preparation above.
    CallbackLifetime observer = object.getValueObject().addSimpleObserver([&] { ++changes; });
    resolver.resolveHandlesInObject(object);
    EXPECT_EQ(changes, 1) << "the unchanged handle is written back as it was, which tells no observer";
    EXPECT_EQ(object.getValue<EntityHandle>(path(u"one")), EntityHandle::fromIndex(3));
    EntityHandleSet resolved;
    object.getValueObject().storeValue({setType.get(), &resolved}, path(u"set"));
    // The set {1, 2, 5} becomes {10, 10, 5}. The two tens fall together and the rest is sorted
    // again, which leaves {5, 10}.
    ASSERT_EQ(resolved.size(), 2);
    EXPECT_EQ(resolved[0], EntityHandle::fromIndex(5));
    EXPECT_EQ(resolved[1], EntityHandle::fromIndex(10));
}

TEST_F(HandleTest, ASetReadsBackSortedWithRepeatsDropped) {
    EXPECT_EQ(DataObjects::TypeDatabase::lookupTypeDefinition(String(u"handle")).get(), handleType.get());
    Io::ArrayOutputStream bytes;
    {
        BinarySerializer serializer(bytes);
        // The list is written item by item because an EntityHandleSet would sort it and drop the
        // second 7 before it reached the stream. The count of 3 includes the repeat.
        serializer.enterList(nullptr, 3);
        SerializationVisitor visitor(serializer);
        for (uint64_t index : {7u, 2u, 7u}) {
            EntityHandle handle = EntityHandle::fromIndex(index);
            visitor.namedValue("item", handle);
        }
        serializer.exitGroup(nullptr, ISerializer::GroupType::List);
    }
    Io::MemoryInputStream in(bytes.data().data(), int64_t(bytes.data().size()));
    BinaryDeserializer deserializer(in, int64_t(bytes.data().size()));
    EntityHandleSet set;
    // Index 99 is there to be lost: reading replaces the contents of the set and does not add to
    // them. The stored 7, 2, 7 then gives {2, 7}.
    set.insert(EntityHandle::fromIndex(99));
    setType->deserializeValue(&set, deserializer);
    ASSERT_EQ(set.size(), 2);
    EXPECT_EQ(set[0], EntityHandle::fromIndex(2));
    EXPECT_EQ(set[1], EntityHandle::fromIndex(7));
}
