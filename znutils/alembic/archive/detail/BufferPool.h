#pragma once
// Recycles the large value buffers of samples: a sample read frame after
// frame (positions, indices) then reuses the buffer its predecessor released
// instead of asking the system for fresh pages, which it would have to zero
// and fault in. One pool serves every archive of the process, so an archive
// opened again, or the next file of a sequence, reuses the buffers of the
// one read before. At most four buffers (512 MiB) wait for reuse; buffers
// below 8 MiB go straight back to the allocator.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "znutils/alembic/archive/ArraySample.h"

namespace ZnAbc::detail {

class BufferPool : public std::enable_shared_from_this<BufferPool> {
public:
  static constexpr size_t kLargeBuffer = size_t(8) << 20;
  static constexpr size_t kMaxKept = 4;
  static constexpr size_t kMaxKeptBytes = size_t(512) << 20;

  BufferPool() = default;
  BufferPool(const BufferPool &) = delete;
  BufferPool &operator=(const BufferPool &) = delete;
  ~BufferPool();

  /// The pool of the process.
  static std::shared_ptr<BufferPool> shared();

  /// A buffer of at least n bytes; large ones are returned here when freed.
  SampleStorage allocate(size_t n);
  void release(uint8_t *p, size_t capacity);

private:
  std::mutex mutex_;
  std::multimap<size_t, uint8_t *> free_;
  size_t keptBytes_ = 0;
};

}  // namespace ZnAbc::detail
