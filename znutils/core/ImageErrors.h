#pragma once
// Error numbers of the image loaders and their texts.

#include <cstdint>

#include "znutils/core/ErrorCode.h"

namespace ZnUtils {

enum ImageError : int32_t {
  kImageNoError = 0,
  kImageCannotOpen = 1,
  kImageReadError = 2,
  kImageFormatError = 3,
  kImageNoMemory = 4,
  kImageUnsupported = 5,
  kImageInternalError = 6,
  kImageWriteError = 7,
};

/// "no error" ... "error writing file"; "unknown error" for other numbers.
const char *imageErrorText(int32_t error);
/// 0 leaves result empty; otherwise one record without operation name, the
/// number as code and its text.
void imageErrorToErrorCode(ErrorCode &result, int32_t error);

} // namespace ZnUtils
