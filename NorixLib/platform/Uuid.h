#pragma once
// Random identifiers and bytes from the system's random source.

#include "NorixLib/base/Export.h"
#include "NorixLib/string/String.h"

namespace Norix {

/// A new random (version 4) UUID as 36 lower-case characters, 8-4-4-4-12;
/// the empty String when the system has no random bytes to give.
NORIX_API String generateUuidAsString();
/// Fills the buffer with random bytes of the system; false on failure.
NORIX_API bool secureRandom(unsigned char* buffer, int count);

} // namespace Norix
