#pragma once
// Helpers shared by the loaders: error values and the bounds of an image.
//
// No image size is refused for being large. What bounds an image is what
// its stored bytes can decode to (storedDataCovers, with the coding's
// largest expansion) and what the sink can allocate as pixels arrive.

#include <cstdint>

#include "znutils/core/ErrorCode.h"
#include "znutils/core/ImageErrors.h"
#include "znutils/imageio/ImageSink.h"

namespace ZnUtils::detail {

/// Largest number of bytes one stored byte decodes to, by coding.
inline constexpr int64_t kVerbatimRatio = 1;
/// deflate (zlib): a 258-byte match in 2 bits.
inline constexpr int64_t kDeflateRatio = 1032;
/// TIFF LZW: a code of at least 9 bits names a string of at most 4096 bytes.
inline constexpr int64_t kLzwRatio = 3641;
/// PackBits: 128 copies from a count byte and a value byte.
inline constexpr int64_t kPackBitsRatio = 64;

/// The image error with its standard text (empty for 0).
inline ErrorCode imageError(int32_t error) {
  ErrorCode result;
  imageErrorToErrorCode(result, error);
  return result;
}

/// 0 when width x height is a size a sink may be asked for: both sides
/// from 1 to 2^31 - 1; 3 otherwise.
inline int32_t checkImageSize(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX)
    return kImageFormatError;
  return kImageNoError;
}

/// a × b for sizes of non-negative factors, INT64_MAX when the product does
/// not fit: a size that large is never covered by the bytes present.
inline int64_t sizeProduct(int64_t a, int64_t b) {
  int64_t product = 0;
  return __builtin_mul_overflow(a, b, &product) ? INT64_MAX : product;
}

/// True when `available` stored bytes (negative: unknown, not checked) can
/// decode to `needed` bytes at `ratio` bytes per stored byte. A small
/// allowance covers the fixed overhead of a coded stream.
inline bool storedDataCovers(int64_t available, int64_t needed, int64_t ratio = kVerbatimRatio) {
  if (available < 0 || needed <= available)
    return true;
  constexpr int64_t kSlack = 64;
  return ratio > 1 && available < INT64_MAX / ratio - kSlack &&
         needed <= (available + kSlack) * ratio;
}

/// Code 2: the file cannot hold the pixels its header announces.
ErrorCode imageDataTooShort(int64_t width, int64_t height, int64_t needed, int64_t available);

/// Error 4 once the sink reports that it could not keep every pixel (its
/// storage ran out while pixels arrived), else 0.
inline int32_t sinkResult(ImageSink &sink) { return sink.isValid() ? kImageNoError : kImageNoMemory; }

} // namespace ZnUtils::detail
