#pragma once
// The operator tables of the built-in types "object" (GenericObject, a
// value object: representation shared with object types) and "list"
// (GenericList, a list object: representation shared with list types).
// Neither supports an operation; their stored forms are those of the value
// object and the list object.

#include "NorixLib/model/dataObjects/native/GenericList.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/model/dataObjects/native/builtin/TypeOperators.h"

namespace Norix::DataObjects {

template <>
struct ValueOperations<GenericObject> : DefaultValueOperations<GenericObject> {
    static constexpr UnderlyingValueKind kUnderlyingKind = UnderlyingValueKind::ValueObject;
    static constexpr bool kTrivial = false;
    static void collectMemory(const GenericObject& value, IMemoryUsageCollector& collector) {
        value.getValueObject().collectMemoryUsage(collector);
    }
};

template <>
struct ValueOperations<GenericList> : DefaultValueOperations<GenericList> {
    static constexpr UnderlyingValueKind kUnderlyingKind = UnderlyingValueKind::List;
    static constexpr bool kTrivial = false;
    static void collectMemory(const GenericList& value, IMemoryUsageCollector& collector) {
        value.getListObject().collectMemoryUsage(collector);
    }
};

} // namespace Norix::DataObjects
