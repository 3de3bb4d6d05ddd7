// The per-class user data of the entity class database: kept by each
// registration, changed under the registry's exclusive lock.

#include "NorixLib/model/EntityDatabase.h"
#include "NorixLib/model/EntityRegistry.h"
#include "NorixLib/model/dataObjects/types/UserData.h"

namespace Norix {

using DataObjects::UserData;
using Detail::EntityRegistration;
using Detail::EntityRegistry;

// Finds a class's registration under the registry lock, then reads, creates on demand or replaces
// the user data it owns. A registration without data holds null, which reads report as one shared
// empty object, so a null result means the class is not registered.
const UserData* EntityDatabase::getEntityUserData(const EntityClassInfo& info) {
    static const UserData empty;
    EntityRegistry& registry = EntityRegistry::get();
    ReaderWriterLock::ReadGuard guard(registry.lock);
    const EntityRegistration* registration = registry.find(info);
    if (registration == nullptr) {
        return nullptr;
    }
    return registration->userData != nullptr ? registration->userData : &empty;
}

// Takes the write guard even for a lookup because the first call may allocate; later calls return
// the same object until it is replaced.
UserData* EntityDatabase::getMutableEntityUserData(const EntityClassInfo& info) {
    EntityRegistry& registry = EntityRegistry::get();
    ReaderWriterLock::WriteGuard guard(registry.lock);
    EntityRegistration* registration = registry.find(info);
    if (registration == nullptr) {
        return nullptr;
    }
    if (registration->userData == nullptr) {
        registration->userData = new UserData();
    }
    return registration->userData;
}

bool EntityDatabase::setEntityUserData(const EntityClassInfo& info, UserData&& data) {
    EntityRegistry& registry = EntityRegistry::get();
    ReaderWriterLock::WriteGuard guard(registry.lock);
    EntityRegistration* registration = registry.find(info);
    if (registration == nullptr) {
        return false;
    }
    UserData* previous = registration->userData;
    // Empty data is stored as null. The new object is built before the old one is deleted, so a
    // throwing allocation leaves the registration unchanged.
    registration->userData = data.isEmpty() ? nullptr : new UserData(std::move(data));
    delete previous;
    return true;
}

} // namespace Norix
