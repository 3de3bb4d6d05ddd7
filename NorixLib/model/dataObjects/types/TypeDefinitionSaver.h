#pragma once
// The standard type decorators of serializers: a value's type is written as
// its name in a type catalogue (the type and what it depends on are added
// to the catalogue first) and read back by looking that name up. Attach one
// with `contexts().addContext(makeSharedPtr<TypeDefinitionSaver>(catalog))`.

#include <atomic>
#include <cstdint>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/io/SerializationContext.h"
#include "NorixLib/model/dataObjects/types/ITypeDefinitionLoader.h"
#include "NorixLib/model/dataObjects/types/ITypeDefinitionSaver.h"
#include "NorixLib/model/dataObjects/types/TypeCatalog.h"

namespace Norix::DataObjects {

class NORIX_API TypeDefinitionSaver : public DecoratorWrapperContext<ITypeDefinitionSaver>,
                                      public ITypeDefinitionSaver {
public:
    explicit TypeDefinitionSaver(SharedPtr<TypeCatalog> catalog);
    ~TypeDefinitionSaver() override;

    /// Writes the catalogue name (empty for no type) as the object type "type".
    void serializeTypeDefinition(ISerializer& serializer, const SharedPtr<TypeDefinition>& type) const override;

private:
    SharedPtr<TypeCatalog> m_catalog;
};

class NORIX_API TypeDefinitionLoader : public DecoratorWrapperContext<ITypeDefinitionLoader>,
                                       public ITypeDefinitionLoader {
public:
    explicit TypeDefinitionLoader(SharedPtr<TypeCatalog> catalog);
    ~TypeDefinitionLoader() override;

    /// Null for an empty name; throws Exception "Reference to an unknown
    /// type "NAME"." for a name the catalogue does not hold.
    SharedPtr<TypeDefinition> deserializeTypeDefinition(IDeserializer& deserializer) override;

private:
    SharedPtr<TypeDefinition> lookup(const String& name) const;

    SharedPtr<TypeCatalog> m_catalog;
    // The values of a stream mostly follow each other with one type: the
    // name is read into a buffer kept between calls, and the last name's
    // definition is handed out again while the catalogue's names stay. Set
    // while one call uses them; a call meanwhile reads the plain way.
    std::atomic_flag m_busy = ATOMIC_FLAG_INIT;
    String m_name;
    String m_lastName;
    SharedPtr<TypeDefinition> m_lastDefinition;
    uint64_t m_lastRevision = 0;
};

} // namespace Norix::DataObjects
