#include "plugins/farmlink/platform/PageBuffer.h"

#include <sys/mman.h>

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

bool PageBuffer::resize(size_t size) {
  if (size == size_)
    return true;
  if (size == 0) {
    release();
    return true;
  }
  void *block = data_ == nullptr
                    ? ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                    : ::mremap(data_, size_, size, MREMAP_MAYMOVE);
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
