/*
 * Clamps a copy of the candidate value and moves it into the destination only if the two differ,
 * so the result tells whether the destination changed. Comparing, copying and clamping all go
 * through the type definition, which lets one class serve different value types.
 */
#include "NorixLib/model/dataObjects/types/ValueRangeValidator.h"

#include "NorixLib/model/dataObjects/types/ObjectValueBridge.h"

namespace Norix::DataObjects {

ValueRangeValidator::ValueRangeValidator(const SharedPtr<IValueHolder>& minimum, const SharedPtr<IValueHolder>& maximum,
                                         const SharedPtr<TypeDefinition>& type)
    : m_minimum(minimum), m_maximum(maximum), m_type(type) {}

ValueRangeValidator::~ValueRangeValidator() = default;

bool ValueRangeValidator::validateAndCopyValue(void* destination, const void* source,
                                               const TypeDefinition& type) const {
    if (&type != m_type.get()) {
        TypeDefinition::throwIncompatibleTypesException(&type, m_type.get());
    }
    // Frees the copy on every way out, including an exception from an operation below; after
    // moveValue the moved-from value still has to be disposed of.
    struct Temporary {
        const TypeDefinition& type;
        void* value;
        ~Temporary() { type.disposeValue(value); }
    } temporary{type, type.allocValue(source)};
    // The minimum is applied first, so the maximum wins if the bounds cross: for value 5, minimum
    // 10 and maximum 3, the steps give 10 and then 3.
    if (m_minimum) {
        type.performBinaryOperation(TypeDefinition::Operation::Max, temporary.value, temporary.value,
                                    Detail::simpleHolderData(m_minimum.get()));
    }
    if (m_maximum) {
        type.performBinaryOperation(TypeDefinition::Operation::Min, temporary.value, temporary.value,
                                    Detail::simpleHolderData(m_maximum.get()));
    }
    if (type.areValuesEqual(destination, temporary.value)) {
        return false;
    }
    type.moveValue(destination, temporary.value);
    return true;
}

} // namespace Norix::DataObjects
