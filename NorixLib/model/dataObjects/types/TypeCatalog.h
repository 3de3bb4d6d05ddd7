#pragma once
// The set of type definitions that travels with saved data. While data is
// written every type a value needs is added (dependencies first) and gets
// one unique name; after the data the catalogue writes its definitions and
// its metadata to streams of their own. Reading them back matches every
// stored definition against the program's types or rebuilds it, and the
// data's type names then resolve through the catalogue.
//
// Insertions and lookups may run on several threads; the four stream
// operations must not run alongside any other operation on the catalogue.

#include <cstdint>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/io/Serialization.h"
#include "NorixLib/string/String.h"
#include "NorixLib/utility/TaskProgress.h"

namespace Norix::DataObjects {

class TypeDefinition;

class NORIX_API TypeCatalog {
public:
    enum class DefinitionsFormatVersion : int32_t { v1 = 20220202, v2 = 20230606 };
    enum class MetadataFormatVersion : int32_t { v1 = 20220202 };
    struct Impl;

    TypeCatalog();
    ~TypeCatalog();
    TypeCatalog(const TypeCatalog&) = delete;
    TypeCatalog& operator=(const TypeCatalog&) = delete;

    /// The definition's catalogue name (valid while the catalogue holds it);
    /// the definition and the types it depends on are added when missing.
    StringView insertTypeDefinition(const SharedPtr<TypeDefinition>& definition);
    /// Empty when no definition has that name.
    SharedPtr<TypeDefinition> lookupTypeDefinition(StringView name) const;
    Optional<StringView> lookupTypeDefinitionName(const SharedPtr<TypeDefinition>& definition) const;
    /// The signature recorded for an opaque or list entry; empty for other
    /// kinds and for definitions not in the catalogue.
    Optional<String> lookupTypeSignature(const SharedPtr<TypeDefinition>& definition) const;
    /// A copy, in the order the definitions were added.
    Stack<SharedPtr<TypeDefinition>> getTypeDefinitions() const;

    /// A given version is kept for later calls without one. Writing v1 for a
    /// property whose type is a list of lists logs a warning: v1 cannot
    /// describe that type, and the property will not be resolved on reading.
    void serializeDefinitions(ISerializer& serializer, TaskProgress progress,
                              Optional<DefinitionsFormatVersion> version = NONE) const;
    /// Empties the catalogue, then reads the stream; an exception leaves the
    /// definitions read so far.
    void deserializeDefinitions(IDeserializer& deserializer, TaskProgress progress);
    void serializeMetadata(ISerializer& serializer, TaskProgress progress,
                           Optional<MetadataFormatVersion> version = NONE) const;
    /// Merges stored metadata into the catalogue's definitions and the
    /// registered types; definitions and names are not changed.
    void deserializeMetadata(IDeserializer& deserializer, TaskProgress progress);

    DefinitionsFormatVersion getDefinitionsFormatVersion() const noexcept;
    /// Changes whenever a name may stop resolving to the definition it
    /// resolved to (the catalogue emptied, a failed insertion taken back);
    /// adding names leaves it as it is.
    uint64_t getNamesRevision() const noexcept;

private:
    Impl* m_impl;
};

} // namespace Norix::DataObjects
