#include "NorixLib/model/dataObjects/types/TypeDatabase.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "NorixLib/base/platform/ModuleInfo.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/common/StartupTable.h"

namespace Norix::DataObjects {
namespace {

struct QueuedCallback {
    uint32_t id;
    TypeDatabase::RegistrationKind kind;
    TypeIndex type;
    Function<bool()> callback;
    const void* module;
};

struct RegisteredType {
    TypeIndex type;
    const void* module;
};

struct Registry {
    std::mutex mutex;
    std::vector<QueuedCallback> queued;
    uint32_t nextId = 1;
    // The database proper: present between create() and destroy().
    std::unique_ptr<std::vector<RegisteredType>> database;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

const void* moduleOf(const void* address) {
    const Optional<Platform::ModuleInfo> module = Platform::moduleOfAddress(address);
    if (!module) {
        throw Exception(u"The given address does not belong to any loaded module.");
    }
    return module->base;
}

} // namespace

__attribute__((noinline)) uint32_t TypeDatabase::addRegistrationCallback(RegistrationKind kind,
                                                                         Function<bool()> callback, TypeIndex type) {
    const void* module = moduleOf(__builtin_extract_return_addr(__builtin_return_address(0)));
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (const QueuedCallback& queued : r.queued) {
        if (queued.kind == kind && queued.type == type && queued.module == module) {
            return queued.id;
        }
    }
    const uint32_t id = r.nextId++;
    r.queued.push_back(QueuedCallback{id, kind, type, std::move(callback), module});
    return id;
}

void TypeDatabase::removeRegistrationCallback(uint32_t id) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    std::erase_if(r.queued, [id](const QueuedCallback& queued) { return queued.id == id; });
}

namespace {

void registerModuleTypes(const void* module) {
    Registry& r = registry();
    std::vector<QueuedCallback> mine;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        if (!r.database) {
            throw Exception(u"The type database does not exist.");
        }
        for (const QueuedCallback& queued : r.queued) {
            if (queued.module == module) {
                mine.push_back(queued);
            }
        }
    }
    // Value types first, then declared objects, each in queue order; the
    // callbacks run without the lock, as they may queue or look up types.
    std::stable_sort(mine.begin(), mine.end(),
                     [](const QueuedCallback& a, const QueuedCallback& b) { return a.kind < b.kind; });
    for (const QueuedCallback& queued : mine) {
        if (queued.callback && queued.callback()) {
            std::lock_guard<std::mutex> lock(r.mutex);
            if (r.database) {
                r.database->push_back(RegisteredType{queued.type, module});
            }
        }
    }
}

void unregisterModuleTypes(const void* module) noexcept {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.database) {
        std::erase_if(*r.database, [module](const RegisteredType& type) { return type.module == module; });
    }
}

} // namespace

__attribute__((noinline)) void TypeDatabase::registerCallersTypes() {
    registerModuleTypes(moduleOf(__builtin_extract_return_addr(__builtin_return_address(0))));
}

__attribute__((noinline)) void TypeDatabase::unregisterCallersTypes() {
    unregisterModuleTypes(moduleOf(__builtin_extract_return_addr(__builtin_return_address(0))));
}

void TypeDatabase::create() {
    auto database = std::make_unique<std::vector<RegisteredType>>();
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.database = std::move(database);
}

void TypeDatabase::destroy() noexcept {
    Registry& r = registry();
    std::unique_ptr<std::vector<RegisteredType>> old;
    std::lock_guard<std::mutex> lock(r.mutex);
    old = std::move(r.database);
}

bool TypeDatabase::exists() noexcept {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.database != nullptr;
}

bool TypeDatabase::isRegistered(TypeIndex type) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (!r.database) {
        return false;
    }
    return std::any_of(r.database->begin(), r.database->end(),
                       [&type](const RegisteredType& registered) { return registered.type == type; });
}

} // namespace Norix::DataObjects

// The "TypeDatabase" and "Register data types" start-up items. The latter
// runs from inside this library, so the caller's module is the library.
namespace Norix::DataObjects {
namespace {

void startTypeDatabase() {
    DataObjects::TypeDatabase::create();
}

void stopTypeDatabase() {
    DataObjects::TypeDatabase::destroy();
}

void registerLibraryTypes() {
    DataObjects::TypeDatabase::registerCallersTypes();
}

void unregisterLibraryTypes() {
    DataObjects::TypeDatabase::unregisterCallersTypes();
}

NORIX_STARTUP_PROVISION(TypeDatabase, &startTypeDatabase, &stopTypeDatabase);
NORIX_STARTUP_PROVISION(RegisterDataTypes, &registerLibraryTypes, &unregisterLibraryTypes);

} // namespace
} // namespace Norix::DataObjects
