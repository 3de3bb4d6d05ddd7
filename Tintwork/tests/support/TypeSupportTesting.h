#pragma once
// What the value-type tests share: a type's registered definition, the
// text of a refused operation, and a value's stored form as named text
// written through its type definition.

#include <exception>
#include <string>

#include "NorixLib/io/SimpleTextSerialization.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/dataObjects/types/TypeDefinition.h"
#include "NorixLib/model/entities/EntitySerialization.h"

namespace Norix::TypeSupportTest {

using Operation = DataObjects::TypeDefinition::Operation;

template <class T>
SharedPtr<DataObjects::TypeDefinition> typeOf() {
    return DataObjects::TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<T>());
}

/// The exception text of the operation (lerp at t = 0.5), or "accepted".
inline std::string refusal(const SharedPtr<DataObjects::TypeDefinition>& type, Operation operation, void* result,
                           const void* a, const void* b) {
    try {
        const float t = 0.5f;
        if (operation == Operation::Lerp) {
            type->performTernaryOperation(operation, result, a, b, &t);
        } else {
            type->performBinaryOperation(operation, result, a, b);
        }
    } catch (const std::exception& error) {
        return error.what();
    }
    return "accepted";
}

template <class T>
std::string storedText(const T& value) {
    SimpleTextSerializer text(u" ", SimpleTextSerializer::VariableNames::Include);
    EntityReferenceSaver saver;
    text.contexts().attach<IEntityReferenceSaver>(&saver);
    typeOf<T>()->serializeValue(&value, text);
    return text.getResult().toUtf8('?').text();
}

} // namespace Norix::TypeSupportTest
