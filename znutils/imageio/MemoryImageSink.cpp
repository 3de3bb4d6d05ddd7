/*
 * Keeps a decoded image in blocks of 65536 pixels that are allocated as pixels arrive, each with
 * room for packed values and for floats. Writes check the bounds and then go through prepareSpan,
 * which finds or allocates the block, brings the arriving kind of storage up to date and zeroes
 * any gap; the caller must then store the whole span it named. Reads of floats not yet derived
 * from packed values come back here and fill them under fillLock_. Pixels are kept only after a
 * setSize that succeeded, and a failed block allocation drops the whole image until the next
 * setSize.
 */
#include "znutils/imageio/MemoryImageSink.h"

#include <algorithm>
#include <new>

#include "znutils/imageio/detail/StoragePrefetcher.h"

namespace ZnUtils {

namespace {

/// byte / 255 for every byte value, as the packed pixels are stored.
struct ByteUnits {
  float value[256];
  ByteUnits() {
    for (int i = 0; i < 256; ++i)
      value[i] = float(i) / 255.0f;
  }
};
const ByteUnits kByteUnits;

// Reorders as well as scales: 0x80FF0000 becomes {1, 0, 0, 0.502}, alpha last.
inline void unpack(float *p, uint32_t argb) {
  p[0] = kByteUnits.value[(argb >> 16) & 0xFF];
  p[1] = kByteUnits.value[(argb >> 8) & 0xFF];
  p[2] = kByteUnits.value[argb & 0xFF];
  p[3] = kByteUnits.value[argb >> 24];
}

inline void storePackedValue(uint32_t *packed, float *p, uint32_t argb) {
  *packed = argb;
  unpack(p, argb);
}

} // namespace

MemoryImageSink::MemoryImageSink(int64_t maxPixels) : maxPixels_(maxPixels) {}

MemoryImageSink::~MemoryImageSink() {
  // The prefetcher stops touching the blocks before they are freed.
  prefetcher_.reset();
}

// Until the floats are filled only the packed value is stored, as fillFloats derives the rest
// later; afterwards both must be written, since nothing derives them again.
void MemoryImageSink::storePacked(Block &block, std::size_t at, uint32_t argb) {
  if (block.floatsFilled.load(std::memory_order_relaxed))
    storePackedValue(&block.packed[at], &block.rgba[at * 4], argb);
  else
    block.packed[at] = argb;
}

void MemoryImageSink::storeFloat(Block &block, std::size_t at, const float *rgba) {
  float *p = &block.rgba[at * 4];
  for (int c = 0; c < 4; ++c)
    p[c] = rgba[c];
  // A float pixel reads as packed 0, so the value of a packed pixel overwritten here must not
  // survive.
  if (block.packedFilled)
    block.packed[at] = 0;
}

void MemoryImageSink::fillFloats(const Block &block) {
  // Pixels written so far are packed ones (or gaps, packed zeros).
  if (block.packedFilled)
    for (std::size_t k = 0; k < std::size_t(block.written); ++k)
      unpack(&block.rgba[4 * k], block.packed[k]);
  // Pairs with the acquire load in pixel(): a reader that sees true also sees the floats written
  // above.
  block.floatsFilled.store(true, std::memory_order_release);
}

void MemoryImageSink::fillFloatsForReading(const Block &block) const {
  const std::lock_guard<std::mutex> lock(fillLock_);
  // Tested again under the lock because several readers can pass the unlocked test in pixel()
  // together; only the first one fills.
  if (!block.floatsFilled.load(std::memory_order_acquire))
    fillFloats(block);
}

// Works on the pixels below block.written, so it has to run before that mark is raised. A block
// with 10 packed pixels that receives a float gets those 10 converted first.
void MemoryImageSink::fillFor(Block &block, bool packed) {
  if (packed && !block.packedFilled) {
    // Pixels written so far are float ones (or gaps): packed zeros.
    std::fill(&block.packed[0], &block.packed[static_cast<std::size_t>(block.written)], 0u);
    block.packedFilled = true;
  } else if (!packed && !block.floatsFilled.load(std::memory_order_relaxed)) {
    fillFloats(block);
  }
}

void MemoryImageSink::reset() {
  // Comes before the pages go, because the ranges requested in prefetchAfter point into their
  // blocks.
  if (prefetcher_)
    prefetcher_->cancel();
  prefetched_ = 0;
  valid_ = false;
  width_ = height_ = 0;
  pages_.clear();
  pages_.shrink_to_fit();
  // The cached pointer leads into a freed page, so it must be forgotten together with the pages.
  lastBlock_ = -1;
  lastBlockPtr_ = nullptr;
  allocatedBytes_ = 0;
}

void MemoryImageSink::setSize(int32_t width, int32_t height) {
  ++setSizeCalls_;
  askedWidth_ = width;
  askedHeight_ = height;
  reset();
  outOfMemory_ = false;
  // Widened before multiplying: 65536 x 65536 would overflow 32 bits. A size refused below leaves
  // valid_ false, so later writes count as outside ones unless outOfMemory_ is set.
  const int64_t count = int64_t(width) * height;
  if (width <= 0 || height <= 0 || count > maxPixels_)
    return;
  // Divides the limit instead of multiplying count, which can be near 2^62 and would overflow when
  // multiplied by 20.
  if (count > kAddressableBytes / kBytesPerPixel) {
    outOfMemory_ = true;
    return;
  }
  // Rounds up: 1000 x 1000 pixels need 16 blocks and so one page. Only the table of null pages is
  // allocated here.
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

bool MemoryImageSink::allocateBlock(int64_t b) {
  Page &page = pages_[static_cast<std::size_t>(b / kPageBlocks)];
  if (!page)
    page.reset(new (std::nothrow) Block[kPageBlocks]);
  if (!page)
    return false;
  Block &block = page[static_cast<std::size_t>(b % kPageBlocks)];
  if (!block.storage) {
    const int64_t first = b * kBlockPixels;
    // The last block is cut to the image: for 1000 x 1000 pixels, block 15 holds 1000000 - 983040
    // = 16960.
    const auto pixels = static_cast<std::size_t>(std::min(kBlockPixels, int64_t(width_) * height_ - first));
    block.storage.reset(new (std::nothrow) std::byte[pixels * std::size_t(kBytesPerPixel)]);
    block.written = 0;
    block.packedFilled = false;
    block.floatsFilled.store(false, std::memory_order_relaxed);
    if (!block.storage)
      return false;
    block.rgba = reinterpret_cast<float *>(block.storage.get());
    block.packed = reinterpret_cast<uint32_t *>(block.storage.get() + pixels * 4 * sizeof(float));
    allocatedBytes_ += int64_t(pixels) * kBytesPerPixel;
  }
  return true;
}

void MemoryImageSink::prefetchAfter(int64_t b, bool packed) {
  const int64_t blocks = (int64_t(width_) * height_ + kBlockPixels - 1) / kBlockPixels;
  // Small images gain nothing from a thread.
  if (blocks <= 2 * kPrefetchBlocks)
    return;
  // The blocks ahead are taken half the lookahead at a time, all of them
  // allocated before any is handed to the prefetcher, and only while it is
  // idle: an allocation may change the process's memory map, which waits
  // while the prefetcher maps storage in. A writer faster than the mapping
  // in (one copying rows it decoded ahead) thus allocates and maps in its
  // blocks itself until the prefetcher is idle again.
  if (prefetched_ > b + kPrefetchBlocks / 2)
    return;
  if (!prefetcher_) {
    prefetcher_.reset(new (std::nothrow) detail::StoragePrefetcher);
    if (!prefetcher_) {
      // Leaves later calls nothing to take, as `first` then lies past the last block.
      prefetched_ = blocks;
      return;
    }
  } else if (prefetcher_->busy()) {
    return;
  }
  // From block 0 this takes blocks 1 to 8 and sets prefetched_ to 9; the next batch, 9 to 13,
  // waits until the writer reaches block 5. Near the image's end the range can be empty.
  const int64_t first = std::max(prefetched_, b + 1);
  const int64_t last = std::min(blocks - 1, b + kPrefetchBlocks);
  for (int64_t k = first; k <= last; ++k) {
    // Storage ahead that cannot be had is left to the writer, which then
    // finds out itself whether the image fits.
    if (!allocateBlock(k)) {
      prefetched_ = blocks;
      return;
    }
  }
  // Large enough, since first is at least b + 1 and last at most b + 8.
  detail::StoragePrefetcher::Range ranges[kPrefetchBlocks];
  std::size_t count = 0;
  for (int64_t k = first; k <= last; ++k) {
    Block &block = pages_[static_cast<std::size_t>(k / kPageBlocks)][static_cast<std::size_t>(k % kPageBlocks)];
    const auto pixels = static_cast<std::size_t>(std::min(kBlockPixels, int64_t(width_) * height_ - k * kBlockPixels));
    ranges[count++] = packed ? detail::StoragePrefetcher::Range{block.packed, pixels * sizeof(uint32_t)}
                             : detail::StoragePrefetcher::Range{block.rgba, pixels * 4 * sizeof(float)};
  }
  prefetcher_->request(std::span(ranges, count));
  prefetched_ = std::max(prefetched_, last + 1);
}

MemoryImageSink::Block *MemoryImageSink::blockFor(int64_t i, bool packed) {
  const int64_t b = i / kBlockPixels;
  // Writes in row order mostly stay in one block, so this skips the table lookup and the prefetch
  // test.
  if (b == lastBlock_)
    return lastBlockPtr_;
  if (allocateBlock(b)) {
    Block &block = pages_[static_cast<std::size_t>(b / kPageBlocks)][static_cast<std::size_t>(b % kPageBlocks)];
    lastBlock_ = b;
    lastBlockPtr_ = &block;
    prefetchAfter(b, packed);
    return &block;
  }
  // Out of storage: the image cannot be kept whole, so none of it is.
  outOfMemory_ = true;
  // Clears valid_ but leaves outOfMemory_ set, so the remaining writes return at once and are not
  // counted as outside.
  reset();
  return nullptr;
}

// The span must not cross a block boundary; writeRow splits rows and rowBlock refuses them to
// ensure that.
MemoryImageSink::Block *MemoryImageSink::prepareSpan(int64_t i, int64_t count, bool packed) {
  Block *block = blockFor(i, packed);
  if (!block)
    return nullptr;
  fillFor(*block, packed);
  const int64_t at = i % kBlockPixels;
  // With 10 pixels written and a write at 15, pixels 10 to 14 are zeroed in each kind of storage
  // in use; they would otherwise be read uninitialised once the mark passes them.
  if (at > block->written) {
    if (block->floatsFilled.load(std::memory_order_relaxed))
      std::fill(&block->rgba[static_cast<std::size_t>(block->written) * 4],
                &block->rgba[static_cast<std::size_t>(at) * 4], 0.0f);
    if (block->packedFilled)
      std::fill(&block->packed[static_cast<std::size_t>(block->written)],
                &block->packed[static_cast<std::size_t>(at)], 0u);
  }
  // The maximum keeps the mark in place when an earlier pixel is written again.
  block->written = std::max(block->written, at + count);
  return block;
}

// Goes through pixel(), so pixels that never arrived come out as zeros; without a valid image the
// result is empty.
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
  Block *block = prepareSpan(i, 1, true);
  if (!block)
    return;
  ++packedWrites_;
  storePacked(*block, static_cast<std::size_t>(i % kBlockPixels), argb);
}

void MemoryImageSink::setPixelFloat(int32_t x, int32_t y, const float *rgba) {
  if (outOfMemory_)
    return;
  if (!inside(x, y)) {
    ++outsideWrites_;
    return;
  }
  const int64_t i = index(x, y);
  Block *block = prepareSpan(i, 1, false);
  if (!block)
    return;
  ++floatWrites_;
  storeFloat(*block, static_cast<std::size_t>(i % kBlockPixels), rgba);
}

// Cuts the row at block boundaries. With width 1000, row 65 starts at index 65000, so 536 pixels
// go to block 0 and 464 to block 1.
template <class Store>
void MemoryImageSink::writeRow(int32_t y, int32_t count, bool packed, Store store) {
  if (outOfMemory_)
    return;
  const int32_t inRow = valid_ && y >= 0 && y < height_ ? std::min(std::max(count, 0), width_) : 0;
  // A count of 120 on a row 100 wide stores 100 and adds 20 here; a row outside the image adds its
  // full count.
  outsideWrites_ += std::max(count, 0) - inRow;
  for (int32_t x = 0; x < inRow;) {
    const int64_t i = index(x, y);
    const int64_t at = i % kBlockPixels;
    const int32_t n = int32_t(std::min<int64_t>(inRow - x, kBlockPixels - at));
    Block *block = prepareSpan(i, n, packed);
    if (!block)
      return;
    store(*block, static_cast<std::size_t>(at), x, n);
    x += n;
  }
}

void MemoryImageSink::setRow(int32_t y, const uint32_t *argb, int32_t count) {
  writeRow(y, count, true, [&](Block &block, std::size_t at, int32_t x, int32_t n) {
    // Counted per run, so a row cut short by a failed allocation counts only what was stored.
    packedWrites_ += n;
    uint32_t *packed = &block.packed[at];
    if (!block.floatsFilled.load(std::memory_order_relaxed)) {
      std::copy(argb + x, argb + x + n, packed);
      return;
    }
    float *p = &block.rgba[at * 4];
    for (int32_t k = 0; k < n; ++k)
      storePackedValue(packed + k, p + 4 * k, argb[x + k]);
  });
}

void MemoryImageSink::setRowFloat(int32_t y, const float *rgba, int32_t count) {
  writeRow(y, count, false, [&](Block &block, std::size_t at, int32_t x, int32_t n) {
    floatWrites_ += n;
    // Needs no test of floatsFilled, because fillFor has already set it for a float write.
    std::copy(rgba + 4 * std::size_t(x), rgba + 4 * std::size_t(x + n), &block.rgba[at * 4]);
    if (block.packedFilled)
      std::fill(&block.packed[at], &block.packed[at + std::size_t(n)], 0u);
  });
}

MemoryImageSink::Block *MemoryImageSink::rowBlock(int32_t y, int32_t count, bool packed, std::size_t &at) {
  if (outOfMemory_ || !valid_ || y < 0 || y >= height_ || count <= 0 || count > width_)
    return nullptr;
  const int64_t i = index(0, y);
  // Refused before anything is prepared, so the caller can still send the row through setRow or
  // setRowFloat.
  if (i % kBlockPixels + count > kBlockPixels)
    return nullptr;
  at = static_cast<std::size_t>(i % kBlockPixels);
  return prepareSpan(i, count, packed);
}

uint32_t *MemoryImageSink::writableRow(int32_t y, int32_t count) {
  std::size_t at = 0;
  // On success the span already counts as written, even if null is returned below for filled
  // floats; the caller then has to store the row with setRow.
  Block *block = rowBlock(y, count, true, at);
  // A block whose floats are filled takes packed pixels through setRow,
  // which writes both.
  if (!block || block->floatsFilled.load(std::memory_order_relaxed))
    return nullptr;
  packedWrites_ += count;
  return &block->packed[at];
}

float *MemoryImageSink::writableRowFloat(int32_t y, int32_t count) {
  std::size_t at = 0;
  Block *block = rowBlock(y, count, false, at);
  if (!block)
    return nullptr;
  floatWrites_ += count;
  // Cleared now because the caller writes the floats directly and storeFloat never sees them.
  if (block->packedFilled)
    std::fill(&block->packed[at], &block->packed[at + std::size_t(count)], 0u);
  return &block->rgba[at * 4];
}

} // namespace ZnUtils
