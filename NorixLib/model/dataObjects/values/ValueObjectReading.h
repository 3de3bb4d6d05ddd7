#pragma once
// Inside the values layer: object values read straight from stored data
// into place, for lists of object values. Included by the list objects and
// the value objects' stored form only.

#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/io/Serialization.h"
#include "NorixLib/model/dataObjects/types/TypeDefinition.h"

namespace Norix::DataObjects::Detail {

/// Values of the type are plain value objects (no native declaration), and
/// the deserializer carries no controller loader: a default value of the
/// type followed by its read without type header is then the same as
/// constructDeserializedObject.
NORIX_API bool readsObjectValuesInPlace(const TypeDefinition& type, const Norix::Detail::SerializationContextList& deserializer);

/// Constructs the value object of the type at `address` from the stored
/// data; on failure nothing is constructed there.
NORIX_API void constructDeserializedObject(const SharedPtr<TypeDefinition>& type, void* address, IDeserializer& deserializer);

} // namespace Norix::DataObjects::Detail
