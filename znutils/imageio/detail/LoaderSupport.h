#pragma once
// Helpers shared by the loaders: error values and image size limits.

#include <cstdint>

#include "znutils/core/ErrorCode.h"
#include "znutils/core/ImageErrors.h"

namespace ZnUtils::detail {

/// Largest image a loader hands to a sink: 2^28 pixels (16384 x 16384).
inline constexpr int64_t kMaxImagePixels = int64_t(1) << 28;
/// Largest side of an image.
inline constexpr int64_t kMaxImageSide = int64_t(1) << 20;

/// The image error with its standard text (empty for 0).
inline ErrorCode imageError(int32_t error) {
  ErrorCode result;
  imageErrorToErrorCode(result, error);
  return result;
}

/// 0 when width x height is a size a sink may be asked for; 3 for an empty
/// or negative side, 4 for an image beyond the limits above.
inline int32_t checkImageSize(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0)
    return kImageFormatError;
  if (width > kMaxImageSide || height > kMaxImageSide || width * height > kMaxImagePixels)
    return kImageNoMemory;
  return kImageNoError;
}

} // namespace ZnUtils::detail
