#include "plugins/farmlink/platform/PageBuffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace Farmlink::Platform {

PageBuffer &PageBuffer::operator=(PageBuffer &&other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

namespace {

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer follows mmap and munmap but not mremap: pages that
// mremap moves onto an address another thread's buffer used before keep
// that thread's accesses in its shadow, and the next use looks like a race.
// Its builds copy into new pages instead.
void *movePages(void *old, size_t oldSize, size_t size) {
  void *block = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED)
    return MAP_FAILED;
  std::memcpy(block, old, std::min(oldSize, size));
  ::munmap(old, oldSize);
  return block;
}
#else
void *movePages(void *old, size_t oldSize, size_t size) { return ::mremap(old, oldSize, size, MREMAP_MAYMOVE); }
#endif

} // namespace

bool PageBuffer::resize(size_t size) {
  if (size == size_)
    return true;
  if (size == 0) {
    release();
    return true;
  }
  void *block = data_ == nullptr
                    ? ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                    : movePages(data_, size_, size);
  if (block == MAP_FAILED)
    return false;
  data_ = static_cast<uint8_t *>(block);
  size_ = size;
  return true;
}

void PageBuffer::release() noexcept {
  if (data_ != nullptr)
    ::munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

} // namespace Farmlink::Platform
