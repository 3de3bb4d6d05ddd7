/*
 * Turns image loader error numbers and printf-style messages into ErrorCode records.
 */
#include "znutils/core/ImageErrors.h"

#include <cstdarg>
#include <cstdio>

#include "znutils/core/CLocale.h"

namespace ZnUtils {

const char *imageErrorText(int32_t error) {
  // Indexed by ImageError, so the order must follow the enum: 3 gives "error in file format".
  static const char *const kTexts[] = {
      "no error",       "cannot open file",         "error reading file", "error in file format",
      "cannot allocate memory", "format is not supported", "internal error", "error writing file",
  };
  if (error < 0 || error >= static_cast<int32_t>(sizeof kTexts / sizeof kTexts[0]))
    return "unknown error";
  return kTexts[error];
}

void imageErrorToErrorCode(ErrorCode &result, int32_t error) {
  // Returning here leaves whatever result already holds.
  if (error == kImageNoError) return;
  result = ErrorCode(nullptr, error, "%s", imageErrorText(error));
}

void makeFormattedError(ErrorCode &result, const char *context, int32_t code, const char *format,
                        ...) {
  char message[512] = {};
  if (format) {
    const CLocaleScope c;
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
  }
  // The finished message goes in through %s, so a percent sign in it is not read as a format
  // again; beyond 511 characters it is cut.
  if (format)
    result = ErrorCode(context, code, "%s", message);
  else
    result = ErrorCode(context, code, nullptr);
}

} // namespace ZnUtils
