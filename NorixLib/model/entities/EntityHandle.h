#pragma once
// A handle that names what a data object points at: an index, an outside
// object by its address, or an entity by a weak reference. Handles are the
// values of the built-in type "handle" (alone, in lists and in sets, whose
// type is registered under the canonical name of FlatSet<EntityHandle>). They
// compare by their normalized tag (1 index, 2 entity, 0 anything else: every
// address handle and the empty handle) and then by value; the entity takes
// no part. An EntityHandleResolver maps old handles to new ones and rewrites
// the handles of a data object or of a whole entity graph.

#include <compare>
#include <cstdint>
#include <functional>

#include "NorixLib/base/AutoPtr.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/FlatSet.h"
#include "NorixLib/base/Object.h"
#include "NorixLib/io/Serialization.h"
#include "NorixLib/model/Entity.h"
#include "NorixLib/model/EntityHolder.h"
#include "NorixLib/utility/TypeIndex.h"

namespace Norix {

struct NORIX_API EntityHandle {
    static constexpr uint64_t kIndexTag = 1;
    static constexpr uint64_t kEntityTag = 2;

    WeakEntityHolder<Entity> entity; ///< for an entity handle; empty otherwise
    uint64_t value = 0;              ///< the index, the address or the instance number
    uint64_t typeTag = 0;            ///< 0 none, 1 index, 2 entity, else the address's pointer type hash

    static EntityHandle fromIndex(uint64_t index) { return {{}, index, kIndexTag}; }
    static EntityHandle fromEntity(const EntityHolder<Entity>& target) {
        return target ? EntityHandle{WeakEntityHolder<Entity>(target), target->getInstanceNumber(), kEntityTag}
                      : EntityHandle();
    }
    template <class T>
    static EntityHandle fromAddress(const T* address) {
        return {{}, uint64_t(reinterpret_cast<uintptr_t>(address)), TypeIndex::of<const T*>().getHash()};
    }

    bool isEmpty() const noexcept { return typeTag == 0; }
    uint64_t normalizedTag() const noexcept { return typeTag == kIndexTag || typeTag == kEntityTag ? typeTag : 0; }
    friend bool operator==(const EntityHandle& a, const EntityHandle& b) noexcept {
        return a.normalizedTag() == b.normalizedTag() && a.value == b.value;
    }
    friend std::strong_ordering operator<=>(const EntityHandle& a, const EntityHandle& b) noexcept {
        if (const auto byTag = a.normalizedTag() <=> b.normalizedTag(); byTag != 0) {
            return byTag;
        }
        return a.value <=> b.value;
    }
};

using EntityHandleSet = FlatSet<EntityHandle, HeteroOperatorLess<EntityHandle>, HeapAllocator>;

/// "type" (None, ObjectIndex, ObjectReference, EntityReference), then
/// "value" by type. An outside object's address is stored as it was (a
/// pointer value), for a resolver to map to the objects of a later process.
NORIX_API void defineSerialization(SerializationVisitor& visitor, EntityHandle& handle);

class NORIX_API EntityHandleResolver : public Noncopyable {
public:
    EntityHandleResolver();
    ~EntityHandleResolver();

    /// The first mapping of a handle stays; an empty `from` is ignored.
    void addMapping(const EntityHandle& from, const EntityHandle& to);
    /// The mapped handle, else a copy; an empty handle is returned as it is.
    EntityHandle resolve(const EntityHandle& handle) const;
    /// Rewrites the handles, lists and sets of handles among the object's
    /// leaf properties; only properties whose handles change are written.
    void resolveHandlesInObject(GenericObject& object) const;
    /// The same for every entity of the graph below the root.
    void resolveHandlesInGraph(const EntityHolder<Entity>& root) const;

private:
    struct Impl;
    AutoPtr<Impl> m_impl;
};

class NORIX_API IEntityHandleScope : public Polymorphic {
public:
    virtual bool isValid(const EntityHandle& handle) const = 0;
};

/// The scope that accepts every handle.
NORIX_API const IEntityHandleScope& getGlobalEntityHandleScope();

} // namespace Norix

template <>
struct std::hash<Norix::EntityHandle> {
    size_t operator()(const Norix::EntityHandle& handle) const noexcept {
        return size_t(handle.value * 0x9E3779B97F4A7C15ull ^ handle.normalizedTag());
    }
};
