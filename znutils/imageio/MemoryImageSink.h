#pragma once
// An ImageSink that keeps the image in memory as four floats per pixel, for
// tools and tests. Pixels from setPixel are stored as their bytes / 255 and
// remembered as packed values as well.
//
// Storage is allocated as pixels arrive, in blocks of kBlockPixels pixels in
// row order, so a file that announces a large image and then ends costs
// only the pixels it delivered. When a block cannot be allocated the sink
// drops the image and isValid turns 0, which the loaders report as error 4.
// A block's storage is not cleared when it is allocated: the block knows how
// many of its leading pixels were written, reads beyond that give zeros, and
// a write past that mark clears only the gap it leaves, so pixels that
// arrive in row order are written once.
//
// Of the two kinds of storage a block writes only the one its pixels
// arrive in (packed values from setPixel and setRow, floats from
// setPixelFloat and setRowFloat): the floats of packed pixels, bytes / 255,
// are filled in when a pixel of the block is first read (once, under a
// lock, so readers on several threads are safe) or a float arrives in it,
// and the packed values of float pixels are zeros, filled in when a packed
// pixel arrives. Both are allocated as before; only their writing waits.
//
// In images of many blocks the blocks just ahead of the one being written
// (at most kPrefetchBlocks) are allocated early and the storage of the
// kind being written is mapped in on a thread of the sink's own
// (detail/StoragePrefetcher.h), so the loader's thread does not stop for a
// page fault on every 4 KiB it writes.
//
// writableRow and writableRowFloat hand a loader the storage of a row that
// one block holds whole (the block counts it as written at once), so that
// a decoded row is converted straight into the sink instead of into a row
// of the loader's own and copied.

#include <cstddef>
#include <cstdint>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "znutils/imageio/ImageSink.h"

namespace ZnUtils {

namespace detail {
class StoragePrefetcher;
}

class MemoryImageSink final : public ImageSink {
public:
  static constexpr int64_t kBlockPixels = int64_t(1) << 16;
  /// Blocks per page of the block table (pages are allocated on first use).
  static constexpr int64_t kPageBlocks = int64_t(1) << 12;
  /// Storage no process can address (x86-64 and AArch64 user space): an
  /// image that needs more is refused at setSize.
  static constexpr int64_t kAddressableBytes = int64_t(1) << 47;
  static constexpr int64_t kBytesPerPixel = 4 * sizeof(float) + sizeof(uint32_t);

  /// maxPixels: sizes above it make isValid report 0 (no limit by default).
  /// Blocks allocated and mapped in ahead of the block being written.
  static constexpr int64_t kPrefetchBlocks = 8;

  explicit MemoryImageSink(int64_t maxPixels = INT64_MAX);
  ~MemoryImageSink() override;
  MemoryImageSink(const MemoryImageSink &) = delete;
  MemoryImageSink &operator=(const MemoryImageSink &) = delete;

  void setSize(int32_t width, int32_t height) override;
  int32_t isValid() override { return valid_ ? 1 : 0; }
  void discard() override { ++discardCount_; }
  void setPixel(int32_t x, int32_t y, uint32_t argb) override;
  void setPixelFloat(int32_t x, int32_t y, const float *rgba) override;
  void setRow(int32_t y, const uint32_t *argb, int32_t count) override;
  void setRowFloat(int32_t y, const float *rgba, int32_t count) override;
  /// Row storage of one block (rows that straddle two blocks get null).
  uint32_t *writableRow(int32_t y, int32_t count) override;
  float *writableRowFloat(int32_t y, int32_t count) override;

  int32_t width() const noexcept { return width_; }
  int32_t height() const noexcept { return height_; }
  /// Red, green, blue, alpha of pixel (x, y) (zeros where none arrived).
  const float *pixel(int32_t x, int32_t y) const {
    static constexpr float kNoPixel[4] = {0, 0, 0, 0};
    const int64_t at = index(x, y) % kBlockPixels;
    const Block *block = findBlock(x, y);
    if (!block || at >= block->written)
      return kNoPixel;
    if (!block->floatsFilled.load(std::memory_order_acquire))
      fillFloatsForReading(*block);
    return &block->rgba[static_cast<std::size_t>(at) * 4];
  }
  /// Packed 0xAARRGGBB of a pixel set through setPixel (0 otherwise).
  uint32_t packed(int32_t x, int32_t y) const {
    const int64_t at = index(x, y) % kBlockPixels;
    const Block *block = findBlock(x, y);
    return block && block->packedFilled && at < block->written ? block->packed[static_cast<std::size_t>(at)] : 0u;
  }
  /// All pixels, four floats each, in row order.
  std::vector<float> floats() const;

  int64_t setSizeCalls() const noexcept { return setSizeCalls_; }
  /// The size the last setSize asked for, kept also when it was refused.
  int32_t askedWidth() const noexcept { return askedWidth_; }
  int32_t askedHeight() const noexcept { return askedHeight_; }
  int64_t discardCount() const noexcept { return discardCount_; }
  int64_t packedWrites() const noexcept { return packedWrites_; }
  int64_t floatWrites() const noexcept { return floatWrites_; }
  /// Writes outside the size set (a loader fault).
  int64_t outsideWrites() const noexcept { return outsideWrites_; }
  /// True once a block of storage could not be allocated.
  bool outOfMemory() const noexcept { return outOfMemory_; }
  /// Bytes of pixel storage allocated so far.
  int64_t allocatedBytes() const noexcept { return allocatedBytes_; }

private:
  struct Block {
    /// One allocation holding both kinds of storage: the floats, then the
    /// packed values.
    std::unique_ptr<std::byte[]> storage;
    float *rgba = nullptr;
    uint32_t *packed = nullptr;
    /// Leading pixels that hold written values or zeros; the rest of the
    /// storage is uninitialised.
    int64_t written = 0;
    /// Whether rgba, and packed, hold the values of the written pixels.
    mutable std::atomic<bool> floatsFilled{false};
    bool packedFilled = false;
  };
  using Page = std::unique_ptr<Block[]>;

  int64_t index(int32_t x, int32_t y) const { return int64_t(y) * width_ + x; }
  bool inside(int32_t x, int32_t y) const {
    return valid_ && x >= 0 && y >= 0 && x < width_ && y < height_;
  }
  /// The block holding pixel i, allocated on first use; null when storage
  /// ran out (the sink is then no longer valid). `packed`: the kind of
  /// storage about to be written, which is mapped in ahead.
  Block *blockFor(int64_t i, bool packed);
  /// Allocates block b's storage unless it has some; false when storage ran out.
  bool allocateBlock(int64_t b);
  /// Allocates the blocks after b (up to kPrefetchBlocks ahead) and has
  /// their storage of the given kind mapped in.
  void prefetchAfter(int64_t b, bool packed);
  /// The block holding pixel (x, y) when it was allocated, else null.
  const Block *findBlock(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
      return nullptr;
    const int64_t b = index(x, y) / kBlockPixels;
    const Page &page = pages_[static_cast<std::size_t>(b / kPageBlocks)];
    if (!page)
      return nullptr;
    const Block &block = page[static_cast<std::size_t>(b % kPageBlocks)];
    return block.storage ? &block : nullptr;
  }
  void reset();
  /// Fills a block's floats from its packed values (the floats of the
  /// pixels written so far), under the lock when a reader asks.
  static void fillFloats(const Block &block);
  void fillFloatsForReading(const Block &block) const;
  /// Makes the storage of the kind a write brings hold the written pixels.
  static void fillFor(Block &block, bool packed);
  /// Storage for pixels [i, i + count) of one block, with everything before
  /// them initialised; null when storage ran out.
  Block *prepareSpan(int64_t i, int64_t count, bool packed);
  /// Row y, pixels 0 .. count - 1, stored by store(block, at, x, n) for
  /// each run of n pixels from x that one block holds from index at;
  /// pixels outside the image are counted, not stored.
  template <class Store>
  void writeRow(int32_t y, int32_t count, bool packed, Store store);
  /// The block holding pixels 0 .. count - 1 of row y, prepared as for a
  /// write of them and `at` their index in it; null when no single block
  /// holds them (or the row is outside the image).
  Block *rowBlock(int32_t y, int32_t count, bool packed, std::size_t &at);
  static void storePacked(Block &block, std::size_t at, uint32_t argb);
  static void storeFloat(Block &block, std::size_t at, const float *rgba);

  int64_t maxPixels_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  bool valid_ = false;
  bool outOfMemory_ = false;
  std::vector<Page> pages_;
  int64_t lastBlock_ = -1;        ///< block of the last write
  Block *lastBlockPtr_ = nullptr; ///< its storage
  int64_t prefetched_ = 0;        ///< blocks before this one were prefetched (or written)
  std::unique_ptr<detail::StoragePrefetcher> prefetcher_;
  int64_t allocatedBytes_ = 0;
  int64_t setSizeCalls_ = 0;
  int32_t askedWidth_ = 0, askedHeight_ = 0;
  int64_t discardCount_ = 0;
  int64_t packedWrites_ = 0;
  int64_t floatWrites_ = 0;
  int64_t outsideWrites_ = 0;
  mutable std::mutex fillLock_; ///< a reader filling a block's floats
};

} // namespace ZnUtils
