#pragma once
// Descriptive data attached to types, properties and entity classes: named
// metadata values (value objects, which type catalogues store) and named
// native entries of any type (in memory only). Both are maps sorted by name.
//
// The metadata map holds value objects, a layer this folder does not
// include: the members that touch them are defined beside the value
// objects, in values/UserDataMetadata.cpp.
//
// Const readers of a shared definition may add entries they compute
// (UserDataOwner::getCachedEntry) while other threads read: the lookups of
// entries and metadata and the owner's getUserData hold the process-wide
// cache lock shared while they search, and such an addition holds it
// exclusively. An entry's value lives in its own block, so the pointer
// getEntry returns stays valid while entries are added. Everything else
// (setting, removing, iterating) is for one thread while nobody reads.

#include "NorixLib/base/Any.h"
#include "NorixLib/base/AutoPtr.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/FlatMap.h"
#include "NorixLib/string/String.h"

namespace Norix {
class ISerializer;
class IDeserializer;
class ReaderWriterLock;
} // namespace Norix

namespace Norix::DataObjects {

class ValueObject;

class NORIX_API UserData {
public:
    using Metadata = FlatMap<String, ValueObject>;
    using Entries = FlatMap<String, Any>;

    UserData() noexcept;
    /// Metadata values share their holders; entries are copied.
    UserData(const UserData& other);
    /// The source is left empty.
    UserData(UserData&& other) noexcept;
    /// Exchanges the contents: the source receives the previous ones.
    UserData& operator=(UserData&& other) noexcept;
    UserData& operator=(const UserData&) = delete;
    ~UserData();

    /// Neither metadata nor entries.
    bool isEmpty() const noexcept { return m_metadata.isEmpty() && m_entries.isEmpty(); }

    const Metadata& getMetadata() const noexcept { return m_metadata; }
    /// The metadata value under the key, with its exact type; null when none.
    /// Searches under the shared cache lock.
    const ValueObject* lookupMetadata(StringView key) const;
    /// Adds or replaces the entry.
    void setMetadata(const String& key, const ValueObject& value);
    bool removeMetadata(StringView key);
    /// Adds each entry whose name is not present; present ones keep their
    /// values. Few additions are inserted one by one, many are merged into a
    /// new map that replaces this one only when complete (a failure leaves
    /// the map as it was).
    void includeMetadata(const Metadata& metadata);
    void includeMetadata(const UserData& other) { includeMetadata(other.m_metadata); }

    /// The metadata map as an unnamed list of "item" groups, each a "name"
    /// and a block "value" holding the value object, in name order.
    static void serializeMetadata(ISerializer& serializer, const Metadata& metadata);
    static void serializeMetadata(ISerializer& serializer, const UserData& data) {
        serializeMetadata(serializer, data.m_metadata);
    }
    /// Reads that form; an entry whose value cannot be read is dropped, the
    /// first of equal names wins. Other failures leave with nothing read.
    static Metadata deserializeMetadata(IDeserializer& deserializer);
    /// Reads that form whole, then includes it (includeMetadata).
    void includeStoredMetadata(IDeserializer& deserializer);

    /// Stores a copy of the value under the name, replacing that entry.
    template <class T>
    void setEntry(const String& name, T value) {
        m_entries.insertOrAssign(name, Any::make<T>(std::move(value)));
    }
    /// The entry under the name when it holds a T; null when there is none
    /// or it holds another type. Searches under the shared cache lock.
    template <class T>
    const T* getEntry(StringView name) const {
        return static_cast<const T*>(
            lookupEntry(name, [](const Any& value) noexcept -> const void* { return value.template get<T>(); }));
    }
    bool removeEntry(StringView name) { return m_entries.erase(name); }
    const Entries& getEntries() const noexcept { return m_entries; }

    /// The lock that guards additions by const readers (see above).
    static ReaderWriterLock& cacheLock() noexcept;

private:
    friend class UserDataOwner;

    /// `read` of the entry under the name, under the shared cache lock; null
    /// when there is none.
    const void* lookupEntry(StringView name, const void* (*read)(const Any&) noexcept) const;
    /// The entry under the name; the caller holds the cache lock exclusively.
    const Any* findEntryUnderLock(StringView name) const {
        const Entries::Entry* found = m_entries.find(name);
        return found != nullptr ? &found->second : nullptr;
    }

    Metadata m_metadata;
    Entries m_entries;
};

/// Base of type and property definitions and entity-class records: an
/// optional UserData, a null pointer while there is none.
class NORIX_API UserDataOwner {
public:
    UserDataOwner() noexcept = default;
    /// Copies the other's data when it has some.
    UserDataOwner(const UserDataOwner& other);
    UserDataOwner(UserDataOwner&& other) noexcept = default;
    UserDataOwner& operator=(const UserDataOwner&) = delete;
    ~UserDataOwner();

    /// The owned data, or the shared empty one when there is none; never
    /// makes data.
    const UserData& getUserData() const noexcept;
    /// Makes empty data on first use.
    UserData& getMutableUserData();
    /// Empty data removes the owned data; otherwise it replaces it.
    void setUserData(UserData&& data);

    /// A value computed once per owner and kept as the entry `name`: const
    /// readers of a shared definition (the traits of a type) cache through
    /// it. `compute` runs outside the cache lock; the entry is added under
    /// it held exclusively, so readers of the same user data on other
    /// threads never see the entries move. When two threads race, the first
    /// stored value wins and both return it.
    template <class T, class Compute>
    T getCachedEntry(const String& name, Compute&& compute) const {
        if (const T* found = getUserData().getEntry<T>(name)) {
            return *found;
        }
        T value = compute();
        const CacheWriteLock lock;
        UserData& data = const_cast<UserDataOwner*>(this)->getMutableUserData();
        const Any* entry = data.findEntryUnderLock(name);
        if (const T* found = entry != nullptr ? entry->template get<T>() : nullptr) {
            return *found;
        }
        data.setEntry<T>(name, value);
        return value;
    }

private:
    class NORIX_API CacheWriteLock {
    public:
        CacheWriteLock();
        CacheWriteLock(const CacheWriteLock&) = delete;
        CacheWriteLock& operator=(const CacheWriteLock&) = delete;
        ~CacheWriteLock();
    };

    AutoPtr<UserData> m_userData;
};

} // namespace Norix::DataObjects
