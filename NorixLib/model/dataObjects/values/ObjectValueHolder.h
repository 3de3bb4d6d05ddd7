#pragma once
// The holder of one object value: one shared sub-holder per property of the
// layout, indexed by the property's value index. A clone copies the array
// of sub-holder references, nothing below it. A path that does not start
// with a property of the context's type is refused before it indexes
// anything.

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/model/dataObjects/values/IValueHolder.h"

namespace Norix::DataObjects {

class ObjectDefinition;
class PropertyDefinition;

class NORIX_API ObjectValueHolder : public IValueHolder {
public:
    /// Small objects keep their sub-holder references inside the holder.
    using PropertyHolders = Stack<SharedPtr<IValueHolder>, HybridAllocator<SharedPtr<IValueHolder>, 4>>;

    /// Every property starts with its definition's default holder (shared).
    explicit ObjectValueHolder(const ObjectDefinition& type);
    ~ObjectValueHolder() override;

    const SharedPtr<IValueHolder>& getPropertyHolder(int32_t valueIndex) const noexcept {
        return m_propertyHolders[valueIndex];
    }
    int32_t getPropertyCount() const noexcept { return m_propertyHolders.size(); }

    SharedPtr<IValueHolder> clone() const override;
    bool isControlled() const override;
    ValueObject getValueImpl(ValueGetterContext& context) const override;
    void storeValueImpl(ValueGetterContext& context, const TargetVariableReference& target) const override;
    void setValueImpl(ValueSetterContext& context, const ValueObject& source) override;
    void resetValueImpl(ValueSetterContext& context) override;
    void loadValueImpl(ValueSetterContext& context, const SourceVariableReference& source) override;
    /// Object properties carry no validator: the stop exception.
    void validateValueImpl(ValueSetterContext& context, const IValueValidator& validator) override;
    void visitPropertyImpl(ValueGetterContext& context,
                           const Function<void(ValueGetterContext&)>& callback) const override;
    void mutatePropertyImpl(ValueSetterContext& context, const Function<void(ValueSetterContext&)>& callback) override;
    void serializeImpl(ValueGetterContext& context, ISerializer& serializer) const override;
    void deserializeImpl(ValueSetterContext& context, IDeserializer& deserializer) override;
    bool areValuesEqualImpl(ValueGetterContext& context, const SharedPtr<IValueHolder>& other) const override;
    void collectMemoryUsageImpl(ValueGetterContext& context, IMemoryUsageCollector& collector) const override;

    /// Shares every sub-holder of the other.
    ObjectValueHolder(const ObjectValueHolder& other);

    /// A new holder of the context's object type, read from the stored data
    /// of its properties and built bottom-up: it exists only once every
    /// property is read, so a failed read leaves nothing behind. Plain
    /// properties are read without a scope of their own, unless the context
    /// has a controller loader.
    static SharedPtr<IValueHolder> deserializeNew(ValueSetterContext& context, IDeserializer& deserializer);

private:
    struct AdoptHolders {
        explicit AdoptHolders() = default;
    };

public:
    /// Takes the sub-holders, one per property in value-index order (made
    /// by deserializeNew only).
    ObjectValueHolder(PropertyHolders&& propertyHolders, AdoptHolders);

private:
    /// The first property of the context's path, after checkContext.
    const PropertyDefinition& firstProperty(const ValueGetterContext& context) const;
    SharedPtr<IValueHolder>& slotOf(const PropertyDefinition& property) const;

    PropertyHolders m_propertyHolders;
};

class ValueObject;

namespace Detail {
/// The object value of the native object declaration at the address, and
/// its assignment: a nested declaration's value is its parent property's,
/// not the value object it begins with (both defined beside
/// ObjectDeclarationBase in native/).
NORIX_API ValueObject declaredObjectOf(const void* declaration);
NORIX_API void setDeclaredObject(void* declaration, const ValueObject& value);
} // namespace Detail

} // namespace Norix::DataObjects
