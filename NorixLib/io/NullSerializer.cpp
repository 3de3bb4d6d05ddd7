/*
 * Gives the serializer that writes nothing its constructor and destructor definitions.
 */
#include "NorixLib/io/NullSerializer.h"

namespace Norix {

NullSerializer::NullSerializer() = default;
NullSerializer::~NullSerializer() = default;

} // namespace Norix
