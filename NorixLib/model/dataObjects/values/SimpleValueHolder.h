#pragma once
// The holder of one value of a non-object type. Values of at most 8 bytes
// in size and alignment live inside the holder; larger ones in a block of
// their own.

#include <typeinfo>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Object.h"
#include "NorixLib/model/dataObjects/values/IValueHolder.h"

namespace Norix::DataObjects {

class NORIX_API SimpleValueHolder : public IValueHolder, public Noncopyable {
public:
    /// A copy of the value at `value`, or the default when it is null.
    SimpleValueHolder(const TypeDefinition& type, const void* value);
    /// The default value, then the source loaded into it.
    explicit SimpleValueHolder(const SourceVariableReference& source);
    ~SimpleValueHolder() override;

    const void* getData() const noexcept { return isInline() ? static_cast<const void*>(&m_storage) : m_block; }
    void* getMutableData() noexcept { return isInline() ? static_cast<void*>(&m_storage) : m_block; }
    const TypeDefinition& getTypeDefinition() const noexcept { return m_type; }

    SharedPtr<IValueHolder> clone() const override;
    bool isControlled() const override { return false; }
    ValueObject getValueImpl(ValueGetterContext& context) const override;
    void storeValueImpl(ValueGetterContext& context, const TargetVariableReference& target) const override;
    void setValueImpl(ValueSetterContext& context, const ValueObject& source) override;
    void resetValueImpl(ValueSetterContext& context) override;
    void loadValueImpl(ValueSetterContext& context, const SourceVariableReference& source) override;
    void validateValueImpl(ValueSetterContext& context, const IValueValidator& validator) override;
    /// A simple value has no properties: the stop exception.
    void visitPropertyImpl(ValueGetterContext& context,
                           const Function<void(ValueGetterContext&)>& callback) const override;
    void mutatePropertyImpl(ValueSetterContext& context, const Function<void(ValueSetterContext&)>& callback) override;
    void serializeImpl(ValueGetterContext& context, ISerializer& serializer) const override;
    void deserializeImpl(ValueSetterContext& context, IDeserializer& deserializer) override;
    bool areValuesEqualImpl(ValueGetterContext& context, const SharedPtr<IValueHolder>& other) const override;
    void collectMemoryUsageImpl(ValueGetterContext& context, IMemoryUsageCollector& collector) const override;

private:
    bool isInline() const noexcept { return m_type.getSize() <= 8 && m_type.getAlignment() <= 8; }

    const TypeDefinition& m_type;
    union {
        alignas(8) unsigned char m_storage[8];
        void* m_block;
    };
};

namespace Detail {

/// The holder as a simple holder, or null. Plain simple holders are told by
/// their exact type, which is much cheaper than a cast.
inline const SimpleValueHolder* asSimpleHolder(const IValueHolder* holder) noexcept {
    if (holder != nullptr && typeid(*holder) == typeid(SimpleValueHolder)) {
        return static_cast<const SimpleValueHolder*>(holder);
    }
    return dynamic_cast<const SimpleValueHolder*>(holder);
}

/// The steps every write of a whole value takes with its candidate holder:
/// a controlled candidate is reduced to its value at the write's controller
/// context, and with a validator a clone of the candidate is validated and
/// used when the validator changed it. The source is never altered.
SharedPtr<IValueHolder> prepareCandidate(ValueSetterContext& context, SharedPtr<IValueHolder> candidate);

} // namespace Detail

} // namespace Norix::DataObjects
