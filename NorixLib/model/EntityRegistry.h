#pragma once
// The entity class database's state (internal to the library): shared by the
// registry functions here and by the per-class user data of the entity
// model. Every map is guarded by `lock`; the counters are atomic.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <string_view>
#include <unordered_map>

#include "NorixLib/model/EntityClassInfo.h"
#include "NorixLib/model/EntityDatabase.h"
#include "NorixLib/string/String.h"
#include "NorixLib/thread/ReaderWriterLock.h"
#include "NorixLib/utility/TypeIndex.h"

namespace Norix::Detail {

struct EntityRegistration {
    /// Owned by the registration, made by the user-data operations; the
    /// registry is never destroyed, so neither is this.
    DataObjects::UserData* userData = nullptr;
    String name;
    EntityDatabase::ClassKind kind;
    EntityClassInfo classInfo;
    EntityClassInfo::NameRecord nameRecord;
    EntityDatabase::Creator creator;
};

struct TypeIndexHash {
    size_t operator()(const TypeIndex& type) const noexcept { return size_t(type.getHash()); }
};

struct EntityRegistry {
    /// Built on first use and kept until the process ends (class names
    /// handed out stay valid during static destruction too).
    static EntityRegistry& get();

    /// The registration of an info: by its name record when it has one,
    /// else by identity (own names only). Requires the lock.
    EntityRegistration* find(const EntityClassInfo& info) const;

    std::map<StringView, EntityRegistration*> byName; // code-unit order, a proper prefix first
    /// The same registrations hashed by name, for the lookups by name that
    /// every entity made from a file costs (keys view the registrations' names).
    std::unordered_map<std::u16string_view, EntityRegistration*> byNameHashed;

    static std::u16string_view key(StringView name) noexcept { return {name.data(), size_t(name.length())}; }
    /// The registration of a name, or null. Requires the lock. The last one
    /// found is tried first: a file's entities are mostly of a few classes.
    EntityRegistration* findName(StringView name) const {
        if (EntityRegistration* last = lastNamed.load(std::memory_order_relaxed);
            last != nullptr && last->nameRecord.name.length() == name.length() &&
            std::memcmp(last->nameRecord.name.data(), name.data(), size_t(name.length()) * sizeof(char16_t)) == 0) {
            return last;
        }
        const auto found = byNameHashed.find(key(name));
        if (found == byNameHashed.end()) {
            return nullptr;
        }
        lastNamed.store(found->second, std::memory_order_relaxed);
        return found->second;
    }
    void addName(EntityRegistration* registration) {
        byName.emplace(registration->nameRecord.name, registration);
        byNameHashed.emplace(key(registration->nameRecord.name), registration);
    }
    std::unordered_map<const EntityClassInfo::NameRecord*, EntityRegistration*> byRecord;
    std::unordered_map<TypeIndex, EntityRegistration*, TypeIndexHash> byIdentity;
    std::unordered_map<const EntityClassInfo::NameRecord*, Stack<EntityClassInfo>> derivedClasses;
    mutable ReaderWriterLock lock;
    /// findName's last answer; cleared (under the write lock) when a name goes.
    mutable std::atomic<EntityRegistration*> lastNamed{nullptr};
    std::atomic<uint64_t> lastInstanceNumber{1000000};
    std::atomic<uint64_t> liveEntities{0};
};

} // namespace Norix::Detail
