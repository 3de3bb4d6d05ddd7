/*
 * Builds the error record for a failed allocation, with two formats so that a null file never
 * reaches %s.
 */
#include "znutils/core/OutOfMemory.h"

namespace ZnUtils {

ErrorCode outOfMemoryError(const char *context, const char *doing, const char *file, ErrorCode cause) {
  if (!file)
    return ErrorCode::chain(cause, context, kOutOfMemoryCode, "Out of memory while %s", doing);
  return ErrorCode::chain(cause, context, kOutOfMemoryCode, "Out of memory while %s \"%s\"", doing, file);
}

} // namespace ZnUtils
