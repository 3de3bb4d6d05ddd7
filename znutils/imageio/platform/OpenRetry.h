#pragma once
// Operating-system side of opening image files with retry: which failures a
// later attempt may mend, the clock that spreads the attempts, the sleep.

#include <cstdint>

namespace ZnUtils::Platform {

/// The system's own error number after a failed open (errno here: Linux has
/// a single error number).
int32_t lastSystemError();
/// True for failures that a later attempt can mend (the file is busy or the
/// call was interrupted). A name that cannot be opened (missing, invalid,
/// refused) is never retried.
bool isTransientOpenError(int32_t errnoValue, int32_t systemError);
/// Milliseconds of a monotonic clock, wrapping at 2^32.
uint32_t tickCountMs();
void sleepMs(uint32_t milliseconds);

} // namespace ZnUtils::Platform
