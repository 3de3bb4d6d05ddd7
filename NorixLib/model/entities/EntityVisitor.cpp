/*
 * Implements both walks as serializers that also serve as their own decorators, so a reference
 * written anywhere in the data comes back to the walking object. The visitor drops plain values
 * and hands strong references to its owner. The mutator appends values to one flat record, lets
 * the owner swap strong references on the way, and gives the values back one by one when the same
 * data is read in the same order. That order is the only link between the two passes, since names
 * and groups are not recorded.
 */
#include "NorixLib/model/entities/EntityVisitor.h"

#include <typeinfo>
#include <variant>

#include "NorixLib/base/Stack.h"
#include "NorixLib/base/StopException.h"
#include "NorixLib/io/EnumSerialization.h"
#include "NorixLib/model/EntityReferenceSerialization.h"
#include "NorixLib/model/controllers/PropertyControllerSerialization.h"
#include "NorixLib/model/dataObjects/types/ITypeDefinitionLoader.h"
#include "NorixLib/model/dataObjects/types/ITypeDefinitionSaver.h"
#include "NorixLib/model/dataObjects/types/TypeDefinition.h"
#include "NorixLib/model/entities/SerializationScopes.h"

namespace Norix {
namespace Detail {

// Reading through a visitor, or past a mutator's record, breaks the walk's
// invariant.
#define NORIX_WALK_STOP() ::Norix::Detail::throwStopException("NorixLib/model/entities/EntityVisitor", __LINE__)

using DataObjects::ITypeDefinitionLoader;
using DataObjects::ITypeDefinitionSaver;
using DataObjects::TypeDefinition;

// The serializer and deserializer sides of a walk and its decorators; the
// visitor and mutator implementations below decide what each call does.
class EntityVisitorBase : public ISerializer,
                          public IDeserializer,
                          public IEntityReferenceSaver,
                          public IEntityReferenceLoader,
                          public IEnumSaver,
                          public IEnumLoader,
                          public ITypeDefinitionSaver,
                          public ITypeDefinitionLoader {
public:
    // Each side's decorators come first, the ones asked for every reference
    // and every value ahead: a lookup compares the contexts in order.
    template <class Owner>
    explicit EntityVisitorBase(Owner* owner) {
        SerializationContextList& saving = ISerializer::contexts();
        SerializationContextList& loading = IDeserializer::contexts();
        saving.attach<IEntityReferenceSaver>(this);
        saving.attach<ITypeDefinitionSaver>(this);
        // Animated properties are walked through their controllers (the keys
        // hold the references), never evaluated at a time the walk lacks.
        saving.attach<DataObjects::IControllerSaver>(&m_controllerSaver);
        saving.attach<IEnumSaver>(this);
        loading.attach<IEntityReferenceLoader>(this);
        loading.attach<ITypeDefinitionLoader>(this);
        loading.attach<DataObjects::IControllerLoader>(&m_controllerLoader);
        loading.attach<IEnumLoader>(this);
        // Both sides answer for both directions and for the owner.
        saving.attach<IEntityReferenceLoader>(this);
        saving.attach<IEnumLoader>(this);
        saving.attach<ITypeDefinitionLoader>(this);
        // Owner is deduced from the interface constructor's this pointer, so the lookup key is
        // IEntityVisitor or IEntityMutator, not the client's derived class.
        saving.attach<Owner>(owner);
        loading.attach<IEntityReferenceSaver>(this);
        loading.attach<IEnumSaver>(this);
        loading.attach<ITypeDefinitionSaver>(this);
        loading.attach<Owner>(owner);
    }

    // Groups carry nothing on either side.
    void enterGroup(const char*) override {}
    void exitGroup(const char*, GroupType) override {}
    void enterBlock(const char*) override {}
    // Playback never reports an ended group, so code that asks before reading goes on and takes
    // its value from the record.
    bool isEndOfGroup(const char*) override { return false; }

protected:
    PropertyControllerSaver m_controllerSaver;
    PropertyControllerLoader m_controllerLoader;

    // The mutable entity behind a written reference (its weak self).
    static EntityHolder<Entity> lockEntity(const EntityHolder<const Entity>& entity) {
        // The const_cast is needed because references are written as const while the callbacks
        // receive mutable holders. Null is tested first, as getHolder needs an entity to be called
        // on.
        return entity ? const_cast<Entity&>(*entity).getHolder() : EntityHolder<Entity>();
    }
};

class EntityVisitorImpl final : public EntityVisitorBase {
public:
    explicit EntityVisitorImpl(IEntityVisitor* owner) : EntityVisitorBase(owner), m_owner(owner) {}

    void enterList(const char*, int64_t) override {}
    void serializeBool(bool) override {}
    void serializeInt(int64_t, int32_t) override {}
    void serializeUInt(uint64_t, int32_t) override {}
    void serializeFloat(double, int32_t) override {}
    void serializeString(const char16_t*, int64_t) override {}

    // A visitor is never read from.
    int64_t enterList(const char*) override { NORIX_WALK_STOP(); }
    bool deserializeBool() override { NORIX_WALK_STOP(); }
    int64_t deserializeInt(int32_t) override { NORIX_WALK_STOP(); }
    uint64_t deserializeUInt(int32_t) override { NORIX_WALK_STOP(); }
    double deserializeFloat(int32_t) override { NORIX_WALK_STOP(); }
    void deserializeString(String&) override { NORIX_WALK_STOP(); }

    void serializeEntityReference(ISerializer&, const EntityHolder<const Entity>& entity,
                                  const EntityReferenceTypeInfo& info) const override {
        // Weak references are dropped here, so a walk that follows the reported entities does not
        // go round through back references held weakly.
        if (info.kind == EntityReferenceTypeInfo::Strong) {
            m_owner->visitEntity(lockEntity(entity));
        }
    }
    EntityHolder<Entity> deserializeEntityReference(IDeserializer&, const EntityReferenceTypeInfo&) const override {
        NORIX_WALK_STOP();
    }
    void saveEnum(ISerializer&, int64_t, ArrayView<const GenericEnumItem>, const EnumTypeInfo&) override {}
    int64_t deserializeEnum(IDeserializer&, ArrayView<const GenericEnumItem>, const EnumTypeInfo&) override {
        NORIX_WALK_STOP();
    }
    // Dropped whole: nothing inside a type definition is walked through this call.
    void serializeTypeDefinition(ISerializer&, const SharedPtr<TypeDefinition>&) const override {}
    SharedPtr<TypeDefinition> deserializeTypeDefinition(IDeserializer&) override { NORIX_WALK_STOP(); }

    Function<void(const Entity&)> dataObjectReader;

private:
    IEntityVisitor* m_owner;
};

const Function<void(const Entity&)>* dataObjectReaderOf(ISerializer& serializer) noexcept {
    // The class is final, so comparing the exact type is enough, and it must come before the
    // static_cast, which checks nothing itself. A mutator's serializer fails the test and gets
    // null.
    if (typeid(serializer) != typeid(EntityVisitorImpl)) {
        return nullptr;
    }
    const auto& visitor = static_cast<const EntityVisitorImpl&>(serializer);
    // The pointer leads into the visitor's own field, so it is usable only while the visitor
    // lives, and setDataObjectReader changes what it points to.
    return visitor.dataObjectReader ? &visitor.dataObjectReader : nullptr;
}

class EntityMutatorImpl final : public EntityVisitorBase {
public:
    using Value = std::variant<int64_t, uint64_t, double, String, EntityHolder<Entity>, SharedPtr<TypeDefinition>>;

    explicit EntityMutatorImpl(IEntityMutator* owner) : EntityVisitorBase(owner), m_owner(owner) {}

    // Record, read position and change flag are reset together. A stale read position would make
    // the next playback start in the middle of the new record.
    void restart() {
        m_record = Stack<Value>();
        m_readIndex = 0;
        m_changed = false;
    }
    bool changed() const noexcept { return m_changed; }

    // The count is recorded like any other value, so playback enters the list with the length that
    // was written: a list of 3 gives 3 back before its elements.
    void enterList(const char*, int64_t count) override { record(int64_t(count)); }
    void serializeBool(bool value) override { record(int64_t(value)); }
    void serializeInt(int64_t value, int32_t) override { record(value); }
    void serializeUInt(uint64_t value, int32_t) override { record(value); }
    // The bit width is ignored because the record keeps full 64-bit values; a float widened to
    // double narrows back to the same value.
    void serializeFloat(double value, int32_t) override { record(value); }
    void serializeString(const char16_t* text, int64_t length) override {
        // A negative length marks text that ends at its terminator. The characters are copied into
        // a String, so the record does not depend on the caller's buffer.
        record(length < 0 ? String(text) : String(text, int32_t(length)));
    }

    // Playback: the same calls in the same order take the recorded values.
    int64_t enterList(const char*) override { return integer(); }
    bool deserializeBool() override { return integer() != 0; }
    int64_t deserializeInt(int32_t) override { return integer(); }
    uint64_t deserializeUInt(int32_t) override { return uint64_t(integer()); }
    double deserializeFloat(int32_t) override { return std::get<double>(next()); }
    void deserializeString(String& text) override { text = std::get<String>(next()); }

    void serializeEntityReference(ISerializer&, const EntityHolder<const Entity>& entity,
                                  const EntityReferenceTypeInfo& info) const override {
        EntityHolder<Entity> holder = lockEntity(entity);
        if (info.kind == EntityReferenceTypeInfo::Strong) {
            // Kept only for comparison, never dereferenced, as the callback may release the
            // holder's entity. Assigning the same entity again, or empty to empty, does not count
            // as a change.
            const Entity* before = holder.get();
            m_owner->mutateEntity(holder);
            m_changed = m_changed || holder.get() != before;
        }
        // Weak and null references are pushed too. Leaving one out would shift every later value,
        // and playback would hand the wrong entry to the next read.
        m_record.push(std::move(holder));
    }
    EntityHolder<Entity> deserializeEntityReference(IDeserializer&, const EntityReferenceTypeInfo&) const override {
        return std::get<EntityHolder<Entity>>(next());
    }
    void saveEnum(ISerializer&, int64_t value, ArrayView<const GenericEnumItem>, const EnumTypeInfo&) override {
        // The raw number is recorded without consulting the item list, so a value that has no item
        // comes back unchanged.
        record(value);
    }
    int64_t deserializeEnum(IDeserializer&, ArrayView<const GenericEnumItem>, const EnumTypeInfo&) override {
        return integer();
    }
    void serializeTypeDefinition(ISerializer&, const SharedPtr<TypeDefinition>& type) const override {
        // The shared pointer itself is recorded, so playback returns the same definition object,
        // not a rebuilt one.
        m_record.push(type);
    }
    SharedPtr<TypeDefinition> deserializeTypeDefinition(IDeserializer&) override {
        return std::get<SharedPtr<TypeDefinition>>(next());
    }

private:
    void record(Value value) { m_record.push(std::move(value)); }
    const Value& next() const {
        // Reading more than was written stops here; reading another kind of value than was written
        // makes std::get throw std::bad_variant_access instead.
        if (m_readIndex >= m_record.size()) {
            NORIX_WALK_STOP();
        }
        // The position only moves forward and is reset by restart alone, so one record serves one
        // playback.
        return m_record[m_readIndex++];
    }
    // Integers of either signedness, as the writing pass recorded them.
    int64_t integer() const {
        const Value& value = next();
        if (const auto* u = std::get_if<uint64_t>(&value)) {
            // Large unsigned values survive the detour through the signed type:
            // 18446744073709551615 becomes -1 here, and deserializeUInt casts it back to
            // 18446744073709551615.
            return int64_t(*u);
        }
        return std::get<int64_t>(value);
    }

    IEntityMutator* m_owner;
    // Mutable because the reference decorators' methods are const, yet they write to and read from
    // the record.
    mutable Stack<Value> m_record;
    mutable int32_t m_readIndex = 0;
    mutable bool m_changed = false;
};

#undef NORIX_WALK_STOP

} // namespace Detail

// The derived object is still under construction here, so its visitEntity may only be called
// later, from a walk.
IEntityVisitor::IEntityVisitor() : m_impl(new Detail::EntityVisitorImpl(this)) {}
IEntityVisitor::~IEntityVisitor() = default;

ISerializer& IEntityVisitor::getSerializer() {
    return *m_impl;
}

void IEntityVisitor::setDataObjectReader(Function<void(const Entity&)> reader) {
    m_impl->dataObjectReader = std::move(reader);
}

IEntityMutator::IEntityMutator() : m_impl(new Detail::EntityMutatorImpl(this)) {}
IEntityMutator::~IEntityMutator() = default;

ISerializer& IEntityMutator::getSerializer() {
    // Fetch the serializer once per walk and keep the reference: a second call in between drops
    // what was recorded so far.
    m_impl->restart();
    return *m_impl;
}

IDeserializer* IEntityMutator::getDeserializer() {
    // Null tells the caller to skip playback, since the object already holds what the record would
    // put back.
    return m_impl->changed() ? static_cast<IDeserializer*>(m_impl.get()) : nullptr;
}

void serializeEntityValue(ISerializer& serializer, Entity& entity) {
    Detail::filteredGroup(serializer, TypeIndex::of<Entity>(), nullptr, &entity, [&] {
        SerializationVisitor visitor(serializer);
        defineSerialization(visitor, entity);
    });
}

void deserializeEntityValue(IDeserializer& deserializer, Entity& entity) {
    // Must open the same unnamed group with the same filter type as serializeEntityValue; a
    // different filter outcome would put playback out of step with the record.
    Detail::filteredGroup(deserializer, TypeIndex::of<Entity>(), nullptr, &entity, [&] {
        SerializationVisitor visitor(deserializer);
        defineSerialization(visitor, entity);
    });
}

} // namespace Norix
