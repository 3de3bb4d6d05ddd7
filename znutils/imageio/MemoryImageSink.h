#pragma once
// An ImageSink that keeps the image in memory as four floats per pixel, for
// tools and tests. Pixels from setPixel are stored as their bytes / 255 and
// remembered as packed values as well.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "znutils/imageio/ImageSink.h"

namespace ZnUtils {

class MemoryImageSink final : public ImageSink {
public:
  /// maxPixels: sizes above it make isValid report 0.
  explicit MemoryImageSink(int64_t maxPixels = int64_t(1) << 28) : maxPixels_(maxPixels) {}

  void setSize(int32_t width, int32_t height) override;
  int32_t isValid() override { return valid_ ? 1 : 0; }
  void discard() override { ++discardCount_; }
  void setPixel(int32_t x, int32_t y, uint32_t argb) override;
  void setPixelFloat(int32_t x, int32_t y, const float *rgba) override;

  int32_t width() const noexcept { return width_; }
  int32_t height() const noexcept { return height_; }
  /// Red, green, blue, alpha of pixel (x, y).
  const float *pixel(int32_t x, int32_t y) const { return &rgba_[index(x, y) * 4]; }
  /// Packed 0xAARRGGBB of a pixel set through setPixel (0 otherwise).
  uint32_t packed(int32_t x, int32_t y) const { return packed_[index(x, y)]; }
  const std::vector<float> &floats() const noexcept { return rgba_; }

  int64_t setSizeCalls() const noexcept { return setSizeCalls_; }
  int64_t discardCount() const noexcept { return discardCount_; }
  int64_t packedWrites() const noexcept { return packedWrites_; }
  int64_t floatWrites() const noexcept { return floatWrites_; }
  /// Writes outside the size set (a loader fault).
  int64_t outsideWrites() const noexcept { return outsideWrites_; }

private:
  std::size_t index(int32_t x, int32_t y) const { return size_t(y) * std::size_t(width_) + std::size_t(x); }
  bool inside(int32_t x, int32_t y) const {
    return valid_ && x >= 0 && y >= 0 && x < width_ && y < height_;
  }

  int64_t maxPixels_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  bool valid_ = false;
  std::vector<float> rgba_;
  std::vector<uint32_t> packed_;
  int64_t setSizeCalls_ = 0;
  int64_t discardCount_ = 0;
  int64_t packedWrites_ = 0;
  int64_t floatWrites_ = 0;
  int64_t outsideWrites_ = 0;
};

} // namespace ZnUtils
