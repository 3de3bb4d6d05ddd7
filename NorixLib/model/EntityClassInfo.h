#pragma once
// The value by which code names an entity class. Its identity (the type of a
// pointer to the class) can be formed where the class is only declared; the
// class type, the instance test and the registration's name record are
// cached fields, filled from the entity class database on first need
// (completion changes nothing else and is safe on const infos shared by
// threads: each field is stored atomically with the same value everywhere).
// Class registration code makes infos with class type and test (`of`).

#include <atomic>
#include <cstdint>
#include <type_traits>
#include <typeinfo>

#include "NorixLib/base/Export.h"
#include "NorixLib/string/StringView.h"
#include "NorixLib/utility/TypeIndex.h"

namespace Norix {

class Entity;
namespace Detail {
struct EntityRegistry;
} // namespace Detail

class NORIX_API EntityClassInfo {
public:
    using InstanceTest = bool (*)(const Entity*);
    /// The name of one registration and the library hash of its UTF-8 bytes.
    struct NameRecord {
        StringView name;
        uint64_t hash;
    };

    /// A complete info of class C (identity, class type, instance test).
    template <class C>
    static EntityClassInfo of() noexcept {
        static_assert(std::is_base_of_v<Entity, C>);
        return EntityClassInfo(TypeIndex::of<C*>(), &typeid(C), &isInstance<C>, nullptr);
    }
    /// The identity of class C alone; C may be only declared.
    template <class C>
    static EntityClassInfo declared() noexcept {
        return EntityClassInfo(TypeIndex::of<C*>(), nullptr, nullptr, nullptr);
    }
    /// The root class Entity.
    static EntityClassInfo root() noexcept;

    EntityClassInfo(const EntityClassInfo& other) noexcept;
    EntityClassInfo& operator=(const EntityClassInfo& other) noexcept;

    /// Same identity and, when either has a name record, the same record
    /// (the other side is completed for that).
    bool operator==(const EntityClassInfo& other) const;
    /// The entity is of this class or derived from it (null: false).
    bool isBaseClassOf(const Entity* entity) const;
    /// The entity's dynamic type is exactly this class (null: false).
    bool isExactClassOf(const Entity* entity) const;
    /// No creator; throws when the class has no registration.
    bool isAbstractEntity() const;
    /// The registered name (completing the info).
    StringView getClassName() const;
    /// The name record (completing the info).
    const NameRecord& getNameRecord() const;
    TypeIndex getIdentity() const noexcept { return m_identity; }
    bool isRoot() const noexcept { return m_identity == TypeIndex::of<Entity*>(); }
    bool isComplete() const noexcept { return m_instanceTest.load(std::memory_order_acquire) != nullptr; }
    /// The class's native type, or null while the info is incomplete.
    const std::type_info* getClassType() const noexcept { return m_classType.load(std::memory_order_acquire); }
    /// The cached name record; null until completed from the registry.
    const NameRecord* peekNameRecord() const noexcept { return m_nameRecord.load(std::memory_order_acquire); }

private:
    friend class EntityDatabase;
    friend struct Detail::EntityRegistry;

    EntityClassInfo(TypeIndex identity, const std::type_info* classType, InstanceTest test,
                    const NameRecord* record) noexcept
        : m_identity(identity), m_classType(classType), m_instanceTest(test), m_nameRecord(record) {}
    template <class C>
    static bool isInstance(const Entity* entity) {
        if constexpr (std::is_same_v<C, Entity>) {
            return entity != nullptr;
        } else {
            return dynamic_cast<const C*>(entity) != nullptr;
        }
    }
    void makeComplete() const;
    void setNameRecord(const NameRecord* record) noexcept { m_nameRecord.store(record, std::memory_order_release); }

    TypeIndex m_identity;
    mutable std::atomic<const std::type_info*> m_classType;
    mutable std::atomic<InstanceTest> m_instanceTest;
    mutable std::atomic<const NameRecord*> m_nameRecord;
};

} // namespace Norix
