#pragma once
// Where each face sits in the face list of a hub (a vertex of very high
// degree, EdgeCollapseSimplifier::isHub), so that a face leaving a list of
// thousands is found without a walk over it. Keyed by (vertex, face); only
// faces with three distinct corners are entered, the only ones that ever
// leave a list. Open addressing with linear probing; erasing shifts the
// entries after it back, so no search ever walks a tombstone. Growth
// failures throw std::bad_alloc.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ZnUtils {

class EdgeCollapseHubIndex {
public:
  /// Enters or moves (vertex, face) to `position`.
  void set(int32_t vertex, int32_t face, int32_t position) {
    if ((count_ + 1) * 2 > entries_.size())
      rehash(entries_.empty() ? kInitialSize : entries_.size() * 2);
    const uint64_t key = keyOf(vertex, face);
    for (size_t i = home(key);; i = next(i)) {
      Entry &e = entries_[i];
      if (e.key == key) {
        e.position = position;
        return;
      }
      if (e.key == kEmpty) {
        e = Entry{key, position};
        ++count_;
        return;
      }
    }
  }
  /// The position of (vertex, face), -1 when it is not entered.
  int32_t find(int32_t vertex, int32_t face) const {
    if (entries_.empty())
      return -1;
    const uint64_t key = keyOf(vertex, face);
    for (size_t i = home(key);; i = next(i)) {
      if (entries_[i].key == key)
        return entries_[i].position;
      if (entries_[i].key == kEmpty)
        return -1;
    }
  }
  void erase(int32_t vertex, int32_t face) {
    if (entries_.empty())
      return;
    const uint64_t key = keyOf(vertex, face);
    size_t hole = home(key);
    for (; entries_[hole].key != key; hole = next(hole))
      if (entries_[hole].key == kEmpty)
        return;
    // Every later entry of the run whose home does not lie between the
    // hole and itself moves into the hole.
    for (size_t i = next(hole); entries_[i].key != kEmpty; i = next(i)) {
      const size_t h = home(entries_[i].key);
      const bool stays = hole <= i ? (hole < h && h <= i) : (hole < h || h <= i);
      if (!stays) {
        entries_[hole] = entries_[i];
        hole = i;
      }
    }
    entries_[hole].key = kEmpty;
    --count_;
  }
  /// Room for n entries before the next growth.
  void reserve(size_t n) {
    size_t size = entries_.empty() ? kInitialSize : entries_.size();
    while (size < 2 * n)
      size *= 2;
    if (size > entries_.size())
      rehash(size);
  }
  size_t size() const noexcept { return count_; }
  /// Drops everything and frees the storage.
  void release() {
    std::vector<Entry>().swap(entries_);
    count_ = 0;
  }

private:
  struct Entry {
    uint64_t key;
    int32_t position;
  };
  static constexpr uint64_t kEmpty = ~uint64_t(0); ///< no (vertex, face) has this key
  static constexpr size_t kInitialSize = 1024;

  static uint64_t keyOf(int32_t vertex, int32_t face) {
    return uint64_t(static_cast<uint32_t>(vertex)) << 32 | static_cast<uint32_t>(face);
  }
  size_t home(uint64_t key) const { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_); }
  size_t next(size_t i) const { return (i + 1) & (entries_.size() - 1); }
  void rehash(size_t size) {
    std::vector<Entry> old(size, Entry{kEmpty, -1});
    old.swap(entries_);
    shift_ = 64;
    for (size_t s = size; s > 1; s >>= 1)
      --shift_;
    count_ = 0;
    for (const Entry &e : old)
      if (e.key != kEmpty)
        set(static_cast<int32_t>(e.key >> 32), static_cast<int32_t>(static_cast<uint32_t>(e.key)), e.position);
  }

  std::vector<Entry> entries_;
  size_t count_ = 0;
  int shift_ = 64;
};

} // namespace ZnUtils
