#pragma once
// Ends a state the code cannot go on from with an ordinary Norix::Exception
// whose text names the source position: "NORIX_STOP @ <file>(<line>)".

#include <cstdint>

#include "NorixLib/base/Export.h"

namespace Norix::Detail {

[[noreturn]] NORIX_API void throwStopException(const char* file, int32_t line);

} // namespace Norix::Detail

#define NORIX_STOP() ::Norix::Detail::throwStopException(__FILE__, __LINE__)
