#pragma once
// Append-only sequence of element blocks. Elements never move once reserved
// and a reservation never spans two blocks; emptied blocks are kept on a
// spare chain for reuse. `bytes` counts every block (header plus element
// array) for memory reports. Not thread-safe.

#include <cstdint>
#include <new>

#include "znutils/core/ExceptionMsg.h"

namespace ZnUtils {

namespace SequenceDetail {

/// One chunk of a sequence.
template <class T>
struct Block {
  Block *next = nullptr; ///< toward `last`
  Block *prev = nullptr; ///< toward `first`
  int32_t used = 0;
  int32_t capacity = 0;
  T *elements = nullptr;
};

/// Bytes a block accounts for besides its elements (its header).
inline constexpr int64_t kBlockOverhead = 32;

} // namespace SequenceDetail

template <class T, int DefaultBlockSize = 10>
class SequenceST {
public:
  using Block = SequenceDetail::Block<T>;

  /// Cursor over the elements; default-constructed it points nowhere.
  class Iterator {
  public:
    Iterator() = default;
    explicit Iterator(Block *start) { enter(start); }

    /// Moves n elements; negative n moves backwards. Stops at the end of the
    /// last block or at the beginning of the first.
    void advance(int64_t n) {
      if (!block)
        return;
      if (n >= 0) {
        while (n >= end - current) {
          n -= end - current;
          Block *b = block->next;
          if (!usable(b)) {
            current = end;
            return;
          }
          enter(b);
        }
        current += n;
      } else {
        int64_t m = -n;
        while (m > current - begin) {
          m -= current - begin;
          Block *b = block->prev;
          if (!usable(b)) {
            current = begin;
            return;
          }
          enter(b);
          current = end - 1;
          --m;
          if (m == 0)
            return;
        }
        current -= m;
      }
    }

    T &operator*() const { return *current; }
    T *operator->() const { return current; }
    Iterator &operator++() {
      advance(1);
      return *this;
    }
    /// True while the cursor is on an element.
    bool valid() const noexcept { return block && current < end; }
    T *get() const noexcept { return current; }

    Block *block = nullptr;
    T *begin = nullptr;
    T *end = nullptr;
    T *current = nullptr;

  private:
    static bool usable(const Block *b) { return b && b->elements && b->used > 0; }
    void enter(Block *b) {
      block = b;
      if (!b)
        return;
      begin = current = b->elements;
      end = b->elements + b->used;
    }
  };

  explicit SequenceST(int32_t elementsPerBlock = DefaultBlockSize)
      : blockSize(elementsPerBlock) {}
  SequenceST(const SequenceST &) = delete;
  SequenceST &operator=(const SequenceST &) = delete;
  ~SequenceST() { freeMem(); }

  /// Reserves n contiguous elements and returns the first. Throws
  /// ExceptionMsg when a block cannot be allocated.
  T *allocate(int32_t n) {
    Block *b = nullptr;
    if (last && hasRoom(last, n)) {
      b = last;
    } else {
      b = takeSpare(n);
      if (!b)
        b = newBlock(n);
      link(b);
    }
    T *result = b->elements + b->used;
    b->used += n;
    count += n;
    cached = Iterator();
    return result;
  }

  /// Appends one element and returns it.
  T &append(const T &value) {
    T *slot = allocate(1);
    *slot = value;
    return *slot;
  }

  /// Releases every block of both chains.
  void freeMem() noexcept {
    releaseChain(first);
    releaseChain(spare);
    first = last = spare = nullptr;
    count = 0;
    bytes = 0;
    cached = Iterator();
  }
  void clear() noexcept { freeMem(); }

  /// Element at index i (0 <= i < count); uses a cached cursor so that
  /// ascending access is cheap.
  T &operator[](int64_t i) {
    if (!cached.block) {
      cached = Iterator(first);
      cachedIndex = 0;
    }
    cached.advance(i - cachedIndex);
    cachedIndex = i;
    return *cached;
  }
  Iterator iterate() const { return Iterator(first); }

  int32_t getCount() const noexcept { return count; }
  int64_t getBytes() const noexcept { return bytes; }
  Block *firstBlock() const noexcept { return first; }
  Block *lastBlock() const noexcept { return last; }
  Block *spareBlocks() const noexcept { return spare; }

private:
  static bool hasRoom(const Block *b, int32_t n) {
    return b->elements && static_cast<int64_t>(b->capacity) >= static_cast<int64_t>(b->used) + n;
  }

  Block *takeSpare(int32_t n) {
    for (Block *b = spare; b; b = b->next) {
      if (!hasRoom(b, n))
        continue;
      if (b->prev)
        b->prev->next = b->next;
      else
        spare = b->next;
      if (b->next)
        b->next->prev = b->prev;
      b->next = b->prev = nullptr;
      return b;
    }
    return nullptr;
  }

  Block *newBlock(int32_t n) {
    int32_t c = n > blockSize ? n : blockSize;
    Block *b = new (std::nothrow) Block();
    T *elements = b ? new (std::nothrow) T[static_cast<size_t>(c)]() : nullptr;
    if (!elements) {
      delete b;
      throw ExceptionMsg("[SequenceDetail::Block] Could not allocate memory");
    }
    b->elements = elements;
    b->capacity = c;
    bytes += static_cast<int64_t>(c) * static_cast<int64_t>(sizeof(T)) + SequenceDetail::kBlockOverhead;
    return b;
  }

  void link(Block *b) {
    b->next = nullptr;
    b->prev = last;
    if (last)
      last->next = b;
    else
      first = b;
    last = b;
  }

  void releaseChain(Block *b) noexcept {
    while (b) {
      Block *next = b->next;
      bytes -= static_cast<int64_t>(b->capacity) * static_cast<int64_t>(sizeof(T)) +
               SequenceDetail::kBlockOverhead;
      delete[] b->elements;
      delete b;
      b = next;
    }
  }

  Block *first = nullptr;
  Block *last = nullptr;
  Block *spare = nullptr;
  Iterator cached;
  int64_t cachedIndex = 0;
  int32_t count = 0;
  int32_t blockSize;
  int64_t bytes = 0;
};

} // namespace ZnUtils
