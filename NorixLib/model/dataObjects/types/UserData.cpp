#include "NorixLib/model/dataObjects/types/UserData.h"

// The owners only: UserData's own members reach value objects and are
// defined beside them, in values/UserDataMetadata.cpp.

#include <utility>

#include "NorixLib/thread/Mutex.h"

namespace Norix::DataObjects {
namespace {

// Stands for absent user data in read access; lives as long as the library.
const UserData g_emptyUserData;

// Guards the entries that const readers cache into shared definitions.
// Leaky, so that a cache filled from a static destructor finds it alive.
Mutex& cacheMutex() {
    static Mutex* const mutex = new Mutex();
    return *mutex;
}

} // namespace

UserDataOwner::UserDataOwner(const UserDataOwner& other) {
    if (other.m_userData) {
        m_userData = makeAutoPtr<UserData>(*other.m_userData);
    }
}

UserDataOwner::~UserDataOwner() = default;

const UserData& UserDataOwner::getUserData() const noexcept { return m_userData ? *m_userData : g_emptyUserData; }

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

UserDataOwner::CacheLock::CacheLock() { cacheMutex().lock(); }
UserDataOwner::CacheLock::~CacheLock() { cacheMutex().unlock(); }

} // namespace Norix::DataObjects
