// Type decorators over a type catalogue.

#include "NorixLib/model/dataObjects/types/TypeDefinitionSaver.h"

#include <utility>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/XmlSerialization.h"

namespace Norix::DataObjects {

TypeDefinitionSaver::TypeDefinitionSaver(SharedPtr<TypeCatalog> catalog)
    : DecoratorWrapperContext<ITypeDefinitionSaver>(this), m_catalog(std::move(catalog)) {}
TypeDefinitionSaver::~TypeDefinitionSaver() = default;

void TypeDefinitionSaver::serializeTypeDefinition(ISerializer& serializer,
                                                  const SharedPtr<TypeDefinition>& type) const {
    const StringView name = type ? m_catalog->insertTypeDefinition(type) : StringView();
    serializeObjectType(serializer, name, "type");
}

TypeDefinitionLoader::TypeDefinitionLoader(SharedPtr<TypeCatalog> catalog)
    : DecoratorWrapperContext<ITypeDefinitionLoader>(this), m_catalog(std::move(catalog)) {}
TypeDefinitionLoader::~TypeDefinitionLoader() = default;

SharedPtr<TypeDefinition> TypeDefinitionLoader::deserializeTypeDefinition(IDeserializer& deserializer) {
    const String name = deserializeObjectType(deserializer, "type");
    if (name.isEmpty()) {
        return nullptr;
    }
    SharedPtr<TypeDefinition> definition = m_catalog->lookupTypeDefinition(name);
    if (!definition) {
        throw Exception(String(u"Reference to an unknown type ") << name.view().quoted() << u".");
    }
    return definition;
}

} // namespace Norix::DataObjects
