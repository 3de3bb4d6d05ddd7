#pragma once
// The entity class database's state (internal to the library): shared by the
// registry functions here and by the per-class user data of the entity
// model. Every map is guarded by `lock`; the counters are atomic.

#include <atomic>
#include <cstdint>
#include <map>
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
    std::unordered_map<const EntityClassInfo::NameRecord*, EntityRegistration*> byRecord;
    std::unordered_map<TypeIndex, EntityRegistration*, TypeIndexHash> byIdentity;
    std::unordered_map<const EntityClassInfo::NameRecord*, Stack<EntityClassInfo>> derivedClasses;
    mutable ReaderWriterLock lock;
    std::atomic<uint64_t> lastInstanceNumber{1000000};
    std::atomic<uint64_t> liveEntities{0};
};

} // namespace Norix::Detail
