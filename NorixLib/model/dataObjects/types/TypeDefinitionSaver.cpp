// Type decorators over a type catalogue.

#include "NorixLib/model/dataObjects/types/TypeDefinitionSaver.h"

#include <utility>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/XmlSerialization.h"

namespace Norix::DataObjects {

// Stores a value's type as a catalogue name and turns that name back into a type on reading. The
// loader shares one name buffer and one remembered definition between calls; an atomic flag
// decides which call may use them, and an overlapping call works with a local string instead.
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

SharedPtr<TypeDefinition> TypeDefinitionLoader::lookup(const String& name) const {
    SharedPtr<TypeDefinition> definition = m_catalog->lookupTypeDefinition(name);
    if (!definition) {
        throw Exception(String(u"Reference to an unknown type ") << name.view().quoted() << u".");
    }
    return definition;
}

SharedPtr<TypeDefinition> TypeDefinitionLoader::deserializeTypeDefinition(IDeserializer& deserializer) {
    // True means another call still holds the buffer, so this one must not touch the m_name and
    // m_last fields.
    if (m_busy.test_and_set(std::memory_order_acquire)) {
        const String name = deserializeObjectType(deserializer, "type");
        return name.isEmpty() ? nullptr : lookup(name);
    }
    // Clears the flag on each way out, including when lookup throws for an unknown name; otherwise
    // later calls would stay on the slower path.
    struct Release {
        std::atomic_flag& busy;
        ~Release() { busy.clear(std::memory_order_release); }
    } release{m_busy};
    if (!deserializeBinaryObjectType(deserializer, m_name)) {
        deserializeObjectType(deserializer, "type", m_name);
    }
    if (m_name.isEmpty()) {
        return nullptr;
    }
    // Read before the lookup: names taken out meanwhile make the next call look up again.
    const uint64_t revision = m_catalog->getNamesRevision();
    // The null check keeps the first call out, when nothing is remembered yet.
    if (m_lastDefinition && revision == m_lastRevision && sameObjectType(m_name, m_lastName)) {
        return m_lastDefinition;
    }
    SharedPtr<TypeDefinition> definition = lookup(m_name);
    // Reached only after a successful lookup, so an unknown name leaves the remembered definition
    // as it was.
    m_lastName = m_name;
    m_lastDefinition = definition;
    m_lastRevision = revision;
    return definition;
}

} // namespace Norix::DataObjects
