#pragma once
// Tables for the big arrays of one conversion: arrays of plain records of
// kLargeBlockMin bytes or more live in blocks of large pages of their own
// (platform/LargeBlocks.h), so that filling a hundred MiB takes a hundred
// page faults instead of one every 4 KiB. Smaller or non-plain arrays come
// from new[] as in every table. Only for tables this module makes and frees
// itself: never hand one to code that frees a table's array with delete[].

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>

#include "znutils/core/Table.h"
#include "znutils/core/platform/LargeBlocks.h"

namespace ZnUtils {

/// Whether a T of all-zero bytes is a default-constructed T. The system
/// hands out large blocks zero-filled, so their elements then need no
/// construction, and the first write to each page can happen wherever the
/// table is filled (on workers, for a big table). True for records without
/// constructors; records whose members all default to zero say so by
/// specialising it next to their definition.
template <class T> inline constexpr bool kZeroBytesAreDefault = std::is_trivially_default_constructible_v<T>;

struct LargePageTableStorage {
  template <class T> static T *allocate(size_t n) noexcept {
    if (!inLargeBlock<T>(n))
      return TableStorage::allocate<T>(n);
    T *block = static_cast<T *>(Platform::mapLargeBlock(n * sizeof(T)));
    if constexpr (!kZeroBytesAreDefault<T>) {
      if (block)
        std::uninitialized_default_construct_n(block, n);
    }
    return block;
  }
  template <class T> static void release(T *array, size_t capacity) noexcept {
    if (inLargeBlock<T>(capacity))
      Platform::unmapLargeBlock(array, capacity * sizeof(T));
    else
      TableStorage::release(array, capacity);
  }

private:
  /// Decided by the capacity alone, so that release finds what allocate did.
  template <class T> static bool inLargeBlock(size_t n) noexcept {
    return std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T> &&
           n >= Platform::kLargeBlockMin / sizeof(T);
  }
};

template <class T, int DefaultStep = 100> using LargePageTable = Table<T, DefaultStep, LargePageTableStorage>;

} // namespace ZnUtils
