/*
 * Writes and reads handles that are empty or name an index, an object address or an entity, and
 * swaps handles inside data objects for their mapped replacements. A handle is stored as a "type"
 * group followed by a "value" group, and the type read first decides how the value is read.
 * Addresses are stored as they were, so after a load the mappings have to be added to a resolver
 * before it runs over an object or a graph. The resolver's mappings are shared state behind a
 * reader-writer lock; the scope at the end keeps no state.
 */
#include "NorixLib/model/entities/EntityHandle.h"

#include <unordered_map>

#include "NorixLib/io/EnumSerialization.h"
#include "NorixLib/model/EntityReferenceSerialization.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/model/dataObjects/types/ListTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/dataObjects/values/ListObject.h"
#include "NorixLib/model/entities/EntityGraphUtils.h"
#include "NorixLib/model/entities/EntityVisitor.h"
#include "NorixLib/model/entities/SerializationScopes.h"
#include "NorixLib/thread/ReaderWriterLock.h"

namespace Norix {

namespace {

enum class EntityHandleType : int32_t { None = 0, ObjectIndex = 1, ObjectReference = 2, EntityReference = 3 };

// The numbers must equal the enumerators, because defineSerialization casts between the two. The
// inspector pass also loops over this table, so a new kind needs an entry here as well as a case
// in typeOf and in both value switches.
const GenericEnumItem kHandleTypes[] = {{0, StringView(u"None")},
                                        {1, StringView(u"ObjectIndex")},
                                        {2, StringView(u"ObjectReference")},
                                        {3, StringView(u"EntityReference")}};
const EnumTypeInfo kHandleTypeInfo{TypeIndex::of<EntityHandleType>(), 4, 0};

// Every tag other than 0 and the two reserved constants counts as an object reference. A further
// reserved tag without its own case here would have its value written as an address.
EntityHandleType typeOf(const EntityHandle& handle) {
    switch (handle.typeTag) {
    case 0:
        return EntityHandleType::None;
    case EntityHandle::kIndexTag:
        return EntityHandleType::ObjectIndex;
    case EntityHandle::kEntityTag:
        return EntityHandleType::EntityReference;
    default:
        return EntityHandleType::ObjectReference;
    }
}

// Writing and reading share this one description, built on first use, so both treat the reference
// as weak.
const EntityReferenceTypeInfo& weakReference() {
    static const EntityReferenceTypeInfo info =
        EntityReferenceTypeInfo::of<Entity>(EntityReferenceTypeInfo::Weak, EntityClassInfo::root());
    return info;
}

// Writes or reads "value" for one alternative.
void serializeValue(ISerializer& serializer, EntityHandleType type, const EntityHandle& handle) {
    switch (type) {
    case EntityHandleType::None:
        return;
    case EntityHandleType::ObjectIndex: {
        // The unsigned value travels as a signed one and is cast back on reading: 2^64 - 1 is
        // written as -1 and returns as 2^64 - 1.
        const int64_t index = int64_t(handle.value);
        Detail::filteredGroup(serializer, TypeIndex::of<int64_t>(), "value", &index,
                              [&] { serializer.serializeInt(index, 8); });
        return;
    }
    case EntityHandleType::ObjectReference: {
        // The address as it was: after a load, a resolver maps the old
        // addresses to the new objects.
        const void* address = reinterpret_cast<const void*>(uintptr_t(handle.value));
        Detail::filteredGroup(serializer, TypeIndex::of<const void*>(), "value", &address,
                              [&] { serializer.serializePtr(address); });
        return;
    }
    case EntityHandleType::EntityReference: {
        // The strong holder keeps the target alive until its reference is written.
        const EntityHolder<const Entity> target(handle.entity.lock());
        Detail::filteredGroup(serializer, TypeIndex::of<WeakEntityHolder<Entity>>(), "value", &handle.entity,
                              [&] { Detail::serializeEntityReference(serializer, target, weakReference()); });
        return;
    }
    }
}

void deserializeValue(IDeserializer& deserializer, EntityHandleType type, EntityHandle& handle) {
    // Emptied first, so that None, or a read that throws, leaves no part of the old handle behind.
    handle = EntityHandle();
    switch (type) {
    case EntityHandleType::None:
        return;
    case EntityHandleType::ObjectIndex: {
        int64_t index = 0;
        Detail::filteredGroup(deserializer, TypeIndex::of<int64_t>(), "value", &index,
                              [&] { index = deserializer.deserializeInt(8); });
        handle = EntityHandle::fromIndex(uint64_t(index));
        return;
    }
    case EntityHandleType::ObjectReference: {
        const void* address = nullptr;
        Detail::filteredGroup(deserializer, TypeIndex::of<const void*>(), "value", &address,
                              [&] { address = deserializer.deserializePtr(); });
        // The handle is rebuilt from the address alone; the tag it had when written is not stored.
        handle = EntityHandle::fromAddress(address);
        return;
    }
    case EntityHandleType::EntityReference: {
        EntityHolder<Entity> target;
        Detail::filteredGroup(deserializer, TypeIndex::of<WeakEntityHolder<Entity>>(), "value", &handle.entity,
                              [&] { target = Detail::deserializeEntityReference(deserializer, weakReference()); });
        handle = EntityHandle::fromEntity(target);
        return;
    }
    }
}

} // namespace

void defineSerialization(SerializationVisitor& visitor, EntityHandle& handle) {
    ITypeInspector* inspector = visitor.contexts().getDecorator<ITypeInspector>();
    if (ISerializer* serializer = visitor.serializer()) {
        const EntityHandleType type = typeOf(handle);
        Detail::filteredGroup(*serializer, TypeIndex::of<EntityHandleType>(), "type", &type, [&] {
            Detail::serializeEnum(*serializer, int64_t(type), kHandleTypes, kHandleTypeInfo);
        });
        serializeValue(*serializer, type, handle);
        return;
    }
    IDeserializer& deserializer = *visitor.deserializer();
    // Starts as None: if the group's body does not run, the handle ends up empty and no value is
    // read.
    int64_t stored = 0;
    Detail::filteredGroup(deserializer, TypeIndex::of<EntityHandleType>(), "type", &stored,
                          [&] { stored = Detail::deserializeEnum(deserializer, kHandleTypes, kHandleTypeInfo); });
    if (inspector != nullptr) {
        // The inspector learns every alternative's layout.
        for (const GenericEnumItem& item : kHandleTypes) {
            // Real data holds one alternative at most, so each is shown to the inspector as
            // optional. The values go into a scratch handle, and the caller's handle ends up
            // empty.
            inspector->enterOptional();
            EntityHandle shape;
            deserializeValue(deserializer, EntityHandleType(item.value), shape);
            inspector->leaveOptional();
        }
        handle = EntityHandle();
        return;
    }
    deserializeValue(deserializer, EntityHandleType(stored), handle);
}

// EntityHandleResolver

struct EntityHandleResolver::Impl {
    // Mutable so that the const resolve can take the read lock.
    mutable ReaderWriterLock lock;
    std::unordered_map<EntityHandle, EntityHandle> mapping;
};

EntityHandleResolver::EntityHandleResolver() : m_impl(new Impl()) {}
EntityHandleResolver::~EntityHandleResolver() = default;

// The first mapping of a handle wins, since emplace leaves an existing key alone: after 5 to 7,
// adding 5 to 9 changes nothing. An empty source is ignored, as resolve returns empty handles
// unchanged.
void EntityHandleResolver::addMapping(const EntityHandle& from, const EntityHandle& to) {
    if (from.isEmpty()) {
        return;
    }
    ReaderWriterLock::WriteGuard guard(m_impl->lock);
    m_impl->mapping.emplace(from, to);
}

// Follows one mapping only: with 5 to 7 and 7 to 9, handle 5 becomes 7. A handle without a mapping
// comes back as it is. The result is copied while the lock is still held.
EntityHandle EntityHandleResolver::resolve(const EntityHandle& handle) const {
    if (handle.isEmpty()) {
        return handle;
    }
    ReaderWriterLock::ReadGuard guard(m_impl->lock);
    const auto found = m_impl->mapping.find(handle);
    return found != m_impl->mapping.end() ? found->second : handle;
}

// Each matching property is copied out into a native value, resolved there and loaded back under
// the same path.
void EntityHandleResolver::resolveHandlesInObject(GenericObject& object) const {
    using namespace DataObjects;
    const SharedPtr<TypeDefinition> handleType = TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<EntityHandle>());
    const SharedPtr<TypeDefinition> setType = TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<EntityHandleSet>());
    if (!handleType || !object.isValid()) {
        return;
    }
    const SharedPtr<TypeDefinition> listType = ListTypeDefinition::makeListType(handleType);
    Stack<PropertyPath> leaves;
    // The paths are gathered before anything is written, so no value changes during the
    // enumeration.
    object.enumerateLeafProperties([&](const PropertyPath& path) {
        leaves.push(path);
        return true;
    });
    ValueObject& value = object.getValueObject();
    for (const PropertyPath& path : leaves) {
        const SharedPtr<TypeDefinition> type = object.getTypeDefinition(path);
        // Definitions are compared by address. Only a single handle, a list directly of handles
        // and the handle set are rewritten; leaves of other types stay untouched.
        if (type.get() == handleType.get()) {
            EntityHandle handle;
            value.storeValue({handleType.get(), &handle}, path);
            const EntityHandle resolved = resolve(handle);
            value.loadValue({handleType.get(), &resolved}, path);
        } else if (listType && type.get() == listType.get()) {
            ListObject list;
            value.storeValue({listType.get(), &list}, path);
            for (int64_t i = 0; i < list.getCount(); ++i) {
                auto& element = *static_cast<EntityHandle*>(list.getElement(i));
                element = resolve(element);
            }
            value.loadValue({listType.get(), &list, true}, path);
        } else if (setType && type.get() == setType.get()) {
            EntityHandleSet set;
            value.storeValue({setType.get(), &set}, path);
            // Built anew because changing an element in place would break the set's lookup.
            // Handles that resolve to the same one merge: if 5 and 6 both map to 7, one element
            // remains.
            EntityHandleSet resolved;
            for (const EntityHandle& handle : set) {
                resolved.insert(resolve(handle));
            }
            value.loadValue({setType.get(), &resolved, true}, path);
        }
    }
}

// Covers what strong references reach, each entity once; entities named only by handles are not
// followed. Repeating the call can change the result: with 5 to 7 and 7 to 9, the first run turns
// 5 into 7 and a second turns it into 9.
void EntityHandleResolver::resolveHandlesInGraph(const EntityHolder<Entity>& root) const {
    visitEntityGraphNodes(root, [this](const EntityHolder<Entity>& entity) {
        if (GenericObject* data = entity->getData()) {
            resolveHandlesInObject(*data);
        }
        return VisitEntityGraphAction::Continue;
    });
}

namespace {

class GlobalEntityHandleScope final : public IEntityHandleScope {
public:
    // Accepts empty handles too.
    bool isValid(const EntityHandle&) const override { return true; }
};

} // namespace

const IEntityHandleScope& getGlobalEntityHandleScope() {
    static const GlobalEntityHandleScope scope;
    return scope;
}

} // namespace Norix
