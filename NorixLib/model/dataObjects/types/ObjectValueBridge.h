#pragma once
// Where type definitions meet the values layer, which builds on this one:
// object values (ValueObject), their holders and the list objects of list
// types live there. The type side reaches them only through these
// functions, defined beside them (values/ObjectValueBridge.cpp,
// values/ListTypeOperators.cpp), and names holders by a forward declaration.

#include <cstdint>

#include "NorixLib/base/AutoPtr.h"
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

/// Size and alignment of a ListObject, the value of list types, and the
/// operator table of the list type of `element`.
NORIX_API uint64_t listObjectSize() noexcept;
NORIX_API uint64_t listObjectAlignment() noexcept;
NORIX_API AutoPtr<NontrivialTypeDefinition::ITypeOperators> makeListTypeOperators(SharedPtr<TypeDefinition> element);

} // namespace Detail
} // namespace Norix::DataObjects
