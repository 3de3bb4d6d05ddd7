#pragma once
// A byte buffer of whole pages taken straight from the system: it grows in
// place where the address space allows (the pages are moved, not copied),
// and its pages go back to the system as soon as it is released, not to an
// allocator that may keep them.

#include <cstddef>
#include <cstdint>

namespace Farmlink::Platform {

class PageBuffer {
public:
  PageBuffer() = default;
  ~PageBuffer() { release(); }
  PageBuffer(PageBuffer &&other) noexcept : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
  }
  PageBuffer &operator=(PageBuffer &&other) noexcept;
  PageBuffer(const PageBuffer &) = delete;
  PageBuffer &operator=(const PageBuffer &) = delete;

  /// Makes the buffer `size` bytes, keeping the bytes it held up to the
  /// smaller size; new bytes are zero. False, with the buffer unchanged,
  /// when the system has no room.
  bool resize(size_t size);
  void release() noexcept;

  uint8_t *data() const noexcept { return data_; }
  size_t size() const noexcept { return size_; }

private:
  uint8_t *data_ = nullptr;
  size_t size_ = 0;
};

} // namespace Farmlink::Platform
