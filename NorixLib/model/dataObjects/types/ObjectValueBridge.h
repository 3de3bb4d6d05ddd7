#pragma once
// Where type definitions meet object values. Object values (ValueObject) and
// their holders live in the values layer, which builds on this one; the type
// side reaches them only through these functions, which are defined beside
// the value objects (values/ObjectValueBridge.cpp). Holders are named here
// by a forward declaration only.

#include <cstdint>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/model/dataObjects/types/TypeDefinition.h"

namespace Norix::DataObjects {

class IValueHolder;
class ObjectDefinition;

namespace Detail {

/// The object value at `object` (of type `objectType`) stores itself into
/// the target variable.
NORIX_API void storeObjectValueInto(const TypeDefinition& objectType, const void* object,
                                    const TargetVariableReference& target);
/// An object value made from the source variable is assigned, without
/// slicing, to the object value at `object`.
NORIX_API void assignObjectValueFrom(const TypeDefinition& objectType, void* object,
                                     const SourceVariableReference& source);
/// The same for the object value of a native object declaration (its first
/// member is its ValueObject).
NORIX_API void storeDeclaredObjectInto(const TypeDefinition& objectType, const void* declaration,
                                       const TargetVariableReference& target);
NORIX_API void assignDeclaredObjectFrom(const TypeDefinition& objectType, void* declaration,
                                        const SourceVariableReference& source);

/// The type of the ValueObject at the address (null for the invalid value).
NORIX_API const TypeDefinition* objectValueType(const void* value) noexcept;

/// Size and alignment of a ValueObject.
NORIX_API uint64_t valueObjectSize() noexcept;
NORIX_API uint64_t valueObjectAlignment() noexcept;

/// The value operations of object types over the ValueObject at an address.
NORIX_API void constructObjectValue(const ObjectDefinition& type, void* address);
NORIX_API void constructCopyObjectValue(void* address, const void* source);
NORIX_API void destructObjectValue(void* address) noexcept;
NORIX_API bool areObjectValuesEqual(const void* a, const void* b);
NORIX_API void copyObjectValue(void* destination, const void* source);
NORIX_API bool loadObjectValue(void* destination, const SourceVariableReference& source);
NORIX_API void storeObjectValue(const void* value, const TargetVariableReference& target);
NORIX_API void serializeObjectValue(const void* value, ISerializer& serializer);
NORIX_API void deserializeObjectValue(void* value, IDeserializer& deserializer);
NORIX_API void collectObjectValueMemory(const void* value, IMemoryUsageCollector& collector);

/// A holder of the type's default value (makeValueHolder).
NORIX_API SharedPtr<IValueHolder> makeValueHolderFor(const SharedPtr<TypeDefinition>& type);
/// Loads `source` into the holder in `slot` (made first when empty, cloned
/// first when shared) inside a setter scope that commits into the slot.
NORIX_API void loadIntoHolder(SharedPtr<IValueHolder>& slot, const SharedPtr<TypeDefinition>& type,
                              const SourceVariableReference& source);
/// The address of the value a simple holder keeps; null for other holders.
NORIX_API const void* simpleHolderData(const IValueHolder* holder) noexcept;

} // namespace Detail
} // namespace Norix::DataObjects
