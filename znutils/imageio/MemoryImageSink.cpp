#include "znutils/imageio/MemoryImageSink.h"

#include <new>

namespace ZnUtils {

void MemoryImageSink::setSize(int32_t width, int32_t height) {
  ++setSizeCalls_;
  valid_ = false;
  width_ = height_ = 0;
  rgba_.clear();
  packed_.clear();
  const int64_t count = int64_t(width) * height;
  if (width <= 0 || height <= 0 || count > maxPixels_)
    return;
  try {
    rgba_.assign(static_cast<std::size_t>(count) * 4, 0.0f);
    packed_.assign(static_cast<std::size_t>(count), 0u);
  } catch (const std::bad_alloc &) {
    rgba_.clear();
    packed_.clear();
    return;
  }
  width_ = width;
  height_ = height;
  valid_ = true;
}

void MemoryImageSink::setPixel(int32_t x, int32_t y, uint32_t argb) {
  if (!inside(x, y)) {
    ++outsideWrites_;
    return;
  }
  ++packedWrites_;
  const std::size_t i = index(x, y);
  packed_[i] = argb;
  float *p = &rgba_[i * 4];
  p[0] = float((argb >> 16) & 0xFF) / 255.0f;
  p[1] = float((argb >> 8) & 0xFF) / 255.0f;
  p[2] = float(argb & 0xFF) / 255.0f;
  p[3] = float(argb >> 24) / 255.0f;
}

void MemoryImageSink::setPixelFloat(int32_t x, int32_t y, const float *rgba) {
  if (!inside(x, y)) {
    ++outsideWrites_;
    return;
  }
  ++floatWrites_;
  float *p = &rgba_[index(x, y) * 4];
  for (int c = 0; c < 4; ++c)
    p[c] = rgba[c];
}

} // namespace ZnUtils
