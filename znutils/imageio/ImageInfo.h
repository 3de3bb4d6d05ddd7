#pragma once
// Description of an image as a loader reports it: fifteen 32-bit integers.

#include <cstdint>

namespace ZnUtils {

struct ImageInfo {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitsPerPixel = 0;
  int32_t channels = 0;
  int32_t bytesPerPixel = 0;
  int32_t dataX = 0; ///< data and display windows: OpenEXR only
  int32_t dataY = 0;
  int32_t dataWidth = 0;
  int32_t dataHeight = 0;
  int32_t displayX = 0;
  int32_t displayY = 0;
  int32_t displayWidth = 0;
  int32_t displayHeight = 0;
  int32_t reserved = 1;     ///< 1 in a record a loader initialises itself
  int32_t sampleFormat = 0; ///< 0 unsigned, 1 signed, 2 float (TIFF only)

  /// All fifteen fields 0, `reserved` included.
  void clear() noexcept {
    *this = ImageInfo{};
    reserved = 0;
  }
};

} // namespace ZnUtils
