#pragma once
// OpenHashIndex: path text → AssetFile*, open addressing with a bounded
// probe distance. Every entry sits within probeLimit slots of its home slot
// (hash & (capacity - 1)) with no free slot in between, so a find looks at
// most probeLimit slots and stops at the first free one. Inserting displaces
// nearer entries towards a far free slot; erasing moves later entries back
// into the hole. A one-entry cache answers repeated lookups of one key.
// Keys are owned copies; values are not owned. Not locked: the pool locks.

#include <cstdint>
#include <string>
#include <vector>

namespace Pellam::Networking {

struct AssetFile;

class OpenHashIndex {
public:
  OpenHashIndex(uint32_t request, float growLoad, float shrinkLoad);
  ~OpenHashIndex();
  OpenHashIndex(const OpenHashIndex &) = delete;
  OpenHashIndex &operator=(const OpenHashIndex &) = delete;

  AssetFile *find(const char *key) const;
  /// find through the one-entry cache; null or "" finds nothing.
  AssetFile *lookupCached(const char *key);
  /// Finds or inserts key and sets its value (cached). False when memory runs out.
  bool set(const char *key, AssetFile *value);
  /// Removes the entry holding value (found by scanning); clears the cache key.
  bool eraseValue(const AssetFile *value);

  uint32_t size() const { return count_; }
  uint32_t capacity() const { return static_cast<uint32_t>(slots_.size()); }
  uint32_t probeLimit() const { return probeLimit_; }
  /// Calls f(value) for every entry in slot order.
  template <class F> void forEach(F f) const {
    for (const Slot &s : slots_)
      if (s.key) f(s.value);
  }

private:
  struct Slot {
    char *key = nullptr;
    uint32_t hash = 0;
    AssetFile *value = nullptr;
  };
  uint32_t mask() const { return capacity() - 1; }
  uint32_t distance(uint32_t from, uint32_t to) const { return (to - from) & mask(); }
  uint32_t findSlot(const char *key, uint32_t hash) const;
  /// A free slot within reach of the hash's home, displacing entries;
  /// rehashes when allowed and needed. capacity() when none can be made.
  uint32_t makeRoom(uint32_t hash, bool mayRehash);
  bool rehash(uint32_t newCapacity);
  void eraseSlot(uint32_t slot);

  std::vector<Slot> slots_;
  uint32_t count_ = 0;
  uint32_t probeLimit_ = 4;
  float shrinkLoad_;
  float growLoad_;
  uint32_t minRequest_;
  std::string cacheKey_;
  bool cacheValid_ = false;
  AssetFile *cacheValue_ = nullptr;
};

} // namespace Pellam::Networking
