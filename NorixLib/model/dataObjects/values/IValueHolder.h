#pragma once
// The shared, copy-on-write storage of one typed value. Many values share a
// holder; a shared holder is never changed in place. The ...Impl operations
// are reached only through a getter or setter context that the caller has
// set up (ValueContexts.h): the context carries the type, the slot of the
// holder, the path still to walk, the controller context and the flags that
// report reads and changes upward.

#include <cstdint>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/base/Object.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/io/Serialization.h"
#include "NorixLib/model/dataObjects/types/TypeDefinition.h"

namespace Norix::DataObjects {

class IMemoryUsageCollector;
class IValueValidator;
class ValueGetterContext;
class ValueObject;
class ValueSetterContext;

class NORIX_API IValueHolder : public Polymorphic {
public:
    virtual SharedPtr<IValueHolder> clone() const = 0;
    /// The value is produced by a controller (for objects: in some property).
    virtual bool isControlled() const = 0;

    virtual ValueObject getValueImpl(ValueGetterContext& context) const = 0;
    virtual void storeValueImpl(ValueGetterContext& context, const TargetVariableReference& target) const = 0;
    virtual void setValueImpl(ValueSetterContext& context, const ValueObject& source) = 0;
    virtual void resetValueImpl(ValueSetterContext& context) = 0;
    virtual void loadValueImpl(ValueSetterContext& context, const SourceVariableReference& source) = 0;
    virtual void validateValueImpl(ValueSetterContext& context, const IValueValidator& validator) = 0;
    virtual void visitPropertyImpl(ValueGetterContext& context,
                                   const Function<void(ValueGetterContext&)>& callback) const = 0;
    virtual void mutatePropertyImpl(ValueSetterContext& context,
                                    const Function<void(ValueSetterContext&)>& callback) = 0;
    virtual void serializeImpl(ValueGetterContext& context, ISerializer& serializer) const = 0;
    virtual void deserializeImpl(ValueSetterContext& context, IDeserializer& deserializer) = 0;
    virtual bool areValuesEqualImpl(ValueGetterContext& context, const SharedPtr<IValueHolder>& other) const = 0;
    virtual void collectMemoryUsageImpl(ValueGetterContext& context, IMemoryUsageCollector& collector) const = 0;

protected:
    /// This holder is in the context's slot and the context's path, if any,
    /// starts with a property of the context's object type.
    bool checkContext(const ValueGetterContext& context) const;
    /// The same, and the holder may be written in place (not shared beyond
    /// the slot and the context's saved reference).
    bool checkContext(const ValueSetterContext& context) const;
};

/// A holder of the type's default: an object holder for object types, else
/// a simple holder.
NORIX_API SharedPtr<IValueHolder> makeValueHolder(const SharedPtr<TypeDefinition>& type);
/// A simple holder of the default value of any type.
NORIX_API SharedPtr<IValueHolder> makeSimpleValueHolder(const SharedPtr<TypeDefinition>& type);

} // namespace Norix::DataObjects
