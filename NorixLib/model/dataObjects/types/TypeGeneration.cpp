// Readers of stored type definitions: each finds the program's type of the
// entry's base name and uses it when the stored description still matches,
// rebuilds the type when its kind can be rebuilt, or gives the entry up with
// a diagnostic line.

#include <utility>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/EnumSerialization.h"
#include "NorixLib/model/EntityDatabase.h"
#include "NorixLib/model/dataObjects/types/EntityReferenceTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/EnumTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/ListTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/NamedValues.h"
#include "NorixLib/model/dataObjects/types/ObjectDefinition.h"
#include "NorixLib/model/dataObjects/types/TypeCatalogImpl.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/dataObjects/types/TypeNames.h"

namespace Norix::DataObjects {

namespace {

using Detail::logCatalogDiagnostic;

// Turns stored catalogue entries into type definitions. Opaque types are accepted only when their
// signatures agree; enumerations, references and objects are compared part by part and rebuilt
// when they differ; generated lists are built first and then checked by signature, with the opaque
// search as the fallback. The program's own types come from TypeDatabase, while parents, property
// types and list bases come from the catalogue through findName, so those must be findable before
// the entry that uses them. A reader that gives up returns null after logging.
const char16_t kOpaqueReader[] = u"Norix::DataObjects::TypeCatalog::Impl::findExistingOpaqueType";
const char16_t kEnumReader[] = u"Norix::DataObjects::TypeCatalog::Impl::deserializeEnumTypeDefinition";
const char16_t kReferenceReader[] = u"Norix::DataObjects::TypeCatalog::Impl::deserializeEntityReferenceTypeDefinition";
const char16_t kObjectReader[] = u"Norix::DataObjects::TypeCatalog::Impl::deserializeObjectDefinition";
const char16_t kLayoutReader[] = u"Norix::DataObjects::TypeCatalog::Impl::deserializeObjectLayout";
const char16_t kGeneratedReader[] = u"Norix::DataObjects::TypeCatalog::Impl::deserializeGeneratedTypeDefinition";
const char16_t kGenerator[] = u"Norix::DataObjects::TypeCatalog::Impl::generateTypeDefinition";
const char16_t kExpander[] = u"Norix::DataObjects::TypeCatalog::Impl::expandGeneratorSignature";


// The native stand-in of enumerations rebuilt from stored items.
struct StoredEnumeration {};

String quotedMessage(const char16_t* before, StringView name, const char16_t* after) {
    return String(before) << name.quoted() << after;
}

// Logs four lines: the headline, the stored signature, the computed one and the registered name. A
// signature that was not computed shows as "---".
void logSignatureMismatch(const char16_t* function, const String& first, const String& stored,
                          const Optional<String>& recorded, const String& actualName) {
    logCatalogDiagnostic(function, first);
    logCatalogDiagnostic(function, String(u"    Required signature:"), stored);
    logCatalogDiagnostic(function, String(u"    Actual signature:  "),
                         recorded ? *recorded : String(u"---"));
    logCatalogDiagnostic(function, String(u"    Actual type name:  "), actualName);
}

using StoredItem = std::pair<int64_t, String>;

// Equal counts, and every stored item's lower-cased name is that of a
// registered item (the first of equal lower-cased names) with the same value.
bool areEnumItemsEqual(const Stack<StoredItem>& stored, ArrayView<const GenericEnumItem> registered) {
    if (int64_t(stored.size()) != int64_t(registered.size())) {
        return false;
    }
    // Order does not matter, since each stored item searches the whole registered list. Stored
    // A=0, B=1 matches registered b=1, a=0, but B=2 would fail on the value.
    for (const StoredItem& item : stored) {
        const String lower = item.second.view().getLowerCase();
        const GenericEnumItem* match = nullptr;
        for (const GenericEnumItem& candidate : registered) {
            if (candidate.name.getLowerCase() == lower) {
                match = &candidate;
                break;
            }
        }
        if (match == nullptr || match->value != item.first) {
            return false;
        }
    }
    return true;
}

} // namespace

// Builds the signature text through two callbacks: one turns a native type index into a
// definition, the other gives a definition the name it has in this catalogue. Signatures therefore
// use the catalogue's names, which may differ from the program's own.
String TypeCatalog::Impl::buildInternalTypeSignature(const SharedPtr<TypeDefinition>& definition,
                                                     bool substitute) const {
    const TypeLookup lookup = [this](TypeIndex type) -> SharedPtr<TypeDefinition> {
        SharedPtr<TypeDefinition> native = TypeDatabase::lookupNativeTypeDefinition(type);
        // A native type without an entry here could only be named "**missing**", so it is passed
        // over and the canonical name is tried in the catalogue instead.
        if (native && findEntry(native.get()) != nullptr) {
            return native;
        }
        return findName(Norix::DataObjects::Detail::getTypeNameFromTypeIndex(type, Detail::TypeNameFormat::Canonical));
    };
    const TypeNamer namer = [this](const SharedPtr<TypeDefinition>& named) -> StringView {
        const Entry* entry = findEntry(named.get());
        return entry != nullptr ? entry->name.view() : StringView(u"**missing**");
    };
    return buildTypeSignature(definition, lookup, namer, substitute);
}

// Finds a program type that can only be reused, not rebuilt, so the signatures must be identical.
// recordedSignature is both input and output: a value already present is compared as it is, and an
// empty one is filled in, and stays filled even when the comparison fails.
SharedPtr<TypeDefinition> TypeCatalog::Impl::findExistingOpaqueType(const String& baseName,
                                                                    const String& storedSignature,
                                                                    Optional<String>& recordedSignature) const {
    const SharedPtr<TypeDefinition> registered = TypeDatabase::lookupTypeDefinition(baseName);
    if (!registered) {
        logCatalogDiagnostic(kOpaqueReader, quotedMessage(u"Unsupported type ", baseName, u"."));
        return nullptr;
    }
    const TypeKind kind = registered->getKind();
    // List is accepted beside Value because deserializeGeneratedTypeDefinition also searches here
    // for list entries that it could not generate.
    if (kind != TypeKind::Value && kind != TypeKind::List) {
        logCatalogDiagnostic(kOpaqueReader, quotedMessage(u"Mismatched kind of type ", baseName, u"."));
        logCatalogDiagnostic(kOpaqueReader, String(u"    Actual type kind:"), Detail::typeKindText(kind));
        return nullptr;
    }
    // Unsubstituted form, with base types written out. A caller must not pass in a signature built
    // with substitution, as the comparison below would then fail for matching types.
    if (!recordedSignature) {
        recordedSignature = buildInternalTypeSignature(registered, false);
    }
    if (*recordedSignature == storedSignature) {
        return registered;
    }
    logSignatureMismatch(kOpaqueReader, quotedMessage(u"Incompatible type ", baseName, u"."), storedSignature,
                         recordedSignature, registered->getName());
    return nullptr;
}

// Reads the whole entry before it looks at the program's type, so the stream position is the same
// whether the type is reused, rebuilt or given up.
SharedPtr<TypeDefinition> TypeCatalog::Impl::deserializeEnumTypeDefinition(IDeserializer& deserializer,
                                                                           const String& baseName) const {
    const auto size = uint8_t(Detail::readUInt(deserializer, "size", 1));
    const bool isUnsigned = Detail::readBool(deserializer, "unsigned");
    // The stored width and signedness, not those of the program's type, control how the item
    // values are read below, and they also go into the operators of a rebuilt type.
    const EnumTypeInfo info{TypeIndex::of<StoredEnumeration>(), size, uint8_t(isUnsigned ? 1 : 0)};
    Stack<StoredItem> items;
    const int32_t count = deserializer.enterList("items");
    Detail::GroupScope<IDeserializer> list(deserializer, "items", Detail::GroupType::List);
    Detail::forEachElement(deserializer, "items", count, [&](int32_t) {
        auto item = Detail::enterGroup(deserializer, "item");
        String name = Detail::readString(deserializer, "name");
        int64_t value = 0;
        Detail::namedValue<int64_t>(deserializer, "value", &value,
                                    [&] { value = Norix::Detail::deserializeNumericEnumValue(deserializer, info); });
        items.add(StoredItem(value, std::move(name)));
        item.close();
    });
    list.close();

    const SharedPtr<TypeDefinition> registered = TypeDatabase::lookupTypeDefinition(baseName);
    // The cast yields null both for an unregistered name and for a type of another kind; either
    // way the code goes on to rebuild from the stored items.
    if (const auto* enumeration = dynamic_cast<const EnumTypeDefinition*>(registered.get())) {
        const EnumTypeInfo& own = enumeration->getTypeInfo();
        // Width and signedness count as well as items: a stored 1-byte enumeration is not replaced
        // by a registered 4-byte one with the same names and values, because their values take up
        // different space.
        if (own.size == size && (own.isUnsigned != 0) == isUnsigned && areEnumItemsEqual(items, enumeration->getItems())) {
            return registered;
        }
    }
    // A rebuilt enumeration takes its default from the first item, so an empty list leaves nothing
    // to build from.
    if (items.isEmpty()) {
        logCatalogDiagnostic(kEnumReader, quotedMessage(u"Undefined type ", baseName, u"."));
        return nullptr;
    }
    // Copied out here because the items are moved into the type operators in the next statement.
    const int64_t firstValue = items[0].first;
    // The default value in the stored width (little-endian hosts keep the
    // low bytes first).
    return makeSharedPtr<EnumTypeDefinition>(baseName, size, size,
                                             EnumTypeDefinition::makeTypeOperators(std::move(items), info), &firstValue);
}

// Reuses the registered type when entity class and strength both agree. Otherwise it builds a new
// type under the same base name, provided that EntityDatabase knows the class; a registered type
// that differs is not an error in itself.
SharedPtr<TypeDefinition> TypeCatalog::Impl::deserializeEntityReferenceTypeDefinition(IDeserializer& deserializer,
                                                                                      const String& baseName) const {
    const String entityClass = Detail::readString(deserializer, "entity_class");
    const bool weak = Detail::readBool(deserializer, "weak");
    // Accepts null, since the cast then gives null too, so the lookup result can be passed in
    // unchecked.
    const auto matches = [&](const TypeDefinition* type) {
        const auto* reference = dynamic_cast<const EntityReferenceTypeDefinition*>(type);
        return reference != nullptr && reference->getEntityClass().getClassName() == entityClass.view() &&
               reference->isWeakReference() == weak;
    };
    const SharedPtr<TypeDefinition> registered = TypeDatabase::lookupTypeDefinition(baseName);
    if (matches(registered.get())) {
        return registered;
    }
    if (Optional<EntityClassInfo> classInfo = EntityDatabase::getEntityClassInfo(entityClass.view())) {
        // No native holder stands behind a rebuilt type: its holder index is
        // the stand-in that nothing registers.
        const TypeIndex standIn = TypeIndex::of<Detail::RebuiltEntityReference>();
        const EntityReferenceTypeInfo info{standIn, standIn, std::move(*classInfo),
                                           weak ? EntityReferenceTypeInfo::Weak : EntityReferenceTypeInfo::Strong};
        // Size and alignment follow from the class and the weak or strong kind in info, so they
        // are computed instead of being read from the entry.
        const auto [size, alignment] = EntityReferenceTypeDefinition::getSizeAndAlignment(info);
        return makeSharedPtr<EntityReferenceTypeDefinition>(baseName, size, alignment,
                                                            EntityReferenceTypeDefinition::makeTypeOperators(info));
    }
    logCatalogDiagnostic(kReferenceReader, quotedMessage(u"Unknown entity base class ", entityClass, u"."));
    return nullptr;
}

// Rebuilds the stored layout first and only then compares it with the program's object of the same
// name and version. The comparison needs resolved definitions, not names, so the parent and each
// property type are looked up in the catalogue along the way.
SharedPtr<TypeDefinition> TypeCatalog::Impl::deserializeObjectDefinition(IDeserializer& deserializer,
                                                                         const String& baseName) const {
    const auto version = int32_t(Detail::readInt(deserializer, "version", 4));
    const String parentName = Detail::readString(deserializer, "parent");
    SharedPtr<ObjectDefinition> parent;
    // An empty parent name marks a root object: parent stays null, and the layout begins without
    // inherited properties.
    if (!parentName.isEmpty()) {
        const SharedPtr<TypeDefinition> found = findName(parentName);
        if (!found) {
            logCatalogDiagnostic(kObjectReader, String(u"Unsupported type ") << parentName << u".");
            return nullptr;
        }
        // This check is what makes the unchecked staticPointerCast below valid.
        if (found->getKind() != TypeKind::Object) {
            logCatalogDiagnostic(kObjectReader, String(u"Mismatched kind of type ") << parentName << u".");
            return nullptr;
        }
        parent = staticPointerCast<ObjectDefinition>(found);
    }
    ObjectLayout layout;
    layout.beginLayout(parent);
    const bool v1 = definitionsFormatVersion == DefinitionsFormatVersion::v1;
    // Cleared at the first property with an unknown type. Later items are still read to keep the
    // stream in step, but they are neither resolved nor added, so only the first unknown type is
    // logged.
    bool complete = true;
    const int32_t count = deserializer.enterList("properties");
    Detail::GroupScope<IDeserializer> list(deserializer, "properties", Detail::GroupType::List);
    Detail::forEachElement(deserializer, "properties", count, [&](int32_t) {
        auto item = Detail::enterGroup(deserializer, "item");
        const String name = Detail::readString(deserializer, "name");
        const String typeName = Detail::readString(deserializer, "type");
        // Stays Simple for formats other than v1, where no kind is read, so the list wrapping
        // below does not apply to them.
        int64_t legacyKind = int64_t(LegacyPropertyKind::Simple);
        if (v1) {
            Detail::namedValue<LegacyPropertyKind>(deserializer, "kind", &legacyKind, [&] {
                legacyKind = Norix::Detail::deserializeEnum(deserializer, Detail::legacyPropertyKindItems(),
                                                            Detail::legacyPropertyKindInfo());
            });
        }
        if (complete) {
            SharedPtr<TypeDefinition> type = findName(typeName);
            if (!type) {
                logCatalogDiagnostic(kLayoutReader, quotedMessage(u"Unsupported type ", typeName, u"."));
                complete = false;
            } else {
                // In v1 a list property stores its element type and marks the list by its kind. A
                // property with type T and kind List therefore becomes a property whose type is a
                // list of T.
                if (legacyKind == int64_t(LegacyPropertyKind::List)) {
                    type = ListTypeDefinition::makeListType(std::move(type));
                }
                layout.addProperty(makeSharedPtr<PropertyDefinition>(name, std::move(type)));
            }
        }
        item.close();
    });
    list.close();
    layout.endLayout();
    if (!complete) {
        logCatalogDiagnostic(kObjectReader, quotedMessage(u"Incomplete layout of ", baseName, u"."));
        return nullptr;
    }
    // The version is part of the key, so a registered object with the same name but another
    // version is not compared, and the stored layout is used.
    const SharedPtr<ObjectDefinition> registered = TypeDatabase::lookupObjectDefinition(baseName, version);
    if (registered) {
        const ObjectLayout& own = registered->getLayout();
        const ArrayView<const SharedPtr<PropertyDefinition>> mine = own.getLocalProperties();
        const ArrayView<const SharedPtr<PropertyDefinition>> stored = layout.getLocalProperties();
        // Only local properties are compared; the inherited ones are covered by requiring the very
        // same parent object. Two root objects pass this test with null on both sides.
        bool same = own.getParentObject().get() == parent.get() && mine.size() == stored.size();
        // Order matters, and types are compared by identity. Stored x, y against the program's y,
        // x fails at index 0 and leads to a rebuild, as does an equal-looking type that is a
        // different object.
        for (size_t i = 0; same && i < size_t(mine.size()); ++i) {
            same = mine[i]->getName() == stored[i]->getName() && mine[i]->getType().get() == stored[i]->getType().get();
        }
        if (same) {
            return registered;
        }
    }
    return makeSharedPtr<ObjectDefinition>(baseName, version, std::move(layout));
}

// Works in two stages. It first runs the named generator on the base types; if that fails, it
// replaces the placeholders in the stored signature and looks for a registered type of the base
// name with that full signature.
SharedPtr<TypeDefinition> TypeCatalog::Impl::deserializeGeneratedTypeDefinition(IDeserializer& deserializer,
                                                                                const String& baseName,
                                                                                Optional<String>& recordedSignature) const {
    const String generator = Detail::readString(deserializer, "generator");
    Stack<String> baseTypes;
    Detail::namedValue<Stack<String>>(deserializer, "base_types", &baseTypes, [&] {
        const int32_t count = deserializer.enterList(nullptr);
        Detail::GroupScope<IDeserializer> list(deserializer, nullptr, Detail::GroupType::List);
        Detail::forEachElement(deserializer, nullptr, count,
                               [&](int32_t) { baseTypes.add(Detail::readString(deserializer, "item")); });
        list.close();
    });
    const String signature = Detail::readString(deserializer, "signature");
    if (SharedPtr<TypeDefinition> generated = generateTypeDefinition(generator, baseTypes, signature, recordedSignature)) {
        return generated;
    }
    logCatalogDiagnostic(kGeneratedReader,
                         quotedMessage(u"Trying to find matching opaque type for ", baseName, u"..."));
    SharedPtr<TypeDefinition> found;
    if (const Optional<String> expanded = expandGeneratorSignature(signature, baseTypes)) {
        // A separate signature is needed because generateTypeDefinition may have filled
        // recordedSignature with the substituted form. Passing that on would make the opaque
        // search compare a text with placeholders to an expanded one.
        Optional<String> fresh;
        found = findExistingOpaqueType(baseName, *expanded, fresh);
    }
    logCatalogDiagnostic(kGeneratedReader, String(found ? u"Match found." : u"Match not found."));
    return found;
}

// Builds the list type from its catalogue base and keeps it only if its substituted signature
// equals the stored one. Like the opaque search, it fills recordedSignature only when it is empty
// and leaves it set on a mismatch.
SharedPtr<TypeDefinition> TypeCatalog::Impl::generateTypeDefinition(const String& generator,
                                                                    const Stack<String>& baseTypes,
                                                                    const String& storedSignature,
                                                                    Optional<String>& recordedSignature) const {
    if (generator != StringView(u"list")) {
        logCatalogDiagnostic(kGenerator, quotedMessage(u"Unsupported type generator ", generator, u"."));
        return nullptr;
    }
    // A list has exactly one element type. For any other count the names are logged, for example
    // as { "A", "B" } for two, and the caller turns to its fallback.
    if (baseTypes.size() != 1) {
        String listed(u"{");
        for (int32_t i = 0; i < baseTypes.size(); ++i) {
            listed << (i == 0 ? u" " : u", ") << baseTypes[i].view().quoted();
        }
        listed << u" }";
        logCatalogDiagnostic(kGenerator, String(u"Invalid type generator's base types."));
        logCatalogDiagnostic(kGenerator, String(u"    Base types:"), listed);
        return nullptr;
    }
    const SharedPtr<TypeDefinition> base = findName(baseTypes[0]);
    if (!base) {
        logCatalogDiagnostic(kGenerator, quotedMessage(u"Unsupported base type ", baseTypes[0], u"."));
        return nullptr;
    }
    SharedPtr<TypeDefinition> candidate = ListTypeDefinition::makeListType(base);
    // Built with substitution, because a generator entry's stored signature refers to its base
    // types by placeholders such as %0.
    if (!recordedSignature) {
        recordedSignature = buildInternalTypeSignature(candidate, true);
    }
    if (*recordedSignature == storedSignature) {
        return candidate;
    }
    logSignatureMismatch(kGenerator, quotedMessage(u"Incompatible type generated by ", generator, u"."),
                         storedSignature, recordedSignature, candidate->getName());
    return nullptr;
}

// Replaces each %N in the stored signature with the signature of base type N. One unknown base
// type makes the whole result NONE, which the caller treats as no match.
Optional<String> TypeCatalog::Impl::expandGeneratorSignature(const String& storedSignature,
                                                             const Stack<String>& baseTypes) const {
    String expanded = storedSignature;
    // Runs from the highest index down because %1 is also the start of %10. With 11 base types,
    // replacing %1 first would turn %10 into the text for type 1 followed by a stray 0.
    for (int32_t i = baseTypes.size() - 1; i >= 0; --i) {
        const String placeholder = String(u"%") << String::fromAscii(std::to_string(i).c_str());
        const SharedPtr<TypeDefinition> base = findName(baseTypes[i]);
        if (!base) {
            logCatalogDiagnostic(kExpander, String(u"Unknown base type ") << baseTypes[i].view().quoted() << u" ("
                                                                        << placeholder << u").");
            return NONE;
        }
        // Entries without a recorded signature (objects, enumerations,
        // references) stand for themselves by their catalogue name.
        const Entry* entry = findEntry(base.get());
        // For base type 0 with recorded signature S, a stored X<%0> becomes X<S>.
        const String replacement = entry != nullptr && entry->signature ? *entry->signature : String(baseTypes[i]);
        expanded.replaceAll(placeholder, replacement);
    }
    return expanded;
}

} // namespace Norix::DataObjects
