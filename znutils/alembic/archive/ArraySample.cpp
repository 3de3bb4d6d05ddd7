/*
 * Allocates, recycles and frees the buffers behind decoded samples, and gives access to their
 * values. Each buffer carries a deleter that knows its capacity and, for large pooled buffers, its
 * pool, so dropping a sample returns the memory by itself. Small buffers bypass the pool.
 */
#include "znutils/alembic/archive/ArraySample.h"

#include <cstdlib>
#include <new>

#include "znutils/alembic/archive/detail/BufferPool.h"
#include "znutils/alembic/archive/platform/HugePages.h"

namespace ZnAbc {

uint64_t Dimensions::numPoints() const {
  // Without this test the product of no extents would be 1.
  if (extents_.empty()) return 0;
  uint64_t n = 1;
  for (uint64_t e : extents_) n *= e;
  return n;
}

namespace {

constexpr size_t kHugePage = size_t(2) << 20;

}  // namespace

void SampleDeleter::operator()(uint8_t *p) const {
  if (pool) pool->release(p, capacity);
  else std::free(p);
}

SampleStorage allocateSampleStorage(size_t n) {
  void *p = nullptr;
  size_t capacity;
  if (n >= detail::BufferPool::kLargeBuffer) {
    // Rounds up to whole 2 MiB pages, so 5 MiB becomes 6 MiB.
    capacity = (n + kHugePage - 1) / kHugePage * kHugePage;
    if (posix_memalign(&p, kHugePage, capacity) != 0) throw std::bad_alloc();
    detail::adviseHugePages(p, capacity);
  } else {
    // aligned_alloc wants a multiple of the alignment. The extra 16 bytes leave room past the data
    // and keep the size above zero: 20 gives 48, 0 gives 16.
    capacity = (n + 15) / 16 * 16 + 16;
    p = std::aligned_alloc(16, capacity);
    if (!p) throw std::bad_alloc();
  }
  return SampleStorage(static_cast<uint8_t *>(p), SampleDeleter{nullptr, capacity});
}

namespace detail {

SampleStorage BufferPool::allocate(size_t n) {
  if (n >= kLargeBuffer) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = free_.lower_bound(n);
    // Takes the smallest kept buffer that fits, unless it is over about twice the request: 8 MiB
    // may reuse 16 MiB but not 18.
    if (it != free_.end() && it->first / 2 <= n) {
      size_t capacity = it->first;
      uint8_t *p = it->second;
      free_.erase(it);
      keptBytes_ -= capacity;
      // The deleter's reference keeps the pool alive until the buffer comes back.
      return SampleStorage(p, SampleDeleter{shared_from_this(), capacity});
    }
  }
  SampleStorage s = allocateSampleStorage(n);
  if (n >= kLargeBuffer) {
    size_t capacity = s.get_deleter().capacity;
    // Rewraps the same memory with a deleter that returns it to the pool; capacity is read before
    // release() gives up the pointer.
    return SampleStorage(s.release(), SampleDeleter{shared_from_this(), capacity});
  }
  return s;
}

void BufferPool::release(uint8_t *p, size_t capacity) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Both the number and the total size of kept buffers are capped; a buffer over either limit is
    // freed after the lock is dropped.
    if (free_.size() < kMaxKept && keptBytes_ + capacity <= kMaxKeptBytes) {
      free_.emplace(capacity, p);
      keptBytes_ += capacity;
      return;
    }
  }
  std::free(p);
}

std::shared_ptr<BufferPool> BufferPool::shared() {
  static const std::shared_ptr<BufferPool> pool = std::make_shared<BufferPool>();
  return pool;
}

BufferPool::~BufferPool() {
  // Buffers in use hold a reference to the pool, so only the idle ones remain here.
  for (auto &[capacity, p] : free_) std::free(p);
}

}  // namespace detail

ArraySample::ArraySample(DataType type, Dimensions dims, Digest key, SampleStorage storage, const uint8_t *values)
    : type_(type), dims_(std::move(dims)), key_(key), storage_(std::move(storage)), values_(values) {}

ArraySample::ArraySample(DataType type, Dimensions dims, Digest key, std::shared_ptr<const void> owner,
                         const uint8_t *values)
    : type_(type), dims_(std::move(dims)), key_(key), owner_(std::move(owner)), values_(values) {}

ArraySample::ArraySample(DataType type, Dimensions dims, Digest key, std::vector<std::string> strings)
    : type_(type), dims_(std::move(dims)), key_(key), strings_(std::move(strings)) {}

ArraySample::ArraySample(DataType type, Dimensions dims, Digest key, std::vector<std::u32string> strings)
    : type_(type), dims_(std::move(dims)), key_(key), wstrings_(std::move(strings)) {}

// For string types the result points at string objects, not characters, and callers must cast to
// match.
const void *ArraySample::getData() const {
  if (type_.getPod() == kStringPOD) return strings_.data();
  if (type_.getPod() == kWstringPOD) return wstrings_.data();
  return values_;
}

}  // namespace ZnAbc
