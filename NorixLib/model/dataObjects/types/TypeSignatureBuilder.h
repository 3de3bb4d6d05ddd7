#pragma once
// Writes a type signature: a compact text of the structure of a type's stored
// form, built from a type inspection. Named parts are "name{...}", blocks
// "${...}", lists "*{...}" (their elements carry no "item" group), optional
// parts "?{...}", primitives "@B", "@C16", "@I32", "@U8", "@F32", "@S", "@P64",
// enumerations and entity references "[type name]", values that store their
// own type "@O"; items are separated by ',' except after '{'.
// Example: "x{@F32},tags{*{@S}},mode{[Pellam.Render.Mode]}".

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/model/dataObjects/types/TypeInspector.h"
#include "NorixLib/string/String.h"

namespace Norix::DataObjects {

class NORIX_API TypeSignatureBuilder : public TypeInspector {
public:
    using TypeLookup = Function<SharedPtr<TypeDefinition>(TypeIndex)>;
    using TypeName = Function<StringView(const SharedPtr<TypeDefinition>&)>;

    /// Empty functions: TypeDatabase::lookupNativeTypeDefinition, and the
    /// definition's own name. Enumeration and entity-reference types that the
    /// lookup does not know are registered on the spot.
    TypeSignatureBuilder(TypeLookup typeLookup = TypeLookup(), TypeName typeName = TypeName());

    const String& getSignature() const noexcept { return m_signature; }

    void enterProperty(const char* name) override;
    void leaveProperty(const char* name) override;
    void enterGroup() override;
    void leaveGroup() override;
    void enterBlock() override;
    void leaveBlock() override;
    void enterList() override;
    void leaveList() override;
    void enterOptional() override;
    void leaveOptional() override;
    void inspectBool() override;
    void inspectChar(int32_t width) override;
    void inspectInt(int32_t width) override;
    void inspectUInt(int32_t width) override;
    void inspectFloat(int32_t width) override;
    void inspectString(String& text) override;
    void inspectPtr() override;
    void inspectEnum(ArrayView<const GenericEnumItem> items, const EnumTypeInfo& info) override;
    void inspectEntityReference(const EntityReferenceTypeInfo& info) override;
    void inspectTypeDefinition() override;

private:
    void append(const char16_t* item);
    void appendWidth(const char16_t* mark, int64_t bits);
    void appendTypeName(const SharedPtr<TypeDefinition>& definition, TypeIndex type);
    void close();

    TypeLookup m_typeLookup;
    TypeName m_typeName;
    String m_signature;
    Stack<bool> m_skippedProperties; ///< per open property: an element's "item" group
    bool m_listJustEntered = false;
};

} // namespace Norix::DataObjects
