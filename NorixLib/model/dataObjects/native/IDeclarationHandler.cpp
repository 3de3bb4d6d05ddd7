#include "NorixLib/model/dataObjects/native/IDeclarationHandler.h"

#include "NorixLib/model/dataObjects/native/DefaultDeclarationHandler.h"

#include <cstdint>
#include <mutex>

namespace Norix::DataObjects {
namespace {

// Each thread binds its constructions through its own default handler,
// made on the thread's first construction. The current handler is a plain
// pointer (no initialisation guard on the hot path); null until the first
// use, then the default handler unless another is installed.
// One pointer in the static TLS block, reached without a call.
__attribute__((tls_model("initial-exec"))) thread_local IDeclarationHandler* t_currentHandler = nullptr;

DefaultDeclarationHandler& defaultHandler() {
    thread_local DefaultDeclarationHandler handler;
    return handler;
}

inline IDeclarationHandler& currentHandler() {
    IDeclarationHandler* handler = t_currentHandler;
    if (handler == nullptr) [[unlikely]] {
        handler = t_currentHandler = &defaultHandler();
    }
    return *handler;
}

} // namespace

IDeclarationHandler* IDeclarationHandler::install(IDeclarationHandler* handler) noexcept {
    IDeclarationHandler* previous = &currentHandler();
    t_currentHandler = handler != nullptr ? handler : &defaultHandler();
    return previous;
}

IDeclarationHandler& IDeclarationHandler::current() { return currentHandler(); }

void IDeclarationHandler::constructProperty(PropertyDeclarationBase* property, TypeIndex type,
                                            TypeRegistrationFunction registerType,
                                            const PropertyDeclarationArgs* args) {
    preConstructProperty(type, registerType, args);
    try {
        handleProperty(property);
    } catch (...) {
        postConstructProperty();
        throw;
    }
    postConstructProperty();
}

void IDeclarationHandler::onPreConstructObject(TypeIndex type, WeakPtr<ObjectDefinition>& cache) {
    currentHandler().preConstructObject(type, cache);
}

void IDeclarationHandler::onPostConstructObject() noexcept { currentHandler().postConstructObject(); }

void IDeclarationHandler::onHandleObject(ObjectDeclarationBase* object) { currentHandler().handleObject(object); }

void IDeclarationHandler::onPreConstructProperty(TypeIndex type, TypeRegistrationFunction registerType,
                                                 const PropertyDeclarationArgs* args) {
    currentHandler().preConstructProperty(type, registerType, args);
}

void IDeclarationHandler::onPostConstructProperty() noexcept { currentHandler().postConstructProperty(); }

void IDeclarationHandler::onHandleProperty(PropertyDeclarationBase* property) { currentHandler().handleProperty(property); }

void IDeclarationHandler::onConstructProperty(PropertyDeclarationBase* property, TypeIndex type,
                                              TypeRegistrationFunction registerType,
                                              const PropertyDeclarationArgs* args) {
    currentHandler().constructProperty(property, type, registerType, args);
}

void IDeclarationHandler::onAbandonConstruction() noexcept {
    if (&currentHandler() == &defaultHandler()) {
        defaultHandler().reset();
    }
}

namespace Detail {
namespace {
// Striped by the cache's address: caches of different structures rarely
// share a lock.
std::mutex& definitionCacheLock(const void* cache) {
    static std::mutex locks[16];
    return locks[(reinterpret_cast<uintptr_t>(cache) >> 4) % 16];
}
} // namespace

SharedPtr<ObjectDefinition> readDefinitionCache(const WeakPtr<ObjectDefinition>& cache) {
    const std::lock_guard<std::mutex> guard(definitionCacheLock(&cache));
    return cache.lock();
}

void writeDefinitionCache(WeakPtr<ObjectDefinition>& cache, const SharedPtr<ObjectDefinition>& definition) {
    WeakPtr<ObjectDefinition> replaced;
    {
        const std::lock_guard<std::mutex> guard(definitionCacheLock(&cache));
        replaced = std::move(cache);
        cache = definition;
    }
}
} // namespace Detail

} // namespace Norix::DataObjects
