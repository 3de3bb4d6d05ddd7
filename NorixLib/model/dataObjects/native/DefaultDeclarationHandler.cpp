#include "NorixLib/model/dataObjects/native/DefaultDeclarationHandler.h"

#include "NorixLib/common/Exception.h"
#include "NorixLib/model/dataObjects/native/ObjectDeclarationBase.h"
#include "NorixLib/model/dataObjects/native/PropertyDeclarationBase.h"
#include "NorixLib/model/dataObjects/types/ObjectDefinition.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"

namespace Norix::DataObjects {
void DefaultDeclarationHandler::preConstructObject(TypeIndex type, WeakPtr<ObjectDefinition>& cache) {
    if (m_pending) {
        return; // the base part of a pending structure, or a nested object its property supplied
    }
    SharedPtr<ObjectDefinition> definition = Detail::readDefinitionCache(cache);
    if (!definition) {
        definition = TypeDatabase::lookupNativeObjectDefinition(type);
        if (!definition) {
            // Nothing to bind to: the structure's declarations would have no
            // definitions and no value.
            reset();
            throw Exception(String(u"Data object ") + type.getName().view().quoted() + u" is not registered.");
        }
        Detail::writeDefinitionCache(cache, definition);
    }
    m_cursors.add(definition->getLayout().getAllProperties());
    m_pending = std::move(definition);
}

void DefaultDeclarationHandler::handleObject(ObjectDeclarationBase* object) {
    if (!m_pending) {
        return;
    }
    if (m_cursors.size() < 2) {
        // The root of the structure: a default value of the type.
        object->setup(ValueObject(SharedPtr<TypeDefinition>(std::move(m_pending))));
    } else {
        m_pendingObjects.add(object);
    }
    m_pending = nullptr;
    // An object type without properties has nothing that would consume its
    // range: drop it now, so that it cannot take the next declarations.
    popExhausted();
}

void DefaultDeclarationHandler::preConstructProperty(TypeIndex, TypeRegistrationFunction,
                                                     const PropertyDeclarationArgs*) {
    const SharedPtr<PropertyDefinition>& definition = currentDefinition();
    if (definition->getType()->getKind() == TypeKind::Object) {
        SharedPtr<ObjectDefinition> object = staticPointerCast<ObjectDefinition>(definition->getType());
        m_cursors.add(object->getLayout().getAllProperties());
        m_pending = std::move(object);
    } else {
        m_pending = nullptr;
    }
}

void DefaultDeclarationHandler::handleProperty(PropertyDeclarationBase* property) {
    const SharedPtr<PropertyDefinition>& definition = currentDefinition();
    property->setup(*definition);
    if (definition->getType()->getKind() == TypeKind::Object) {
        ObjectDeclarationBase* object = m_pendingObjects.back();
        m_pendingObjects.pop();
        object->setup(*property);
    }
    advance();
}

void DefaultDeclarationHandler::constructProperty(PropertyDeclarationBase* property, TypeIndex,
                                                  TypeRegistrationFunction, const PropertyDeclarationArgs*) {
    // No nested declaration follows: even an object-typed value binds here
    // and opens no range of its own.
    property->setup(*currentDefinition());
    advance();
}

void DefaultDeclarationHandler::advance() noexcept {
    Range& top = m_cursors.back();
    if (top.size() > 1) [[likely]] {
        top = Range(top.data() + 1, top.size() - 1);
        return;
    }
    m_cursors.pop();
    popExhausted();
}

void DefaultDeclarationHandler::reset() noexcept {
    m_pending = nullptr;
    m_cursors.clear();
    m_pendingObjects.clear();
}

void DefaultDeclarationHandler::popExhausted() noexcept {
    while (!m_cursors.isEmpty() && m_cursors.back().size() == 0) {
        m_cursors.pop();
    }
}

const SharedPtr<PropertyDefinition>& DefaultDeclarationHandler::currentDefinition() const {
    if (m_cursors.isEmpty()) {
        // A property declaration outside any structure the handler binds.
        throw Exception(u"The property declaration is not part of a registered data object.");
    }
    return m_cursors.back()[0];
}

} // namespace Norix::DataObjects
