#pragma once
// Serializer decorator through which a value that stores its own type
// writes that type (the type catalogue's saver implements it).

#include "NorixLib/base/Object.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/io/Serialization.h"

namespace Norix::DataObjects {

class TypeDefinition;

class ITypeDefinitionSaver : public Polymorphic {
public:
    /// `type` is empty for an invalid value.
    virtual void serializeTypeDefinition(ISerializer& serializer, const SharedPtr<TypeDefinition>& type) const = 0;
};

} // namespace Norix::DataObjects
