#pragma once
// A std::vector whose resize leaves the new elements unwritten. Large arrays
// that workers fill are first touched, and their fresh pages zeroed by the
// system, on the worker that fills each slice instead of the caller. Arrays
// of kLargeBlockMin bytes or more live in blocks of large pages of their own
// (platform/LargeBlocks.h): a 200 MiB input then costs a hundred page faults,
// not fifty thousand.

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "znutils/core/platform/LargeBlocks.h"

namespace ZnUtils {

template <class T> class UninitializedAllocator : public std::allocator<T> {
public:
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                "only plain records may be left unwritten");
  using value_type = T;
  template <class U> struct rebind {
    using other = UninitializedAllocator<U>;
  };
  UninitializedAllocator() noexcept = default;
  template <class U> UninitializedAllocator(const UninitializedAllocator<U> &) noexcept {}

  T *allocate(size_t n) {
    if (!isLarge(n))
      return std::allocator<T>::allocate(n);
    void *block = Platform::mapLargeBlock(n * sizeof(T));
    if (!block)
      throw std::bad_alloc();
    return static_cast<T *>(block);
  }
  void deallocate(T *p, size_t n) noexcept {
    if (isLarge(n))
      Platform::unmapLargeBlock(p, n * sizeof(T));
    else
      std::allocator<T>::deallocate(p, n);
  }

  /// Value-initialisation (resize) leaves the bytes as they are.
  template <class U> void construct(U *) noexcept {}
  template <class U, class... Args> void construct(U *p, Args &&...args) {
    ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
  }

  friend bool operator==(const UninitializedAllocator &, const UninitializedAllocator &) noexcept { return true; }

private:
  static bool isLarge(size_t n) noexcept {
    return n >= Platform::kLargeBlockMin / sizeof(T) && n <= SIZE_MAX / sizeof(T);
  }
};

template <class T> using UninitializedVector = std::vector<T, UninitializedAllocator<T>>;

/// Gives the memory of elements [first, last) back to the system when the
/// array lives in a block of its own (smaller arrays keep it): for the
/// parts of a big array that have been used up while the rest is still
/// needed. Those elements' values are lost; the size stays.
template <class T> void discardElements(UninitializedVector<T> &v, size_t first, size_t last) noexcept {
  if (first >= last || last > v.size() || v.capacity() < Platform::kLargeBlockMin / sizeof(T))
    return;
  Platform::discardBlockPages(v.data() + first, (last - first) * sizeof(T));
}

} // namespace ZnUtils
