#pragma once
// The member of a declared structure that stands for one property. It holds
// no value: bound to its PropertyDefinition, it finds its owning object
// declaration by the declaration offset the definition records, and from
// there the root value, and runs every read and write on that value along
// the path from the root to the property. Every operation but setup needs a
// bound declaration.

#include <cstdint>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/model/dataObjects/types/PropertyPath.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"
#include "NorixLib/utility/CallbackList.h"

namespace Norix {
class ISerializer;
class IDeserializer;
} // namespace Norix

namespace Norix::DataObjects {

class ControllerContext;
class PropertyDefinition;

class NORIX_API PropertyDeclarationBase {
public:
    PropertyDeclarationBase() noexcept = default;
    PropertyDeclarationBase(const PropertyDeclarationBase&) = delete;
    PropertyDeclarationBase& operator=(const PropertyDeclarationBase&) = delete;

    /// Binds the declaration.
    void setup(const PropertyDefinition& definition) noexcept { m_definition = &definition; }
    const PropertyDefinition* getDefinition() const noexcept { return m_definition; }

    /// The root value; `path` gains the owner's path, then this property.
    ValueObject& locateObject(PropertyPath& path);
    const ValueObject& locateObject(PropertyPath& path) const;
    PropertyPath getPath() const;

    ValueObject getValue(const ControllerContext* context = nullptr) const;
    /// For an animated property, the key at the context's time.
    void setValue(const ValueObject& value, const ControllerContext* context = nullptr);
    void loadValue(const SourceVariableReference& source, const ControllerContext* context = nullptr);
    void storeValue(const TargetVariableReference& target, const ControllerContext* context = nullptr) const;
    void resetValue();
    /// The stored value, a controller included, not evaluated.
    ValueObject getObject() const;
    void setObject(const ValueObject& value);
    void serializeValue(ISerializer& serializer, const ControllerContext* context = nullptr) const;
    void deserializeValue(IDeserializer& deserializer, const ControllerContext* context = nullptr);
    void mutate(const Function<void(ValueSetterContext&)>& function, const ControllerContext* context = nullptr);
    void visit(const Function<void(ValueGetterContext&)>& function, const ControllerContext* context = nullptr) const;
    /// Stores the value into the variable, calls `edit`, loads the variable
    /// back: for an animated property once per key, in time order.
    void transform(const TargetVariableReference& variable, const Function<void()>& edit,
                   const ControllerContext* context = nullptr);
    /// Copies the other property's value here; nothing when both locate the
    /// same property of the same value.
    void assign(const PropertyDeclarationBase& other);
    /// Called after each change that leaves the property's value different
    /// from the value last seen (changes of other properties do not count).
    CallbackLifetime addObserver(Function<void()> observer) const;

    /// Values of the property's type holding the definition's default,
    /// minimum or maximum; empty values when it has none.
    ValueObject getDefaultValue() const;
    ValueObject getMinimumValue() const;
    ValueObject getMaximumValue() const;

protected:
    ~PropertyDeclarationBase() = default;

    bool isAnimated() const;
    bool hasAnimationKey(Optional<int64_t> time = NONE) const;
    Stack<int64_t> getAnimationKeyTimes() const;
    /// True when the property was not animated.
    bool makeAnimated(Optional<int64_t> time = NONE);
    /// True when it was animated; the value at the time stays.
    bool clearAnimated(Optional<int64_t> time = NONE);
    void setAnimationKey(Optional<int64_t> time = NONE);
    void clearAnimationKey(Optional<int64_t> time = NONE);

private:
    const PropertyDefinition* m_definition = nullptr;
};

} // namespace Norix::DataObjects
