/*
 * Formats a printf-style message into a fixed stack buffer and passes it to the platform's debug
 * output.
 */
#include "plugins/farmlink/util/DebugPrint.h"

#include <cstdarg>
#include <cstdio>

#include "plugins/farmlink/platform/DebugOutput.h"

namespace Farmlink {

void debugPrint(const char *format, ...) {
  char buffer[4096];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  Platform::writeDebugOutput(buffer);
}

} // namespace Farmlink
