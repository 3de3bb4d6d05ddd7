#pragma once
// Debug output of the plug-in (the debugger output on the original
// platform; see platform/DebugOutput.h).

#include "znutils/core/ErrorCode.h"

namespace Farmlink {

/// Formats at most 4095 characters and writes them to the debug output.
void debugPrint(const char *format, ...) ZN_PRINTF_FORMAT(1, 2);

} // namespace Farmlink
