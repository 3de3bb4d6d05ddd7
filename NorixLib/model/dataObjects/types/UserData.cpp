#include "NorixLib/model/dataObjects/types/UserData.h"

// The metadata map holds value objects, a layer this folder does not
// include: UserData's own members are defined beside them, in
// values/UserDataMetadata.cpp.

#include <utility>

namespace Norix::DataObjects {

UserDataOwner::~UserDataOwner() = default;

const UserData& UserDataOwner::getUserData() const noexcept {
    static const UserData empty;
    return m_userData ? *m_userData : empty;
}

UserData& UserDataOwner::getMutableUserData() {
    if (!m_userData) {
        m_userData = makeAutoPtr<UserData>();
    }
    return *m_userData;
}

void UserDataOwner::setUserData(UserData&& data) {
    if (data.isEmpty()) {
        m_userData.reset();
    } else {
        m_userData = makeAutoPtr<UserData>(std::move(data));
    }
}

} // namespace Norix::DataObjects
