/*
 * Decides whether a value lies beyond a property's declared bounds by leaving the comparison to
 * the property's type. boundBreached fetches both bounds, copies the value into a Scratch and asks
 * moves about the minimum, then the maximum. The first bound that changes the value becomes the
 * answer, as text. Each Scratch borrows the type, so the shared pointer held in boundBreached has
 * to outlive them.
 */
#include "PropertyBounds.h"

#include "NorixLib/model/dataObjects/types/TypeDefinition.h"

namespace TintworkProbe {
namespace {

using Norix::GenericObject;
using Norix::GenericPropertyAccessor;
using Norix::String;
using Norix::DataObjects::TargetVariableReference;
using Norix::DataObjects::TypeDefinition;

/// A variable of a type in its own block: a copy of another variable, or of
/// a value object's value.
class Scratch {
public:
    Scratch(const TypeDefinition& type, const void* source) : m_type(type), m_value(type.allocValue(source)) {}
    // Delegating first means the object counts as constructed before storeValue runs, so the
    // destructor still frees the block if storeValue throws.
    Scratch(const TypeDefinition& type, const GenericObject& from) : Scratch(type, nullptr) {
        from.getValueObject().storeValue(TargetVariableReference{&type, m_value});
    }
    ~Scratch() { m_type.disposeValue(m_value); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    void* get() const { return m_value; }

private:
    const TypeDefinition& m_type;
    void* m_value;
};

String textOf(const GenericObject& value) {
    GenericObject copy = value;
    return GenericPropertyAccessor(copy).getTextValue();
}

/// True when `operation` (Max against a minimum, Min against a maximum) changes the value.
bool moves(const TypeDefinition& type, TypeDefinition::Operation operation, const Scratch& value,
           const GenericObject& bound) {
    const Scratch limit(type, bound);
    // For a value of 3 and a minimum of 5, Max writes 5 here, which differs from 3, so the bound
    // is breached; a value of 5 stays 5 and passes.
    const Scratch result(type, value.get());
    type.performBinaryOperation(operation, result.get(), value.get(), limit.get());
    return !type.areValuesEqual(result.get(), value.get());
}

} // namespace

Norix::Optional<String> boundBreached(const GenericPropertyAccessor& property, const GenericObject& value) {
    const GenericObject minimum = property.getObject().getMinimumValue(property.getPath());
    const GenericObject maximum = property.getObject().getMaximumValue(property.getPath());
    const Norix::SharedPtr<TypeDefinition> type = property.getTypeDefinition();
    if ((!minimum.isValid() && !maximum.isValid()) || !type || !value.isValid()) {
        return Norix::NONE;
    }
    using Operation = TypeDefinition::Operation;
    const Norix::Flags<Operation> supported = type->getSupportedOperations();
    const Scratch candidate(*type, value);
    const Scratch copy(*type, candidate.get());  // the same address would compare equal at once
    // Without this check moves would answer true for such a value whatever the bound, because its
    // result could not equal the value.
    if (!type->areValuesEqual(candidate.get(), copy.get())) {
        return Norix::NONE;
    }
    if (minimum.isValid() && supported.has(Operation::Max) && moves(*type, Operation::Max, candidate, minimum)) {
        return String(u"below the minimum ") << textOf(minimum);
    }
    if (maximum.isValid() && supported.has(Operation::Min) && moves(*type, Operation::Min, candidate, maximum)) {
        return String(u"above the maximum ") << textOf(maximum);
    }
    return Norix::NONE;
}

} // namespace TintworkProbe
