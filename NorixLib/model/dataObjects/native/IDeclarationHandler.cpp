#include "NorixLib/model/dataObjects/native/IDeclarationHandler.h"

#include "NorixLib/model/dataObjects/native/DefaultDeclarationHandler.h"

namespace Norix::DataObjects {
namespace {

// Each thread binds its constructions through its own default handler; the
// current handler is null while that one is current.
thread_local DefaultDeclarationHandler t_defaultHandler;
thread_local IDeclarationHandler* t_currentHandler = nullptr;

} // namespace

IDeclarationHandler* IDeclarationHandler::install(IDeclarationHandler* handler) noexcept {
    IDeclarationHandler* previous = t_currentHandler;
    t_currentHandler = handler == &t_defaultHandler ? nullptr : handler;
    return previous;
}

IDeclarationHandler& IDeclarationHandler::current() {
    return t_currentHandler != nullptr ? *t_currentHandler : t_defaultHandler;
}

void IDeclarationHandler::onPreConstructObject(TypeIndex type, WeakPtr<ObjectDefinition>& cache) {
    current().preConstructObject(type, cache);
}

void IDeclarationHandler::onPostConstructObject() noexcept { current().postConstructObject(); }

void IDeclarationHandler::onHandleObject(ObjectDeclarationBase* object) { current().handleObject(object); }

void IDeclarationHandler::onPreConstructProperty(TypeIndex type, TypeRegistrationFunction registerType,
                                                 const PropertyDeclarationArgs* args) {
    current().preConstructProperty(type, registerType, args);
}

void IDeclarationHandler::onPostConstructProperty() noexcept { current().postConstructProperty(); }

void IDeclarationHandler::onHandleProperty(PropertyDeclarationBase* property) { current().handleProperty(property); }

void IDeclarationHandler::onAbandonConstruction() noexcept {
    if (t_currentHandler == nullptr) {
        t_defaultHandler.reset();
    }
}

} // namespace Norix::DataObjects
