/*
 * Implements values that hold a strong or weak reference to an entity. One operator template
 * covers both holder kinds and does the raw work on untyped addresses: construct, copy, compare
 * and serialize. The type definition sits above it and steps in when a value crosses between two
 * reference types of equal strength, where the entity's class is checked before the assignment;
 * other loads and stores go to the base class. registerEntityReference ties the parts together by
 * building a definition from an info record and entering it in the TypeDatabase.
 */
#include "NorixLib/model/dataObjects/types/EntityReferenceTypeDefinition.h"

#include <new>
#include <type_traits>

#include "NorixLib/base/StopException.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"

namespace Norix::DataObjects {
namespace Detail {

using Strong = EntityHolder<Entity>;
using Weak = WeakEntityHolder<Entity>;
// getSizeAndAlignment answers with the strong holder's figures for both kinds, which holds only
// while the two layouts agree.
static_assert(sizeof(Strong) == sizeof(Weak) && alignof(Strong) == alignof(Weak));

inline Strong strongOf(const Strong& holder) { return holder; }
// Locking turns a weak holder into a strong one for the length of an expression, so comparisons
// are written once for both kinds. The result may be empty.
inline Strong strongOf(const Weak& holder) { return holder.lock(); }

template <class Holder>
class EntityReferenceTypeOperators final : public EntityReferenceTypeDefinition::ITypeOperators {
public:
    explicit EntityReferenceTypeOperators(const EntityReferenceTypeInfo& info) : m_info(info) {}

    void serializeValue(const void* value, ISerializer& serializer) const override {
        if constexpr (std::is_same_v<Holder, Strong>) {
            // One reference more while it is written, not a copy of a copy.
            serializeEntityReference(serializer, EntityHolder<const Entity>(holder(value)), m_info);
        } else {
            serializeEntityReference(serializer, EntityHolder<const Entity>(strongOf(holder(value))), m_info);
        }
    }
    void deserializeValue(void* value, IDeserializer& deserializer) const override {
        // Assigns rather than constructs, so the address must already contain a live holder, as
        // constructDefaultValue leaves it.
        holder(value) = Holder(deserializeEntityReference(deserializer, m_info));
    }
    bool areValuesEqual(const void* a, const void* b) const override {
        // Equality is identity of the entity, not of its contents; two empty references compare
        // equal because both give null.
        return strongOf(holder(a)).get() == strongOf(holder(b)).get();
    }
    UnderlyingValueKind getUnderlyingValueKind() const override { return UnderlyingValueKind::None; }
    Flags<TypeDefinition::Operation> getSupportedOperations() const override {
        return TypeDefinition::Operation::Less;
    }
    void performOperation(TypeDefinition::Operation operation, void* result, const void* a, const void* b,
                          const void*) const override {
        // Less orders by entity address. std::less gives a total order even for pointers to
        // unrelated objects, which the built-in operator does not promise. The order says nothing
        // about the entities' contents and can differ from run to run.
        if (operation != TypeDefinition::Operation::Less) {
            throw Exception(u"Unsupported operation!");
        }
        *static_cast<bool*>(result) = std::less<const Entity*>()(strongOf(holder(a)).get(), strongOf(holder(b)).get());
    }
    // Placement new expects raw storage: calling this on a live holder would drop its reference
    // without releasing it. copyValue and moveValue need the opposite, a holder already
    // constructed at the destination.
    void constructDefaultValue(void* address) const override { ::new (address) Holder(); }
    void constructCopyValue(void* address, const void* source) const override {
        ::new (address) Holder(holder(source));
    }
    void destructValue(void* address) const noexcept override { holder(address).~Holder(); }
    void copyValue(void* destination, const void* source) const override { holder(destination) = holder(source); }
    void moveValue(void* destination, void* source) const override {
        if constexpr (std::is_same_v<Holder, Strong>) {
            holder(destination) = std::move(holder(source));
        } else {
            holder(destination) = holder(source); // a weak source keeps its reference
        }
    }
    void collectMemoryUsage(const void*, IMemoryUsageCollector&) const override {}
    const EntityReferenceTypeInfo& getTypeInfo() const override { return m_info; }

private:
    static Holder& holder(void* value) noexcept { return *static_cast<Holder*>(value); }
    static const Holder& holder(const void* value) noexcept { return *static_cast<const Holder*>(value); }

    EntityReferenceTypeInfo m_info;
};

} // namespace Detail

namespace {

// Yields null for a null type, for a type that is no entity reference and for one of the other
// strength, so callers need a single test before they read the holder's memory as their own kind.
const EntityReferenceTypeDefinition* sameKindReference(const TypeDefinition* other, bool weak) {
    const auto* reference = dynamic_cast<const EntityReferenceTypeDefinition*>(other);
    return reference != nullptr && reference->isWeakReference() == weak ? reference : nullptr;
}

// Assigns `source` to `destination` when the entity is of the required class.
bool assignGuarded(void* destination, const void* source, bool weak, const EntityClassInfo& required) {
    if (!weak) {
        const auto& from = *static_cast<const Detail::Strong*>(source);
        auto& to = *static_cast<Detail::Strong*>(destination);
        // An empty reference fits every class and skips the check. The check runs before the
        // destination is touched, so a mismatch leaves the old reference in place.
        if (from && !required.isBaseClassOf(from.get())) {
            Norix::Detail::throwEntityClassMismatch(*from, required);
        }
        // False tells the caller that the destination already referred to this entity and did not
        // change.
        if (to.get() == from.get()) {
            return false;
        }
        to = from;
        return true;
    }
    // The strong reference is held to the end of the function, so the entity cannot go away
    // between the class check and the assignment.
    const Detail::Strong from = static_cast<const Detail::Weak*>(source)->lock();
    if (from && !required.isBaseClassOf(from.get())) {
        Norix::Detail::throwEntityClassMismatch(*from, required);
    }
    auto& to = *static_cast<Detail::Weak*>(destination);
    // Compares what both sides refer to now: a destination whose entity is gone and an empty
    // source both give null, which counts as unchanged.
    if (to.lock().get() == from.get()) {
        return false;
    }
    to = Detail::Weak(from);
    return true;
}

} // namespace

EntityReferenceTypeDefinition::EntityReferenceTypeDefinition(const String& name, uint64_t size, uint64_t alignment,
                                                             AutoPtr<ITypeOperators> operators)
    : NontrivialTypeDefinition(name, size, alignment,
                               AutoPtr<NontrivialTypeDefinition::ITypeOperators>(operators.release()), nullptr) {}

EntityReferenceTypeDefinition::~EntityReferenceTypeDefinition() = default;

const EntityReferenceTypeInfo& EntityReferenceTypeDefinition::getTypeInfo() const {
    // The downcast holds because the constructor accepts only this class's ITypeOperators before
    // handing them to the base.
    return static_cast<const ITypeOperators&>(getOperators()).getTypeInfo();
}

std::pair<uint64_t, uint64_t> EntityReferenceTypeDefinition::getSizeAndAlignment(const EntityReferenceTypeInfo&) {
    return {sizeof(Detail::Strong), alignof(Detail::Strong)};
}

AutoPtr<EntityReferenceTypeDefinition::ITypeOperators> EntityReferenceTypeDefinition::makeTypeOperators(
    const EntityReferenceTypeInfo& info) {
    // The kind fixes the holder type for the life of the table, and each table keeps its own copy
    // of the info.
    switch (info.kind) {
    case EntityReferenceTypeInfo::Strong:
        return AutoPtr<ITypeOperators>(new Detail::EntityReferenceTypeOperators<Detail::Strong>(info));
    case EntityReferenceTypeInfo::Weak:
        return AutoPtr<ITypeOperators>(new Detail::EntityReferenceTypeOperators<Detail::Weak>(info));
    default:
        NORIX_STOP();
    }
}

bool EntityReferenceTypeDefinition::canCastTo(const SharedPtr<TypeDefinition>& target) const {
    if (target.get() == this) {
        return true;
    }
    if (!target || target->getKind() != TypeKind::EntityReference) {
        return false;
    }
    const auto* reference = dynamic_cast<const EntityReferenceTypeDefinition*>(target.get());
    if (reference == nullptr) {
        return false;
    }
    // The class must be the same or the root; a base class in between is not enough. With Dog
    // below Animal below the root, a Dog reference casts to Dog or the root but not to Animal.
    if (reference->getEntityClass() == getEntityClass() || reference->getEntityClass().isRoot()) {
        return reference->isWeakReference() == isWeakReference();
    }
    return false;
}

bool EntityReferenceTypeDefinition::loadValue(void* destination, const SourceVariableReference& source) const {
    // A source of this very type needs no class check and takes the base path, as do sources of
    // another kind or strength.
    if (source.type != this && sameKindReference(source.type, isWeakReference()) != nullptr) {
        return assignGuarded(destination, source.address, isWeakReference(), getEntityClass());
    }
    return NontrivialTypeDefinition::loadValue(destination, source);
}

void EntityReferenceTypeDefinition::storeValue(const void* value, const TargetVariableReference& target) const {
    if (target.type != this) {
        if (const EntityReferenceTypeDefinition* to = sameKindReference(target.type, isWeakReference())) {
            // The receiving type's class decides here, whereas loadValue checks against this
            // type's own class, because there this type is the receiver.
            assignGuarded(target.address, value, isWeakReference(), to->getEntityClass());
            return;
        }
    }
    NontrivialTypeDefinition::storeValue(value, target);
}

namespace Detail {

bool registerEntityReference(const EntityReferenceTypeInfo& info) {
    if (info.holderType == TypeIndex::of<RebuiltEntityReference>()) {
        return false;
    }
    if (TypeDatabase::lookupNativeTypeDefinition(info.holderType)) {
        return true;
    }
    const auto [size, alignment] = EntityReferenceTypeDefinition::getSizeAndAlignment(info);
    SharedPtr<TypeDefinition> definition = makeSharedPtr<EntityReferenceTypeDefinition>(
        info.generateTypeName(), size, alignment, EntityReferenceTypeDefinition::makeTypeOperators(info));
    // The order matters: the alias and the canonical name both refer to the holder type, so they
    // are attempted only once the type itself has been accepted. The chain stops at the first
    // refusal and returns false.
    return TypeDatabase::registerNativeType(definition, info.holderType) &&
           TypeDatabase::registerNativeTypeAlias(info.holderType, info.constHolderType) &&
           TypeDatabase::registerCanonicalTypeName(info.holderType, definition->getName());
}

} // namespace Detail
} // namespace Norix::DataObjects
