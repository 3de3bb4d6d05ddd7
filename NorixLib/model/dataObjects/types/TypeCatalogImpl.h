#pragma once
// The inside of a type catalogue, shared by its insertion and stream code
// (TypeCatalog.cpp) and the readers of stored definitions
// (TypeGeneration.cpp). Not installed for callers.

#include <atomic>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "NorixLib/base/Function.h"
#include "NorixLib/io/EnumSerialization.h"
#include "NorixLib/model/dataObjects/types/TypeCatalog.h"
#include "NorixLib/model/dataObjects/types/TypeDefinition.h"
#include "NorixLib/thread/ReaderWriterLock.h"
#include "NorixLib/utility/TypeIndex.h"

namespace Norix::DataObjects {

struct TypeCatalog::Impl {
    struct Entry {
        SharedPtr<TypeDefinition> definition;
        String name;
        Optional<String> signature;
    };
    enum class LegacyPropertyKind : int32_t { Simple = 0, List = 1 };

    using TypeLookup = Function<SharedPtr<TypeDefinition>(TypeIndex)>;
    using TypeNamer = Function<StringView(const SharedPtr<TypeDefinition>&)>;

    Stack<SharedPtr<TypeDefinition>> definitions;
    /// Entries live on the heap: the keys of `names` are views of their names.
    std::unordered_map<const TypeDefinition*, std::unique_ptr<Entry>> entries;
    std::unordered_map<std::u16string_view, SharedPtr<TypeDefinition>> names;
    /// Further stored names of definitions that already had an entry.
    Stack<std::unique_ptr<String>> aliases;
    /// Entries read under a name another definition took first; they are
    /// named once the whole stream is read (`nameRepeatedEntries`).
    Stack<Entry*> repeated;
    /// The definitions given entries by the insertion under way, in order;
    /// a failed insertion takes them all back.
    Stack<const TypeDefinition*> inserting;
    DefinitionsFormatVersion definitionsFormatVersion = DefinitionsFormatVersion::v2;
    MetadataFormatVersion metadataFormatVersion = MetadataFormatVersion::v1;
    ReaderWriterLock lock;
    /// Raised (under the write lock) whenever names are taken out.
    std::atomic<uint64_t> namesRevision{0};

    static std::u16string_view key(StringView name) noexcept { return {name.data(), size_t(name.length())}; }
    const Entry* findEntry(const TypeDefinition* definition) const {
        const auto found = entries.find(definition);
        return found != entries.end() ? found->second.get() : nullptr;
    }
    SharedPtr<TypeDefinition> findName(StringView name) const {
        const auto found = names.find(key(name));
        return found != names.end() ? found->second : nullptr;
    }
    void clear();
    /// Gives each repeated entry the first of name$1, name$2, ... that the
    /// stream did not use, so it cannot capture a stored name.
    void nameRepeatedEntries();
    /// The name, or the first of name$1, name$2, ... that is still free.
    String uniqueName(const String& name) const;

    // Insertion (under the write lock).
    StringView addTypeDefinition(const SharedPtr<TypeDefinition>& definition);
    /// addTypeDefinition, or nothing at all when it throws: no entry, name
    /// or definition of the failed insertion stays behind.
    StringView insertTypeDefinition(const SharedPtr<TypeDefinition>& definition);
    void addTypeDependencies(Entry& entry);
    String buildTypeSignature(const SharedPtr<TypeDefinition>& definition, const TypeLookup& lookup,
                              const TypeNamer& namer, bool substitute) const;

    // Writing.
    void serializeTypeDefinition(ISerializer& serializer, const Entry& entry) const;

    // Reading the definitions stream: one stored entry, then its kind's reader.
    void deserializeTypeDefinition(IDeserializer& deserializer);
    void enterStoredDefinition(const SharedPtr<TypeDefinition>& definition, const String& storedName,
                               Optional<String> signature);
    String buildInternalTypeSignature(const SharedPtr<TypeDefinition>& definition, bool substitute) const;
    SharedPtr<TypeDefinition> findExistingOpaqueType(const String& baseName, const String& storedSignature,
                                                     Optional<String>& recordedSignature) const;
    SharedPtr<TypeDefinition> deserializeEnumTypeDefinition(IDeserializer& deserializer, const String& baseName) const;
    SharedPtr<TypeDefinition> deserializeEntityReferenceTypeDefinition(IDeserializer& deserializer,
                                                                       const String& baseName) const;
    SharedPtr<TypeDefinition> deserializeObjectDefinition(IDeserializer& deserializer, const String& baseName) const;
    SharedPtr<TypeDefinition> deserializeGeneratedTypeDefinition(IDeserializer& deserializer, const String& baseName,
                                                                 Optional<String>& recordedSignature) const;
    SharedPtr<TypeDefinition> generateTypeDefinition(const String& generator, const Stack<String>& baseTypes,
                                                     const String& storedSignature,
                                                     Optional<String>& recordedSignature) const;
    Optional<String> expandGeneratorSignature(const String& storedSignature, const Stack<String>& baseTypes) const;
};

namespace Detail {
/// One diagnostic line of the catalogue's readers (development environment
/// only): the parts joined by one blank.
void logCatalogDiagnostic(const char16_t* function, const String& first, const String& second = String());
/// A warning of the catalogue's writer, logged in every environment.
void logCatalogWarning(const char16_t* function, const String& text);
/// The item text of a type kind ("opaque", "object", ...), empty when none.
String typeKindText(TypeKind kind);
/// The item names of the v1 property kinds, "simple" and "list".
ArrayView<const GenericEnumItem> legacyPropertyKindItems() noexcept;
const EnumTypeInfo& legacyPropertyKindInfo() noexcept;
} // namespace Detail

} // namespace Norix::DataObjects
