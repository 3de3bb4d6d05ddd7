// Type catalogue: insertion with unique names and dependencies first,
// lookups, and the definitions and metadata streams.

#include "NorixLib/model/dataObjects/types/TypeCatalog.h"

#include <string>
#include <unordered_set>

#include "NorixLib/base/StopException.h"
#include "NorixLib/common/Environment.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/common/Log.h"
#include "NorixLib/io/EnumSerialization.h"
#include "NorixLib/io/XmlSerialization.h"
#include "NorixLib/model/dataObjects/types/EntityReferenceTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/EnumTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/ListTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/NamedValues.h"
#include "NorixLib/model/dataObjects/types/ObjectDefinition.h"
#include "NorixLib/model/dataObjects/types/TypeCatalogImpl.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/dataObjects/types/TypeSignatureBuilder.h"

namespace Norix::DataObjects {

namespace {

using Detail::GroupType;

String decimal(int64_t value) { return String::fromAscii(std::to_string(value).c_str()); }

// Takes the stored kind names from the native definition of TypeKind itself, so that definition
// must be registered before a stream is read or written; without it the program stops. The view
// points into the definition and outlives the local pointer only because the database goes on
// holding it.
ArrayView<const GenericEnumItem> typeKindItems() {
    const SharedPtr<TypeDefinition> kinds = TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<TypeKind>());
    const auto* enumeration = dynamic_cast<const EnumTypeDefinition*>(kinds.get());
    if (enumeration == nullptr) {
        NORIX_STOP();
    }
    return enumeration->getItems();
}


// Looks just one level down: the type is a list and its element type is a list too.
bool isListOfLists(const TypeDefinition& type) {
    const auto* list = dynamic_cast<const ListTypeDefinition*>(&type);
    return list != nullptr && list->getElementType()->getKind() == TypeKind::List;
}

} // namespace

namespace Detail {

// Writes nothing outside a development environment, and leaves out the second text when it is
// empty. Use logCatalogWarning for messages that must appear everywhere.
void logCatalogDiagnostic(const char16_t* function, const String& first, const String& second) {
    if (!isDevelopmentEnviro()) {
        return;
    }
    DebugLogger logger(String::fromAscii(__FILE__), __LINE__, String(function), String(u"TypeCatalog"));
    logger << first;
    if (!second.isEmpty()) {
        logger << second;
    }
}

void logCatalogWarning(const char16_t* function, const String& text) {
    DebugLogger(String::fromAscii(__FILE__), __LINE__, String(function), String(u"TypeCatalog")) << text;
}

// The array is static because the returned view only refers to it.
ArrayView<const GenericEnumItem> legacyPropertyKindItems() noexcept {
    static const GenericEnumItem items[] = {{0, StringView(u"simple")}, {1, StringView(u"list")}};
    return items;
}

const EnumTypeInfo& legacyPropertyKindInfo() noexcept {
    static const EnumTypeInfo info{TypeIndex::of<TypeCatalog::Impl::LegacyPropertyKind>(), 4, 0};
    return info;
}

// A kind without an item gives an empty string instead of an error.
String typeKindText(TypeKind kind) {
    const Optional<StringView> text = Norix::Detail::toString(int64_t(kind), typeKindItems());
    return text ? String(*text) : String();
}

} // namespace Detail

// --- catalogue ---------------------------------------------------------------

TypeCatalog::TypeCatalog() : m_impl(new Impl) {}
TypeCatalog::~TypeCatalog() { delete m_impl; }

// Raises the revision before the names go, so that a holder of a cached name can tell it is out of
// date. The name map is emptied before the entries and aliases whose strings its keys are made
// from. Name views handed out earlier end with their entries here.
void TypeCatalog::Impl::clear() {
    namesRevision.fetch_add(1, std::memory_order_release);
    names.clear();
    entries.clear();
    aliases.clear();
    repeated.clear();
    definitions.clear();
}

// Tries under the shared lock first, since asking for the name of a type already present is a pure
// lookup. Another thread may insert the same definition between the two locks, which is harmless
// because addTypeDefinition looks again under the write lock. The returned view refers to the
// entry's own string and lasts only as long as the entry keeps that name.
StringView TypeCatalog::insertTypeDefinition(const SharedPtr<TypeDefinition>& definition) {
    {
        ReaderWriterLock::ReadGuard read(m_impl->lock);
        if (const Impl::Entry* entry = m_impl->findEntry(definition.get())) {
            return entry->name;
        }
    }
    ReaderWriterLock::WriteGuard write(m_impl->lock);
    return m_impl->insertTypeDefinition(definition);
}

SharedPtr<TypeDefinition> TypeCatalog::lookupTypeDefinition(StringView name) const {
    ReaderWriterLock::ReadGuard read(m_impl->lock);
    return m_impl->findName(name);
}

Optional<StringView> TypeCatalog::lookupTypeDefinitionName(const SharedPtr<TypeDefinition>& definition) const {
    ReaderWriterLock::ReadGuard read(m_impl->lock);
    if (const Impl::Entry* entry = m_impl->findEntry(definition.get())) {
        return entry->name.view();
    }
    return NONE;
}

// Empty in two cases: the definition has no entry, or its entry has no signature. Inserted
// objects, enumerations and entity references are of the second sort, because addTypeDependencies
// builds signatures for values and lists only.
Optional<String> TypeCatalog::lookupTypeSignature(const SharedPtr<TypeDefinition>& definition) const {
    ReaderWriterLock::ReadGuard read(m_impl->lock);
    const Impl::Entry* entry = m_impl->findEntry(definition.get());
    return entry != nullptr ? entry->signature : Optional<String>();
}

// Returns a copy made under the lock, so the caller can walk it while other threads insert.
Stack<SharedPtr<TypeDefinition>> TypeCatalog::getTypeDefinitions() const {
    ReaderWriterLock::ReadGuard read(m_impl->lock);
    return m_impl->definitions;
}

TypeCatalog::DefinitionsFormatVersion TypeCatalog::getDefinitionsFormatVersion() const noexcept {
    return m_impl->definitionsFormatVersion;
}

// The acquire load pairs with the release increments in clear and in the rollback of a failed
// insertion. A successful insertion does not change the number, since it adds names without taking
// one away.
uint64_t TypeCatalog::getNamesRevision() const noexcept {
    return m_impl->namesRevision.load(std::memory_order_acquire);
}

// Inserts a definition with everything it depends on, or nothing at all. The caller must hold the
// write lock. The list called inserting records each definition entered during this call, and the
// old length of definitions marks where the new ones begin; together they let the handler undo a
// partial insertion before it passes the exception on.
StringView TypeCatalog::Impl::insertTypeDefinition(const SharedPtr<TypeDefinition>& definition) {
    const int32_t listed = definitions.size();
    inserting.clear();
    try {
        const StringView name = addTypeDefinition(definition);
        inserting.clear();
        return name;
    } catch (...) {
        namesRevision.fetch_add(1, std::memory_order_release);
        // A definition is recorded before its entry is created, so it may be missing from the map
        // if the failure came in between. The name is erased first because its key is made from
        // the entry's string.
        for (int32_t i = inserting.size(); i-- > 0;) {
            const auto found = entries.find(inserting[i]);
            if (found != entries.end()) {
                names.erase(key(found->second->name));
                entries.erase(found);
            }
        }
        inserting.clear();
        // Cuts off the dependencies that were completed and listed before the failure.
        definitions.resize(listed);
        throw;
    }
}

// Recursive step of the insertion. The entry and its name are registered before the dependencies
// are visited, which is what ends the recursion for types that refer to themselves. With an object
// Node that has a property of type list of Node, Node is entered, then the list, whose element is
// now found at once; the list is added to definitions first and Node after it. The definition must
// not be null.
StringView TypeCatalog::Impl::addTypeDefinition(const SharedPtr<TypeDefinition>& definition) {
    if (const Entry* existing = findEntry(definition.get())) {
        return existing->name;
    }
    auto created = std::make_unique<Entry>();
    created->definition = definition;
    created->name = uniqueName(definition->getName());
    // The reference stays good while the recursion adds more entries, because the map owns each
    // entry through a pointer and never moves the entry itself.
    Entry& entry = *created;
    inserting.add(definition.get());
    entries.emplace(definition.get(), std::move(created));
    names.emplace(key(entry.name), definition);
    addTypeDependencies(entry);
    // Added only after the dependencies, so that these come first in the list and thus in the
    // stream. Only a cycle can break this order, as one of its members has to come before
    // something it uses.
    definitions.add(definition);
    return entry.name;
}

// Keeps the name when it is free, else appends the first free number. If "Point" and "Point$1" are
// taken, n = 1 gives "Point$1", which is refused, and n = 2 gives "Point$2". The suffix is put on
// the original name each time, so numbers do not pile up within one call.
String TypeCatalog::Impl::uniqueName(const String& name) const {
    String unique = name;
    for (int64_t n = 1; names.count(key(unique)) != 0; ++n) {
        unique = String(name) << u"$" << decimal(n);
    }
    return unique;
}

// Enters the types a definition refers to: the element of a list, and the parent and own property
// types of an object. Inherited properties are reached through the parent. Values and lists also
// get their signature here. Group is not handled, so a definition that reports this kind stops the
// program; it serves as the stream's word for an object in format v1.
void TypeCatalog::Impl::addTypeDependencies(Entry& entry) {
    const SharedPtr<TypeDefinition>& definition = entry.definition;
    const auto externalSignature = [&] {
        const TypeLookup lookup = &TypeDatabase::lookupNativeTypeDefinition;
        // Naming a type while a signature is built also inserts it, so the signature cannot
        // mention a type the catalogue lacks. This can lead back into addTypeDefinition for other
        // types.
        const TypeNamer namer = [this](const SharedPtr<TypeDefinition>& named) { return addTypeDefinition(named); };
        return buildTypeSignature(definition, lookup, namer, definitionsFormatVersion != DefinitionsFormatVersion::v1);
    };
    switch (definition->getKind()) {
    case TypeKind::Value:
        entry.signature = externalSignature();
        break;
    case TypeKind::List:
        addTypeDefinition(static_cast<const ListTypeDefinition&>(*definition).getElementType());
        entry.signature = externalSignature();
        break;
    case TypeKind::Object: {
        const ObjectLayout& layout = static_cast<const ObjectDefinition&>(*definition).getLayout();
        if (const SharedPtr<ObjectDefinition>& parent = layout.getParentObject()) {
            addTypeDefinition(parent);
        }
        for (const SharedPtr<PropertyDefinition>& property : layout.getLocalProperties()) {
            addTypeDefinition(property->getType());
        }
        break;
    }
    case TypeKind::Enumeration:
    case TypeKind::EntityReference:
        break;
    default:
        NORIX_STOP();
    }
}

// Builds the signature text, and for a list with substitution on, puts %0 wherever the element
// type's own signature occurs. If the element gave E and the list gave L(E), the result would be
// L(%0). The element's signature is built with substitution on as well. Format v1 turns the
// replacement off and keeps the full text.
String TypeCatalog::Impl::buildTypeSignature(const SharedPtr<TypeDefinition>& definition, const TypeLookup& lookup,
                                             const TypeNamer& namer, bool substitute) const {
    TypeSignatureBuilder builder(lookup, namer);
    builder.inspectType(*definition);
    String signature = builder.getSignature();
    if (substitute && definition->getKind() == TypeKind::List) {
        const String item =
            buildTypeSignature(static_cast<const ListTypeDefinition&>(*definition).getElementType(), lookup, namer, true);
        // An empty element signature gives nothing to search for, so the text is left whole.
        if (!item.isEmpty()) {
            signature.replaceAll(item, u"%0");
        }
    }
    return signature;
}

// --- definitions stream ------------------------------------------------------

void TypeCatalog::serializeDefinitions(ISerializer& serializer, TaskProgress progress,
                                       Optional<DefinitionsFormatVersion> version) const {
    // The version stays set after the call: it is the default for the next write and also decides
    // whether signatures built by later insertions use %0.
    if (version) {
        m_impl->definitionsFormatVersion = *version;
    }
    const bool v1 = m_impl->definitionsFormatVersion == DefinitionsFormatVersion::v1;
    serializeFormatVersion(serializer, int32_t(m_impl->definitionsFormatVersion));
    // Collected first because the list has to be opened with its exact length, and v1 leaves list
    // types out. There a list shows up only as a property whose kind is "list".
    Stack<const Impl::Entry*> written;
    for (const SharedPtr<TypeDefinition>& definition : m_impl->definitions) {
        if (!(v1 && definition->getKind() == TypeKind::List)) {
            written.add(m_impl->findEntry(definition.get()));
        }
    }
    progress.setTaskSize(written.size());
    auto list = Detail::enterList(serializer, nullptr, written.size());
    for (const Impl::Entry* entry : written) {
        auto block = Detail::enterBlock(serializer, "type");
        m_impl->serializeTypeDefinition(serializer, *entry);
        block.close();
        progress.advance(1);
    }
    list.close();
}

void TypeCatalog::Impl::serializeTypeDefinition(ISerializer& serializer, const Entry& entry) const {
    const bool v1 = definitionsFormatVersion == DefinitionsFormatVersion::v1;
    const TypeDefinition& definition = *entry.definition;
    TypeKind kind = definition.getKind();
    // From here on kind is the one written to the stream, not the definition's own. In v1 an
    // object is called a group; both share one case below, so their fields are the same apart from
    // the property kind.
    if (v1 && kind == TypeKind::Object) {
        kind = TypeKind::Group;
    } else if (v1 && kind == TypeKind::List) {
        kind = TypeKind::Value;
    }
    // Written first because the reader chooses by it which fields to expect after the name.
    serializeObjectType(serializer, Detail::typeKindText(kind), "kind");
    Detail::writeString(serializer, "name", entry.name);
    // Prefers the catalogue name, which may carry a "$" suffix, so that references match the names
    // stored in the type blocks. A type without an entry falls back to its own name.
    const auto nameOf = [this](const SharedPtr<TypeDefinition>& type) {
        const Entry* found = findEntry(type.get());
        return found != nullptr ? found->name.view() : type->getName().view();
    };
    switch (kind) {
    case TypeKind::Value:
        Detail::writeString(serializer, "signature", entry.signature ? entry.signature->view() : StringView());
        break;
    case TypeKind::Enumeration: {
        const auto& enumeration = static_cast<const EnumTypeDefinition&>(definition);
        const EnumTypeInfo& info = enumeration.getTypeInfo();
        Detail::writeUInt(serializer, "size", info.size, 1);
        Detail::writeBool(serializer, "unsigned", info.isUnsigned != 0);
        const ArrayView<const GenericEnumItem> items = enumeration.getItems();
        auto list = Detail::enterList(serializer, "items", int32_t(items.size()));
        for (const GenericEnumItem& item : items) {
            auto group = Detail::enterGroup(serializer, "item");
            Detail::writeString(serializer, "name", item.name);
            // The value is written according to the enumeration's size and signedness, which is
            // why both are stored ahead of the items.
            Detail::namedValue<int64_t>(serializer, "value", &item.value,
                                        [&] { Norix::Detail::serializeNumericEnumValue(serializer, item.value, info); });
            group.close();
        }
        list.close();
        break;
    }
    case TypeKind::EntityReference: {
        const auto& reference = static_cast<const EntityReferenceTypeDefinition&>(definition);
        Detail::writeString(serializer, "entity_class", reference.getEntityClass().getClassName());
        Detail::writeBool(serializer, "weak", reference.isWeakReference());
        break;
    }
    case TypeKind::Object:
    case TypeKind::Group: {
        const auto& object = static_cast<const ObjectDefinition&>(definition);
        const ObjectLayout& layout = object.getLayout();
        Detail::writeInt(serializer, "version", object.getVersion(), 4);
        const SharedPtr<ObjectDefinition>& parent = layout.getParentObject();
        // An empty string stands for no parent.
        Detail::writeString(serializer, "parent", parent ? nameOf(parent) : StringView());
        const ArrayView<const SharedPtr<PropertyDefinition>> properties = layout.getLocalProperties();
        auto list = Detail::enterList(serializer, "properties", int32_t(properties.size()));
        for (const SharedPtr<PropertyDefinition>& property : properties) {
            auto group = Detail::enterGroup(serializer, "item");
            Detail::writeString(serializer, "name", property->getName());
            const SharedPtr<TypeDefinition>& type = property->getType();
            // In v1 a property of type list of Int is stored with the type name of Int and kind
            // "list"; in v2 it has the name of the list type and no kind.
            const bool listProperty = v1 && type->getKind() == TypeKind::List;
            // The element named here would be a list too, and v1 writes no block for lists, so the
            // name would lead nowhere. This is only a warning: the rest of the stream is still
            // written.
            if (listProperty && isListOfLists(*type)) {
                Detail::logCatalogWarning(
                    u"Norix::DataObjects::TypeCatalog::Impl::serializeTypeDefinition",
                    String(u"Property ") << property->getName().view().quoted() << u" of "
                                         << entry.name.view().quoted()
                                         << u" has a list of lists type, which format v1 cannot describe; it will "
                                            u"not be resolved when read back.");
            }
            Detail::writeString(serializer, "type",
                                listProperty ? nameOf(static_cast<const ListTypeDefinition&>(*type).getElementType())
                                             : nameOf(type));
            if (v1) {
                const int64_t legacy = int64_t(listProperty ? LegacyPropertyKind::List : LegacyPropertyKind::Simple);
                Detail::namedValue<LegacyPropertyKind>(serializer, "kind", &legacy, [&] {
                    Norix::Detail::serializeEnum(serializer, legacy, Detail::legacyPropertyKindItems(),
                                                 Detail::legacyPropertyKindInfo());
                });
            }
            group.close();
        }
        list.close();
        break;
    }
    case TypeKind::List: {
        const auto& list = static_cast<const ListTypeDefinition&>(definition);
        Detail::writeString(serializer, "generator", u"list");
        {
            auto baseTypes = Detail::enterGroup(serializer, "base_types");
            auto items = Detail::enterList(serializer, nullptr, 1);
            Detail::writeString(serializer, "item", nameOf(list.getElementType()));
            items.close();
            baseTypes.close();
        }
        Detail::writeString(serializer, "signature", entry.signature ? entry.signature->view() : StringView());
        break;
    }
    default:
        NORIX_STOP();
    }
}

// Replaces the whole catalogue with the stream's content. The version is checked before anything
// is cleared, so an unsupported stream leaves the old content in place. A failure further on does
// not bring it back: the types read up to then remain. The version read becomes the default for
// the next write.
void TypeCatalog::deserializeDefinitions(IDeserializer& deserializer, TaskProgress progress) {
    const int32_t version = deserializeFormatVersion(deserializer);
    if (version != int32_t(DefinitionsFormatVersion::v1) && version != int32_t(DefinitionsFormatVersion::v2)) {
        throw Exception(String(u"Unsupported format version ") << decimal(version) << u" of type definitions.");
    }
    m_impl->definitionsFormatVersion = DefinitionsFormatVersion(version);
    m_impl->clear();
    const int32_t count = deserializer.enterList(nullptr);
    Detail::GroupScope<IDeserializer> list(deserializer, nullptr, GroupType::List);
    // A negative count means the length is not known in advance, so the progress gets no total.
    if (count >= 0) {
        progress.setTaskSize(count);
    }
    try {
        Detail::forEachElement(deserializer, nullptr, count, [&](int32_t) {
            m_impl->deserializeTypeDefinition(deserializer);
            progress.advance(1);
        });
    } catch (...) {
        // The types already read stay in the catalogue, so those waiting for a name must get one
        // on this way out too.
        m_impl->nameRepeatedEntries();
        throw;
    }
    m_impl->nameRepeatedEntries();
    list.close();
}

// Runs once all stored names are known, so a made-up name cannot take one that appears later in
// the stream. If "Point" was stored twice and "Point$1" once, the second "Point" becomes
// "Point$2". The suffix goes on the full stored name, so a repeated "Point$1" becomes "Point$1$1".
void TypeCatalog::Impl::nameRepeatedEntries() {
    for (Entry* entry : repeated) {
        entry->name = uniqueName(entry->name);
        names.emplace(key(entry->name), entry->definition);
    }
    repeated.clear();
}

// Reads one type block: the kind, the name, then the fields of that kind. An unknown kind text
// ends the whole read with an exception, while a kind whose reader returns no definition just
// leaves that type out.
void TypeCatalog::Impl::deserializeTypeDefinition(IDeserializer& deserializer) {
    auto block = Detail::enterBlock(deserializer, "type");
    const String kindText = deserializeObjectType(deserializer, "kind");
    const Optional<int64_t> kind = Norix::Detail::fromString(kindText, typeKindItems());
    if (!kind) {
        throw Exception(String(u"Unknown object type ") << kindText.view().quoted() << u".");
    }
    const String storedName = Detail::readString(deserializer, "name");
    // Cuts the suffix that uniqueName adds: "Point$1" gives the definition name "Point", while the
    // full stored name stays its name in the catalogue, where references look it up.
    const Optional<int> dollar = storedName.view().findFirstOf(u'$');
    const String baseName = dollar ? String(storedName.view().getSubstr(0, *dollar)) : storedName;
    SharedPtr<TypeDefinition> definition;
    Optional<String> signature;
    switch (TypeKind(*kind)) {
    case TypeKind::Value: {
        const String stored = Detail::readString(deserializer, "signature");
        definition = findExistingOpaqueType(baseName, stored, signature);
        break;
    }
    case TypeKind::Enumeration:
        definition = deserializeEnumTypeDefinition(deserializer, baseName);
        break;
    case TypeKind::EntityReference:
        definition = deserializeEntityReferenceTypeDefinition(deserializer, baseName);
        break;
    case TypeKind::Object:
    case TypeKind::Group:
        definition = deserializeObjectDefinition(deserializer, baseName);
        break;
    case TypeKind::List:
        definition = deserializeGeneratedTypeDefinition(deserializer, baseName, signature);
        break;
    }
    block.close();
    if (definition) {
        enterStoredDefinition(definition, storedName, std::move(signature));
    }
}

// Files a definition under its stored name. Unlike addTypeDefinition it does not visit
// dependencies, and it puts off a name clash instead of solving it at once.
void TypeCatalog::Impl::enterStoredDefinition(const SharedPtr<TypeDefinition>& definition, const String& storedName,
                                              Optional<String> signature) {
    definitions.add(definition);
    const bool known = entries.count(definition.get()) != 0;
    if (!known) {
        // A damaged stream may repeat a name for another definition: the
        // first keeps it, and the later one gets a name of its own once
        // every stored name is known, so every definition still has one name
        // that resolves to it and no stored name resolves to the wrong one.
        auto entry = std::make_unique<Entry>(Entry{definition, storedName, std::move(signature)});
        // Taken before the pointer is moved into the map; the entry itself stays where it is, so
        // the address kept in repeated remains good.
        Entry& added = *entry;
        entries.emplace(definition.get(), std::move(entry));
        if (names.count(key(added.name)) != 0) {
            repeated.add(&added);
        } else {
            names.emplace(key(added.name), definition);
        }
        return;
    }
    // A second stored name of the same definition resolves too; the first
    // stays the definition's catalogue name.
    if (names.count(key(storedName)) == 0) {
        // The alias needs a string of its own, since the entry holds only the first name. It is
        // kept behind a pointer so that it does not move when the list grows.
        aliases.add(std::make_unique<String>(storedName));
        names.emplace(key(*aliases.back()), definition);
    }
}

// --- metadata stream ---------------------------------------------------------

void TypeCatalog::serializeMetadata(ISerializer& serializer, TaskProgress progress,
                                    Optional<MetadataFormatVersion> version) const {
    if (version) {
        m_impl->metadataFormatVersion = *version;
    }
    struct Item {
        String name;
        const UserData* data;
    };
    // Gathered before writing because the list length and the progress total are needed up front.
    // The items borrow the user data from definitions that the catalogue keeps alive. Types and
    // properties without metadata are left out.
    Stack<Item> items;
    for (const SharedPtr<TypeDefinition>& definition : m_impl->definitions) {
        const Impl::Entry& entry = *m_impl->findEntry(definition.get());
        if (!definition->getUserData().getMetadata().isEmpty()) {
            items.add(Item{entry.name, &definition->getUserData()});
        }
        if (const auto* object = dynamic_cast<const ObjectDefinition*>(definition.get())) {
            for (const SharedPtr<PropertyDefinition>& property : object->getLayout().getLocalProperties()) {
                if (!property->getUserData().getMetadata().isEmpty()) {
                    // A property is addressed as type, colon, property, for example "Point:x".
                    // Only the object's own properties are visited; inherited ones appear under
                    // the parent's name.
                    items.add(Item{String(entry.name) << u":" << property->getName(), &property->getUserData()});
                }
            }
        }
    }
    progress.setTaskSize(items.size());
    serializeFormatVersion(serializer, int32_t(m_impl->metadataFormatVersion));
    auto list = Detail::enterList(serializer, nullptr, items.size());
    for (const Item& item : items) {
        auto block = Detail::enterBlock(serializer, "item");
        Detail::writeString(serializer, "name", item.name);
        auto metadata = Detail::enterGroup(serializer, "metadata");
        UserData::serializeMetadata(serializer, *item.data);
        metadata.close();
        block.close();
        progress.advance(1);
    }
    list.close();
}

// Adds stored metadata to definitions that already exist, so the definitions must be in place
// before this is called. It creates no types, and an item that finds no target is passed over
// without an error.
void TypeCatalog::deserializeMetadata(IDeserializer& deserializer, TaskProgress progress) {
    const int32_t version = deserializeFormatVersion(deserializer);
    if (version != int32_t(MetadataFormatVersion::v1)) {
        throw Exception(String(u"Unsupported format version ") << decimal(version) << u" of type metadata.");
    }
    m_impl->metadataFormatVersion = MetadataFormatVersion(version);
    // Metadata is attached only to definitions listed by this catalogue or by the type database,
    // compared by address and not by name.
    std::unordered_set<const TypeDefinition*> known;
    for (const SharedPtr<TypeDefinition>& definition : m_impl->definitions) {
        known.insert(definition.get());
    }
    for (const SharedPtr<TypeDefinition>& definition : TypeDatabase::getTypeDefinitions()) {
        known.insert(definition.get());
    }
    const int32_t count = deserializer.enterList(nullptr);
    Detail::GroupScope<IDeserializer> list(deserializer, nullptr, GroupType::List);
    Detail::forEachElement(deserializer, nullptr, count, [&](int32_t) {
        auto block = Detail::enterBlock(deserializer, "item");
        const String name = Detail::readString(deserializer, "name");
        // The split is at the first colon, so a property name may contain further ones. "Point:x"
        // has its colon at 5, and 6 is less than the length 7, so "x" is looked up. "Point:" fails
        // that test and is ignored.
        const Optional<int> colon = name.view().findFirstOf(u':');
        const SharedPtr<TypeDefinition> definition =
            m_impl->findName(colon ? name.view().getSubstr(0, *colon) : name.view());
        UserDataOwner* target = nullptr;
        if (definition && known.count(definition.get()) != 0) {
            if (!colon) {
                target = definition.get();
            } else if (const auto* object = dynamic_cast<const ObjectDefinition*>(definition.get());
                       object != nullptr && *colon + 1 < name.view().size()) {
                target = object->getLayout().lookupProperty(name.view().getSubstr(*colon + 1)).get();
            }
        }
        if (target != nullptr) {
            auto metadata = Detail::enterGroup(deserializer, "metadata");
            // This changes the shared definition or property itself, so everyone who holds it sees
            // the metadata, including users of a native type from the database.
            target->getMutableUserData().includeStoredMetadata(deserializer);
            metadata.close();
        }
        block.close();
        progress.advance(1);
    });
    list.close();
}

} // namespace Norix::DataObjects
