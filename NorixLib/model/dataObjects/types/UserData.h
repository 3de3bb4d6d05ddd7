#pragma once
// Per-type and per-property data: the metadata map (name to value object)
// that type catalogues store and that declarations fill (property aliases,
// for one). The typed entries of the declarations complete it.

#include "NorixLib/base/AutoPtr.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/string/String.h"

namespace Norix {
class ISerializer;
class IDeserializer;
} // namespace Norix

namespace Norix::DataObjects {

class ValueObject;

class NORIX_API UserData {
public:
    UserData() noexcept;
    UserData(UserData&& other) noexcept;
    UserData& operator=(UserData&& other) noexcept;
    UserData(const UserData&) = delete;
    UserData& operator=(const UserData&) = delete;
    ~UserData();

    /// Whether it holds anything worth keeping.
    bool isEmpty() const noexcept;
    /// The metadata value under the key, with its exact type; null when none.
    const ValueObject* lookupMetadata(StringView key) const;
    /// Adds or replaces the entry.
    void setMetadata(const String& key, const ValueObject& value);
    /// Adds the other's metadata entries whose keys are not present here.
    void includeMetadata(const UserData& other);

    /// The metadata map as an unnamed list of "item" groups, each a "name"
    /// and a block "value" holding the value object, in key order.
    static void serializeMetadata(ISerializer& serializer, const UserData& data);
    /// Reads that form; an entry whose value cannot be read is dropped, the
    /// first of equal names wins.
    static UserData deserializeMetadata(IDeserializer& deserializer);

private:
    struct Metadata;
    AutoPtr<Metadata> m_metadata;
};

/// Mix-in of type and property definitions holding an optional UserData.
class NORIX_API UserDataOwner {
public:
    UserDataOwner() noexcept = default;
    UserDataOwner(const UserDataOwner&) = delete;
    UserDataOwner& operator=(const UserDataOwner&) = delete;
    ~UserDataOwner();

    /// The owned data, or a shared empty one when there is none.
    const UserData& getUserData() const noexcept;
    /// Creates the data on first use.
    UserData& getMutableUserData();
    /// Keeps a copy when `data` holds anything, else drops the owned data.
    void setUserData(UserData&& data);

private:
    AutoPtr<UserData> m_userData;
};

} // namespace Norix::DataObjects
