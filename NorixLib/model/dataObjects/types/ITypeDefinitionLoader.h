#pragma once
// Deserializer decorator through which a value that stores its own type
// reads that type (the type catalogue's loader implements it).

#include "NorixLib/base/Object.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/io/Serialization.h"

namespace Norix::DataObjects {

class TypeDefinition;

class ITypeDefinitionLoader : public Polymorphic {
public:
    virtual SharedPtr<TypeDefinition> deserializeTypeDefinition(IDeserializer& deserializer) = 0;
};

} // namespace Norix::DataObjects
