#pragma once
// Keeps a property's value between its minimum and maximum: the stored value
// is min(max(value, minimum), maximum). Either bound may be absent.

#include "NorixLib/base/Export.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/model/dataObjects/types/IValueValidator.h"

namespace Norix::DataObjects {

class IValueHolder;

class NORIX_API ValueRangeValidator : public IValueValidator {
public:
    ValueRangeValidator(const SharedPtr<IValueHolder>& minimum, const SharedPtr<IValueHolder>& maximum,
                        const SharedPtr<TypeDefinition>& type);
    ~ValueRangeValidator() override;

    /// `type` must be the validator's own type object, else the
    /// incompatible-types exception (the destination is not touched).
    bool validateAndCopyValue(void* destination, const void* source, const TypeDefinition& type) const override;

private:
    SharedPtr<IValueHolder> m_minimum;
    SharedPtr<IValueHolder> m_maximum;
    SharedPtr<TypeDefinition> m_type;
};

} // namespace Norix::DataObjects
