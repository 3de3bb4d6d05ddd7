/*
 * Turns printf-style calls into a single vprint call each, so an implementation of vprint sees the
 * output of every method here, including error chains that arrive through print.
 */
#include "zuno/dr/RendererObjects.h"

namespace Zuno {

void ProgressCallback::print(int level, const char *format, ...) {
  va_list args;
  va_start(args, format);
  vprint(level, format, args);
  va_end(args);
}

// A variadic function cannot pass its "..." on, so each expansion opens its own va_list.
// ZUNO_LOG_AT(debug, kLogDebug) defines ProgressCallback::debug.
#define ZUNO_LOG_AT(name, level)                                                                   \
  void ProgressCallback::name(const char *format, ...) {                                           \
    va_list args;                                                                                  \
    va_start(args, format);                                                                        \
    vprint(level, format, args);                                                                   \
    va_end(args);                                                                                  \
  }
ZUNO_LOG_AT(debug, kLogDebug)
ZUNO_LOG_AT(warning, kLogWarning)
ZUNO_LOG_AT(error, kLogError)
ZUNO_LOG_AT(info, kLogInfo)
#undef ZUNO_LOG_AT

void ProgressCallback::printErrorCode(const ZnUtils::ErrorCode &code) {
  // Follows the chain from head through cause, one line per record; an empty chain prints nothing.
  for (const ZnUtils::ErrorCode::Record *r = code.head(); r; r = r->cause)
    print(kLogError, "[%s] %d: %s", r->context ? r->context : "", r->code, r->message);
}

} // namespace Zuno
