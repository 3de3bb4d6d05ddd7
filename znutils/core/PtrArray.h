#pragma once
// Shared array handle. Mode 0 borrows storage (no owner), mode 1 owns it
// through a reference-counted block, mode 2 holds storage lent by an outside
// owner, whose callback is told when the last reference goes.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

namespace ZnUtils {

namespace PtrArrayDetail {

/// Owner block of mode 1 (owned storage).
struct OwnedBlock {
  void *(*allocFn)(size_t);
  void (*freeFn)(void *);
  std::atomic<int32_t> refCount;
};

/// Called once with (data, count x element size in bytes, user data) when
/// the last reference to lent storage is released.
using ReleaseCallback = void (*)(void *data, int64_t bytes, void *userData);

/// Owner block of mode 2 (lent storage).
struct LentBlock {
  void (*freeFn)(void *);
  std::atomic<int32_t> refCount;
  ReleaseCallback callback;
  void *userData;
};

} // namespace PtrArrayDetail

template <class T>
class PtrArray {
public:
  enum Mode : int32_t { kBorrowed = 0, kOwned = 1, kLent = 2 };

  T *data = nullptr;
  void *owner = nullptr;
  int32_t count = 0;
  int32_t mode = kBorrowed;

  PtrArray() = default;
  PtrArray(const PtrArray &other) noexcept { share(other); }
  PtrArray(PtrArray &&other) noexcept { take(other); }
  PtrArray &operator=(const PtrArray &other) noexcept {
    if (this != &other && !(owner && owner == other.owner && data == other.data)) {
      releaseNoThrow();
      share(other);
    }
    return *this;
  }
  PtrArray &operator=(PtrArray &&other) noexcept {
    if (this != &other) {
      releaseNoThrow();
      take(other);
    }
    return *this;
  }
  ~PtrArray() { releaseNoThrow(); }

  /// Handle on storage someone else keeps alive (mode 0).
  static PtrArray borrow(T *elements, int32_t n) noexcept {
    PtrArray a;
    a.data = elements;
    a.count = n;
    return a;
  }

  /// New owned storage of n value-initialised elements (mode 1). The result
  /// is empty when n <= 0 or the allocation fails.
  static PtrArray allocate(int32_t n) {
    PtrArray a;
    if (n <= 0)
      return a;
    auto *block = static_cast<PtrArrayDetail::OwnedBlock *>(std::malloc(sizeof(PtrArrayDetail::OwnedBlock)));
    T *elements = static_cast<T *>(std::malloc(static_cast<size_t>(n) * sizeof(T)));
    if (!block || !elements) {
      std::free(block);
      std::free(elements);
      return a;
    }
    new (block) PtrArrayDetail::OwnedBlock{&std::malloc, &std::free, {1}};
    for (int32_t i = 0; i < n; ++i)
      new (elements + i) T();
    a.data = elements;
    a.owner = block;
    a.count = n;
    a.mode = kOwned;
    return a;
  }

  /// Handle on lent storage (mode 2); callback may be null. Empty when the
  /// owner block cannot be allocated (the callback is then not called).
  static PtrArray lend(T *elements, int32_t n, PtrArrayDetail::ReleaseCallback callback, void *userData) {
    PtrArray a;
    auto *block = static_cast<PtrArrayDetail::LentBlock *>(std::malloc(sizeof(PtrArrayDetail::LentBlock)));
    if (!block)
      return a;
    new (block) PtrArrayDetail::LentBlock{&std::free, {1}, callback, userData};
    a.data = elements;
    a.owner = block;
    a.count = n;
    a.mode = kLent;
    return a;
  }

  /// Drops this reference; the last one frees (mode 1) or hands back (mode 2)
  /// the storage. The handle becomes empty.
  void release() noexcept { releaseNoThrow(); }
  void releaseNoThrow() noexcept {
    if (owner) {
      if (mode == kOwned)
        releaseOwned();
      else if (mode == kLent)
        releaseLent();
    }
    data = nullptr;
    owner = nullptr;
    count = 0;
    mode = kBorrowed;
  }

  /// References to the owner block (0 without one).
  int32_t useCount() const noexcept {
    if (!owner)
      return 0;
    return mode == kOwned ? static_cast<PtrArrayDetail::OwnedBlock *>(owner)->refCount.load()
                          : static_cast<PtrArrayDetail::LentBlock *>(owner)->refCount.load();
  }

  T &operator[](int32_t i) const { return data[i]; }
  T *begin() const noexcept { return data; }
  T *end() const noexcept { return data + count; }
  bool empty() const noexcept { return count == 0; }

private:
  void share(const PtrArray &other) noexcept {
    data = other.data;
    owner = other.owner;
    count = other.count;
    mode = other.mode;
    if (owner) {
      if (mode == kOwned)
        static_cast<PtrArrayDetail::OwnedBlock *>(owner)->refCount.fetch_add(1);
      else
        static_cast<PtrArrayDetail::LentBlock *>(owner)->refCount.fetch_add(1);
    }
  }
  void take(PtrArray &other) noexcept {
    data = std::exchange(other.data, nullptr);
    owner = std::exchange(other.owner, nullptr);
    count = std::exchange(other.count, 0);
    mode = std::exchange(other.mode, static_cast<int32_t>(kBorrowed));
  }
  void releaseOwned() noexcept {
    auto *block = static_cast<PtrArrayDetail::OwnedBlock *>(owner);
    if (block->refCount.fetch_sub(1) != 1)
      return;
    if constexpr (!std::is_trivially_destructible_v<T>) {
      for (int32_t i = count; i-- > 0;)
        data[i].~T();
    }
    void (*freeFn)(void *) = block->freeFn;
    freeFn(data);
    block->~OwnedBlock();
    freeFn(block);
  }
  void releaseLent() noexcept {
    auto *block = static_cast<PtrArrayDetail::LentBlock *>(owner);
    if (block->refCount.fetch_sub(1) != 1)
      return;
    if (block->callback)
      block->callback(data, static_cast<int64_t>(count) * static_cast<int64_t>(sizeof(T)), block->userData);
    void (*freeFn)(void *) = block->freeFn;
    block->~LentBlock();
    freeFn(block);
  }
};

} // namespace ZnUtils
