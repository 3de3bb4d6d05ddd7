#pragma once
// Checks a value being stored into a property (the property's range, for
// one) and copies the accepted form into the destination.

#include "NorixLib/base/Object.h"

namespace Norix::DataObjects {

class TypeDefinition;

class IValueValidator : public Polymorphic {
public:
    /// True when the destination changed.
    virtual bool validateAndCopyValue(void* destination, const void* source, const TypeDefinition& type) const = 0;
};

} // namespace Norix::DataObjects
