/*
 * Registers an enumeration as a named value type through a callback that lives as long as its
 * static NamedEnumRegistration.
 */
#include "Tintwork/EnumRegistration.h"

#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/model/dataObjects/types/EnumTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"

namespace Norix::Tintwork::Detail {

using DataObjects::TypeDatabase;

bool registerNamedEnum(const NamedEnum& enumeration) {
    // A type that is already known counts as success, so the callback can run again without a
    // second registration.
    if (TypeDatabase::lookupNativeTypeDefinition(enumeration.type)) {
        return true;
    }
    const EnumTypeInfo info{enumeration.type, enumeration.size, 0};
    // For a size of 4 and a value of 3 the first four bytes are 3, 0, 0, 0.
    const int64_t defaultValue = enumeration.items[0].value; // little-endian: the low bytes are the value
    const SharedPtr<DataObjects::TypeDefinition> definition = makeSharedPtr<DataObjects::EnumTypeDefinition>(
        String(enumeration.name), enumeration.size, enumeration.size,
        DataObjects::EnumTypeDefinition::makeTypeOperators(enumeration.items, info), &defaultValue);
    return TypeDatabase::registerNativeType(definition, enumeration.type);
}

NamedEnumRegistration::NamedEnumRegistration(bool (*callback)(), TypeIndex type)
    : m_id(TypeDatabase::addRegistrationCallback(TypeDatabase::RegistrationKind::ValueType, Function<bool()>(callback),
                                                 type)) {}

// m_id identifies the one callback this object filed, which is why copying is deleted.
NamedEnumRegistration::~NamedEnumRegistration() { TypeDatabase::removeRegistrationCallback(m_id); }

} // namespace Norix::Tintwork::Detail
