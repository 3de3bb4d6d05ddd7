#pragma once
// Map from edge key to the edge's slot in its heap; every collapse looks up
// a few dozen edges, so it is the innermost structure of the edge collapse:
// open addressing with linear probing, a multiplicative hash and deletion
// by backward shift. A key lies within kWindow slots of its home: the edges
// of a vertex of very high degree, whose homes are a few slots of one line,
// would otherwise make one cluster that every search of them walks. The
// first key of a home whose first empty slot lies further marks the home
// and moves to a small overflow table hashed on the whole key, with every
// key of that home; later keys of a marked home go there too. A search
// that reaches an empty slot looks there only when its home is marked. Its
// order is never observed. Growth failures throw std::bad_alloc. Not
// thread-safe.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "znutils/core/HashMap.h"

namespace ZnUtils {

/// (low, high) vertex pair packed as low | high << 32.
using EdgeKey = uint64_t;

class EdgeMap {
public:
  /// Room for expectedCount entries before the first growth. Nothing is
  /// allocated before the first insertion: a run makes one map per
  /// component, and every vertex without faces is a component.
  explicit EdgeMap(uint32_t expectedCount = 10);

  /// Null when absent; the pointer is valid until the next insertion or
  /// removal.
  int32_t *findValue(EdgeKey key);
  const int32_t *findValue(EdgeKey key) const { return const_cast<EdgeMap *>(this)->findValue(key); }
  bool contains(EdgeKey key) const { return findValue(key) != nullptr; }
  /// Asks the processor to load the cache line where a search for key
  /// starts; lets a batch of lookups overlap their memory accesses.
  void prefetch(EdgeKey key) const {
    if (!slots_.empty())
      __builtin_prefetch(&slots_[home(key)]);
  }
  /// The value of key, inserted as 0 when absent.
  int32_t &operator[](EdgeKey key);
  /// False when absent.
  bool remove(EdgeKey key);
  /// Drops every entry and releases the storage.
  void clear();
  /// Room for expectedCount entries before the next growth.
  void reserve(uint32_t expectedCount);
  uint32_t getCount() const noexcept { return count_; }
  /// Entries in the overflow table (for tests).
  uint32_t overflowCount() const noexcept { return overflow_ ? overflow_->getCount() : 0u; }

  /// Slots from a key's home within which it is stored in the main table.
  static constexpr size_t kWindow = 128;

private:
  /// Vertex indices are below 2^31, so no key has all bits set.
  static constexpr EdgeKey kEmpty = ~EdgeKey(0);
  struct Slot {
    EdgeKey key = kEmpty;
    int32_t value = 0;
    /// The keys whose home this slot is lie in the overflow table. A mark
    /// of the position: entries move without it.
    uint32_t spilled = 0;
  };
  static_assert(sizeof(Slot) == 16, "the mark fills the padding");

  /// Keys with the same low vertex start on one cache line, and the low
  /// vertices of a run of 16 ids on consecutive lines: edges of vertices
  /// with nearby ids, which a collapse looks up together, share lines and
  /// pages. The runs themselves are placed by a multiplicative hash.
  size_t home(EdgeKey key) const {
    const uint64_t lo = static_cast<uint32_t>(key), hi = key >> 32;
    const size_t run = static_cast<size_t>(((lo >> 4) * 0x9E3779B97F4A7C15ull) >> shift_) & ~size_t(3);
    return (run + static_cast<size_t>(((lo & 15) << 2) | (hi & 3))) & mask_;
  }
  void resize(size_t capacity);
  // Out of line, so that the rare paths keep the probe loops lean.
  /// The overflow table's entry of key, null when absent.
  [[gnu::noinline]] int32_t *findOverflow(EdgeKey key) const;
  /// The overflow table's entry of key, a key of home `start`, inserted as
  /// 0 when absent; marks the home and moves its keys there first.
  [[gnu::noinline]] int32_t &spill(EdgeKey key, size_t start);
  [[gnu::noinline]] bool removeOverflow(EdgeKey key);

  std::vector<Slot> slots_;
  /// Keys whose window was full when they came; made by the first of them.
  std::unique_ptr<HashMap<EdgeKey, int32_t>> overflow_;
  uint32_t count_ = 0; ///< entries in both tables
  uint32_t initialCapacity_;
  int shift_ = 61;
  size_t mask_ = 0;
};

} // namespace ZnUtils
