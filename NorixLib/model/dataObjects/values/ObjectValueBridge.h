#pragma once
// Where type definitions meet object values: the load and store step boxes
// a plain value into an object value, or takes one out, through these four
// functions. Object values (ValueObject) and native object declarations
// implement them; until they exist, every such transfer is refused as one
// between incompatible types.

#include "NorixLib/base/Export.h"
#include "NorixLib/model/dataObjects/types/TypeDefinition.h"

namespace Norix::DataObjects::Detail {

/// The object value at `object` (of type `objectType`) stores itself into
/// the target variable.
NORIX_API void storeObjectValueInto(const TypeDefinition& objectType, const void* object,
                                    const TargetVariableReference& target);
/// An object value made from the source variable is assigned, without
/// slicing, to the object value at `object`.
NORIX_API void assignObjectValueFrom(const TypeDefinition& objectType, void* object,
                                     const SourceVariableReference& source);
/// The same for the object value of a native object declaration.
NORIX_API void storeDeclaredObjectInto(const TypeDefinition& objectType, const void* declaration,
                                       const TargetVariableReference& target);
NORIX_API void assignDeclaredObjectFrom(const TypeDefinition& objectType, void* declaration,
                                        const SourceVariableReference& source);

} // namespace Norix::DataObjects::Detail
