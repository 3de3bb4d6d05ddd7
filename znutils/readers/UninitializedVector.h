#pragma once
// A std::vector whose resize leaves the new elements unwritten. Large arrays
// that workers fill are first touched, and their fresh pages zeroed by the
// system, on the worker that fills each slice instead of the caller.

#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace ZnUtils {

template <class T> class UninitializedAllocator : public std::allocator<T> {
public:
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                "only plain records may be left unwritten");
  template <class U> struct rebind {
    using other = UninitializedAllocator<U>;
  };
  UninitializedAllocator() noexcept = default;
  template <class U> UninitializedAllocator(const UninitializedAllocator<U> &) noexcept {}

  /// Value-initialisation (resize) leaves the bytes as they are.
  template <class U> void construct(U *) noexcept {}
  template <class U, class... Args> void construct(U *p, Args &&...args) {
    ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
  }
};

template <class T> using UninitializedVector = std::vector<T, UninitializedAllocator<T>>;

} // namespace ZnUtils
