#include "znutils/imageio/MemoryImageSink.h"

#include <algorithm>
#include <new>

namespace ZnUtils {

void MemoryImageSink::reset() {
  valid_ = false;
  width_ = height_ = 0;
  pages_.clear();
  pages_.shrink_to_fit();
  lastBlock_ = -1;
  lastBlockPtr_ = nullptr;
  allocatedBytes_ = 0;
}

void MemoryImageSink::setSize(int32_t width, int32_t height) {
  ++setSizeCalls_;
  reset();
  outOfMemory_ = false;
  const int64_t count = int64_t(width) * height;
  if (width <= 0 || height <= 0 || count > maxPixels_)
    return;
  if (count > kAddressableBytes / kBytesPerPixel) {
    outOfMemory_ = true;
    return;
  }
  const int64_t blocks = (count + kBlockPixels - 1) / kBlockPixels;
  try {
    pages_.resize(static_cast<std::size_t>((blocks + kPageBlocks - 1) / kPageBlocks));
  } catch (const std::bad_alloc &) {
    outOfMemory_ = true;
    return;
  }
  width_ = width;
  height_ = height;
  valid_ = true;
}

MemoryImageSink::Block *MemoryImageSink::blockFor(int64_t i) {
  const int64_t b = i / kBlockPixels;
  if (b == lastBlock_)
    return lastBlockPtr_;
  Page &page = pages_[static_cast<std::size_t>(b / kPageBlocks)];
  if (!page)
    page.reset(new (std::nothrow) Block[kPageBlocks]);
  if (page) {
    Block &block = page[static_cast<std::size_t>(b % kPageBlocks)];
    if (!block.rgba) {
      const int64_t first = b * kBlockPixels;
      const auto pixels = static_cast<std::size_t>(std::min(kBlockPixels, int64_t(width_) * height_ - first));
      block.rgba.reset(new (std::nothrow) float[pixels * 4]());
      block.packed.reset(new (std::nothrow) uint32_t[pixels]());
      if (block.rgba && block.packed)
        allocatedBytes_ += int64_t(pixels) * kBytesPerPixel;
    }
    if (block.rgba && block.packed) {
      lastBlock_ = b;
      lastBlockPtr_ = &block;
      return &block;
    }
  }
  // Out of storage: the image cannot be kept whole, so none of it is.
  outOfMemory_ = true;
  reset();
  return nullptr;
}

std::vector<float> MemoryImageSink::floats() const {
  std::vector<float> all;
  all.reserve(static_cast<std::size_t>(int64_t(width_) * height_ * 4));
  for (int32_t y = 0; y < height_; ++y)
    for (int32_t x = 0; x < width_; ++x) {
      const float *p = pixel(x, y);
      all.insert(all.end(), p, p + 4);
    }
  return all;
}

void MemoryImageSink::setPixel(int32_t x, int32_t y, uint32_t argb) {
  if (outOfMemory_)
    return;
  if (!inside(x, y)) {
    ++outsideWrites_;
    return;
  }
  const int64_t i = index(x, y);
  Block *block = blockFor(i);
  if (!block)
    return;
  ++packedWrites_;
  const auto at = static_cast<std::size_t>(i % kBlockPixels);
  block->packed[at] = argb;
  float *p = &block->rgba[at * 4];
  p[0] = float((argb >> 16) & 0xFF) / 255.0f;
  p[1] = float((argb >> 8) & 0xFF) / 255.0f;
  p[2] = float(argb & 0xFF) / 255.0f;
  p[3] = float(argb >> 24) / 255.0f;
}

void MemoryImageSink::setPixelFloat(int32_t x, int32_t y, const float *rgba) {
  if (outOfMemory_)
    return;
  if (!inside(x, y)) {
    ++outsideWrites_;
    return;
  }
  const int64_t i = index(x, y);
  Block *block = blockFor(i);
  if (!block)
    return;
  ++floatWrites_;
  float *p = &block->rgba[static_cast<std::size_t>(i % kBlockPixels) * 4];
  for (int c = 0; c < 4; ++c)
    p[c] = rgba[c];
}

} // namespace ZnUtils
