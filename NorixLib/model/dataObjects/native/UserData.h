#pragma once
// Per-type and per-property data: the metadata that type catalogues store and
// typed entries of the declarations. The metadata map of value objects is
// added with the declarations; until then a UserData holds nothing.

#include "NorixLib/base/AutoPtr.h"
#include "NorixLib/base/Export.h"

namespace Norix::DataObjects {

class NORIX_API UserData {
public:
    UserData() noexcept = default;
    /// Whether it holds anything worth keeping.
    bool isEmpty() const noexcept { return true; }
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
