#pragma once
// Object types: named, versioned records of ordered, typed properties,
// optionally derived from a parent object type and optionally backed by a
// native declaration structure. An object value is a ValueObject at the
// start of the value's memory (the values layer); its per-property data
// lives in the value object's holder, one sub-holder per property in layout
// order. Layouts are built begin / add / end, then moved into their
// definition, which never changes afterwards.

#include <cstdint>

#include "NorixLib/base/ArrayView.h"
#include "NorixLib/base/AutoPtr.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/model/dataObjects/types/UserData.h"
#include "NorixLib/model/dataObjects/types/TypeDefinition.h"
#include "NorixLib/string/String.h"

namespace Norix::DataObjects {

class IValueHolder;
class IValueValidator;
class ObjectDefinition;

/// One property of an object type: name, type, default, bounds, its value
/// index and where its member lies inside a native declaration.
class NORIX_API PropertyDefinition : public UserDataOwner {
public:
    /// The null declaration offset.
    static constexpr int64_t kNoDeclarationOffset = INT64_MIN;

    /// The name is made an identifier (String::toIdentifier); the default
    /// holder is made for the type at once.
    PropertyDefinition(String name, SharedPtr<TypeDefinition> type);
    ~PropertyDefinition();
    PropertyDefinition(const PropertyDefinition&) = delete;
    PropertyDefinition& operator=(const PropertyDefinition&) = delete;

    const String& getName() const noexcept { return m_name; }
    const char* getNameUtf8() const noexcept { return m_nameUtf8.text(); }
    const SharedPtr<TypeDefinition>& getType() const noexcept { return m_type; }
    const SharedPtr<IValueHolder>& getDefaultValue() const noexcept { return m_defaultValue; }
    const SharedPtr<IValueHolder>& getMinimumValue() const noexcept { return m_minimumValue; }
    const SharedPtr<IValueHolder>& getMaximumValue() const noexcept { return m_maximumValue; }
    /// The range validator, null while no bound is set.
    const IValueValidator* getValidator() const noexcept { return m_validator.get(); }
    int32_t getValueIndex() const noexcept { return m_valueIndex; }
    int64_t getDeclarationOffset() const noexcept { return m_declarationOffset; }
    bool hasExplicitDefault() const noexcept { return (m_flags & kExplicitDefault) != 0; }

    void setupValueIndex(int32_t index) noexcept { m_valueIndex = index; }
    void setupDeclarationOffset(int64_t offset) noexcept { m_declarationOffset = offset; }
    void setupDefaultValue(const SourceVariableReference& value);
    void resetDefaultValue();
    /// Loads the bound and rebuilds the validator from the bounds set:
    /// values are stored as min(max(value, minimum), maximum).
    void setupMinimumValue(const SourceVariableReference& value);
    void setupMaximumValue(const SourceVariableReference& value);

private:
    static constexpr uint32_t kExplicitDefault = 1;
    void setupBound(SharedPtr<IValueHolder>& bound, const SourceVariableReference& value);

    String m_name;
    String::CharBuffer<char> m_nameUtf8;
    SharedPtr<TypeDefinition> m_type;
    uint32_t m_flags = 0;
    int32_t m_valueIndex = -1;
    int64_t m_declarationOffset = kNoDeclarationOffset;
    SharedPtr<IValueHolder> m_defaultValue;
    SharedPtr<IValueHolder> m_minimumValue;
    SharedPtr<IValueHolder> m_maximumValue;
    AutoPtr<IValueValidator> m_validator;
};

/// The ordered property list of an object type with its name index.
class NORIX_API ObjectLayout {
public:
    ObjectLayout() noexcept = default;
    ObjectLayout(ObjectLayout&& other) noexcept;
    ObjectLayout& operator=(ObjectLayout&& other) noexcept;
    ObjectLayout(const ObjectLayout&) = delete;
    ObjectLayout& operator=(const ObjectLayout&) = delete;
    ~ObjectLayout();

    /// A new body holding the parent and a copy of its properties.
    void beginLayout(SharedPtr<ObjectDefinition> parent);
    /// Sets the property's value index to the current count and appends it.
    void addProperty(SharedPtr<PropertyDefinition> property);
    /// Indexes the names; a repeated name throws Exception
    /// "Duplicate property name "x"." (the layout is then not valid).
    void endLayout();
    bool isValid() const noexcept;

    // The operations below, like addProperty and endLayout, need a begun layout.
    const SharedPtr<ObjectDefinition>& getParentObject() const noexcept;
    ArrayView<const SharedPtr<PropertyDefinition>> getAllProperties() const noexcept;
    ArrayView<const SharedPtr<PropertyDefinition>> getLocalProperties() const noexcept;
    /// Exact match; null when absent or before endLayout.
    SharedPtr<PropertyDefinition> lookupProperty(StringView name) const;
    /// The definition at the property's value index is this very one.
    bool containsProperty(const PropertyDefinition* property) const noexcept;

private:
    struct Body;
    Body* m_body = nullptr;
};

class NORIX_API ObjectDefinition : public TypeDefinition {
public:
    /// What the declarations layer passes for a native object type.
    struct DeclarationDescriptor {
        uint64_t size;
        uint64_t alignment;
        void (*construct)(void* address);
        void (*destroy)(void* address);
    };

    /// A dynamic type: its values are ValueObjects.
    ObjectDefinition(const String& name, int32_t version, ObjectLayout layout);
    /// A native type: its values are declarations beginning with their
    /// ValueObject, made and destroyed by the descriptor's callbacks.
    ObjectDefinition(const String& name, int32_t version, ObjectLayout layout, const DeclarationDescriptor& descriptor);
    ~ObjectDefinition() override;

    int32_t getVersion() const noexcept { return m_version; }
    const ObjectLayout& getLayout() const noexcept { return m_layout; }
    /// Same name, same version, same class and an equal layout (the same
    /// parent, the same property names and types in order, the same
    /// declaration): registering `other` where this one is registered is
    /// harmless. Never builds a value.
    bool isEquivalentTo(const ObjectDefinition& other) const;

    TypeKind getKind() const override { return TypeKind::Object; }
    UnderlyingValueKind getUnderlyingValueKind() const override;
    /// This very definition, or an object type on its parent chain.
    bool canCastTo(const SharedPtr<TypeDefinition>& target) const override;
    void constructDefaultValue(void* address) const override;
    void constructCopyValue(void* address, const void* source) const override;
    void destructValue(void* address) const noexcept override;
    using TypeDefinition::areValuesEqual;
    bool areValuesEqual(const void* a, const void* b) const override;
    void copyValue(void* destination, const void* source) const override;
    bool loadValue(void* destination, const SourceVariableReference& source) const override;
    void storeValue(const void* value, const TargetVariableReference& target) const override;
    Flags<Operation> getSupportedOperations() const override { return {}; }
    /// Exception "Operations are not supported on data object types!".
    void performBinaryOperation(Operation operation, void* result, const void* a, const void* b) const override;
    void performTernaryOperation(Operation operation, void* result, const void* a, const void* b,
                                 const void* c) const override;
    /// Not supported for object types: the stop exception.
    bool isDefaultValue(const void* value) const override;
    void serializeValue(const void* value, ISerializer& serializer) const override;
    void deserializeValue(void* value, IDeserializer& deserializer) const override;
    void collectMemoryUsage(const void* values, int64_t count, IMemoryUsageCollector& collector) const override;
    void collectMemoryUsage(const void* value, IMemoryUsageCollector& collector) const override;

private:
    Flags<VisitableType> determineVisitableTypes() const override;

    int32_t m_version;
    ObjectLayout m_layout;
    void (*m_construct)(void*) = nullptr;
    void (*m_destroy)(void*) = nullptr;
};

} // namespace Norix::DataObjects
