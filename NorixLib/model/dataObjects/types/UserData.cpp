#include "NorixLib/model/dataObjects/types/UserData.h"

// The owners only: UserData's own members reach value objects and are
// defined beside them, in values/UserDataMetadata.cpp.

#include <utility>

#include "NorixLib/thread/ReaderWriterLock.h"

namespace Norix::DataObjects {
namespace {

// Stands for absent user data in read access; lives as long as the library.
const UserData g_emptyUserData;

} // namespace

ReaderWriterLock& UserData::cacheLock() noexcept {
    // Leaky, so that a cache filled from a static destructor finds it alive.
    static ReaderWriterLock* const lock = new ReaderWriterLock();
    return *lock;
}

const void* UserData::lookupEntry(StringView name, const void* (*read)(const Any&) noexcept) const {
    const ReaderWriterLock::ReadGuard guard(cacheLock());
    const Entries::Entry* found = m_entries.find(name);
    return found != nullptr ? read(found->second) : nullptr;
}

UserDataOwner::UserDataOwner(const UserDataOwner& other) {
    ReaderWriterLock::ReadGuard guard(UserData::cacheLock());
    if (other.m_userData) {
        m_userData = makeAutoPtr<UserData>(*other.m_userData);
    }
}

UserDataOwner::~UserDataOwner() = default;

const UserData& UserDataOwner::getUserData() const noexcept {
    const ReaderWriterLock::ReadGuard guard(UserData::cacheLock());
    return m_userData ? *m_userData : g_emptyUserData;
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

UserDataOwner::CacheWriteLock::CacheWriteLock() { UserData::cacheLock().lockWrite(); }
UserDataOwner::CacheWriteLock::~CacheWriteLock() { UserData::cacheLock().unlockWrite(); }

} // namespace Norix::DataObjects
