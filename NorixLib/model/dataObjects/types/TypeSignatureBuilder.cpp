/*
 * Builds the signature text piece by piece while the inherited inspectType reports the type's
 * structure in reading order. Enter callbacks write an opening brace and the matching leave
 * callbacks close it, so the text nests as the stored form does. Nothing clears the text, so a
 * second inspection with the same builder appends to the first. Enumerations and entity references
 * the lookup does not know are registered along the way, a side effect that
 * registerTypeInternalDependencies relies on.
 */
#include "NorixLib/model/dataObjects/types/TypeSignatureBuilder.h"

#include <cstring>

#include <string>

#include "NorixLib/model/dataObjects/types/EntityReferenceTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/EnumTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/dataObjects/types/TypeNames.h"
#include "NorixLib/model/EntityReferenceSerialization.h"

namespace Norix::DataObjects {

TypeSignatureBuilder::TypeSignatureBuilder(TypeLookup typeLookup, TypeName typeName)
    : m_typeLookup(std::move(typeLookup)), m_typeName(std::move(typeName)) {
    if (!m_typeLookup) {
        m_typeLookup = &TypeDatabase::lookupNativeTypeDefinition;
    }
    if (!m_typeName) {
        m_typeName = [](const SharedPtr<TypeDefinition>& definition) { return definition->getName().view(); };
    }
}

void TypeSignatureBuilder::append(const char16_t* item) {
    m_listJustEntered = false;
    // No comma at the start or right after '{': the second property in "x{@F32},tags{" gets one
    // because the text then ends in '}'.
    if (!m_signature.isEmpty() && m_signature[m_signature.length() - 1] != u'{' && item[0] != u'}') {
        m_signature << u',';
    }
    m_signature << item;
}

void TypeSignatureBuilder::close() {
    m_listJustEntered = false;
    m_signature << u'}';
}

void TypeSignatureBuilder::appendWidth(const char16_t* mark, int64_t bits) {
    // Widths arrive in bytes and are written in bits, so inspectInt(4) gives "@I32".
    append(mark);
    m_signature << NarrowStringView(std::to_string(bits).c_str());
}

void TypeSignatureBuilder::enterProperty(const char* name) {
    // A list's element is read inside a group "item"; the signature leaves
    // that group out.
    const bool element = m_listJustEntered && std::strcmp(name, "item") == 0;
    // Recorded for each property, so that the matching leaveProperty knows whether a brace was
    // opened. A property named "item" that does not directly follow enterList is written like any
    // other.
    m_skippedProperties.add(element);
    if (element) {
        m_listJustEntered = false;
        return;
    }
    append(String::fromUtf8(name, '?').text());
    m_signature << u'{';
}

void TypeSignatureBuilder::leaveProperty(const char*) {
    const bool skipped = !m_skippedProperties.isEmpty() && m_skippedProperties.popValue();
    if (!skipped) {
        close();
    }
}

// Groups leave no trace and do not reset m_listJustEntered, so a group reported between a list and
// its element does not hide the "item" property.
void TypeSignatureBuilder::enterGroup() {}
void TypeSignatureBuilder::leaveGroup() {}
void TypeSignatureBuilder::enterBlock() { append(u"${"); }
void TypeSignatureBuilder::leaveBlock() { close(); }
void TypeSignatureBuilder::enterList() {
    append(u"*{");
    // Must follow append, which clears the flag.
    m_listJustEntered = true;
}
void TypeSignatureBuilder::leaveList() { close(); }
void TypeSignatureBuilder::enterOptional() { append(u"?{"); }
void TypeSignatureBuilder::leaveOptional() { close(); }
void TypeSignatureBuilder::inspectBool() { append(u"@B"); }
void TypeSignatureBuilder::inspectChar(int32_t width) { appendWidth(u"@C", int64_t(width) * 8); }
void TypeSignatureBuilder::inspectInt(int32_t width) { appendWidth(u"@I", int64_t(width) * 8); }
void TypeSignatureBuilder::inspectUInt(int32_t width) { appendWidth(u"@U", int64_t(width) * 8); }
void TypeSignatureBuilder::inspectFloat(int32_t width) { appendWidth(u"@F", int64_t(width) * 8); }
void TypeSignatureBuilder::inspectString(String&) { append(u"@S"); }
// Written as 64 whatever the pointer size of the build.
void TypeSignatureBuilder::inspectPtr() { appendWidth(u"@P", 64); }
void TypeSignatureBuilder::inspectTypeDefinition() { append(u"@O"); }

void TypeSignatureBuilder::appendTypeName(const SharedPtr<TypeDefinition>& definition, TypeIndex type) {
    append(u"[");
    if (definition) {
        m_signature << m_typeName(definition);
    } else {
        // Neither known nor registrable: the canonical name of the native type.
        m_signature << Detail::getTypeNameFromTypeIndex(type, Detail::TypeNameFormat::Canonical);
    }
    m_signature << u']';
}

void TypeSignatureBuilder::inspectEnum(ArrayView<const GenericEnumItem> items, const EnumTypeInfo& info) {
    SharedPtr<TypeDefinition> definition = m_typeLookup(info.type);
    if (!definition && Detail::registerEnum(info, items)) {
        // Asks the database itself, because that is where the type was just registered; a lookup
        // supplied by the caller need not know it. If registration fails, the definition stays
        // null and the canonical native name is written.
        definition = TypeDatabase::lookupNativeTypeDefinition(info.type);
    }
    appendTypeName(definition, info.type);
}

void TypeSignatureBuilder::inspectEntityReference(const EntityReferenceTypeInfo& info) {
    // This holder type only marks a reference as rebuilt, so neither lookup nor registration by
    // holder type is tried.
    if (info.holderType == TypeIndex::of<Detail::RebuiltEntityReference>()) {
        // A type rebuilt from a stored description, named as its kind and
        // class name it.
        append(u"[");
        m_signature << info.generateTypeName() << u']';
        return;
    }
    SharedPtr<TypeDefinition> definition = m_typeLookup(info.holderType);
    if (!definition && Detail::registerEntityReference(info)) {
        definition = TypeDatabase::lookupNativeTypeDefinition(info.holderType);
    }
    appendTypeName(definition, info.holderType);
}

namespace Detail {

bool registerTypeInternalDependencies(const TypeDefinition& definition) {
    // The signature is thrown away; the inspection runs for the registrations it causes. The
    // result is true unless an exception passes through.
    TypeSignatureBuilder builder;
    builder.inspectType(definition);
    return true;
}

} // namespace Detail

} // namespace Norix::DataObjects
