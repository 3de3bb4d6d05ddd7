#pragma once
// Converts data read under another type (an older version of an object
// type, for one) into the target type; the entity model implements it.
// enumerateValueMappings pairs the values of two object types by property
// name and then by declared alias, for converters to decide what goes where.

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/base/Object.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/model/dataObjects/types/PropertyPath.h"

namespace Norix::DataObjects {

class TypeDefinition;
class ValueObject;

class NORIX_API IValueObjectConverter : public Polymorphic {
public:
    /// The user-data key of a property's aliases, a FlatSet of Strings (Alias.h).
    static constexpr const char16_t* kAliasKey = u"Pellam.Alias";

    /// The data converted into the target type, or the invalid value.
    virtual ValueObject convertObject(const ValueObject& source, const SharedPtr<TypeDefinition>& targetType) const = 0;

    /// (source path, target path); null on a side where the value has no
    /// partner. The empty path stands for the whole value.
    using MappingCallback = Function<void(const PropertyPath* source, const PropertyPath* target)>;

protected:
    static void enumerateValueMappings(const TypeDefinition& source, const TypeDefinition& target,
                                       MappingCallback callback);
};

} // namespace Norix::DataObjects
