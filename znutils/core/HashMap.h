#pragma once
// Open-addressing hash map with a bounded probe window and lookup3 hashing.
// Every entry lies within `probeWindow` slots of its home slot (hash &
// (capacity - 1)), so a lookup examines at most that many slots. Keys are
// either trivially copyable values hashed over their bytes (integers,
// fixed-size records; compared bytewise) or C strings (`const char*`), which
// the map copies and owns. Value `NoValue` makes a set. Not thread-safe.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "znutils/core/Lookup3.h"

namespace ZnUtils {

/// Value type of a set.
struct NoValue {};

template <class Key, class Value = NoValue>
class HashMap {
  static constexpr bool kStringKey = std::is_same_v<Key, const char *>;
  static_assert(kStringKey || (std::is_trivially_copyable_v<Key> && std::has_unique_object_representations_v<Key>),
                "keys are C strings or plain bytes without padding");

  struct FixedEntry {
    Key key{};
    [[no_unique_address]] Value value{};
    uint8_t empty = 1;
  };
  struct StringEntry {
    char *key = nullptr; ///< owned copy; null marks an empty slot
    uint32_t hash = 0;
    [[no_unique_address]] Value value{};
  };
  using Entry = std::conditional_t<kStringKey, StringEntry, FixedEntry>;

public:
  /// Position of an entry: {map, slot index}.
  struct Iterator {
    HashMap *map = nullptr;
    uint32_t index = 0;

    Key key() const { return map->entries[index].key; }
    Value &value() const { return map->entries[index].value; }
    Iterator &operator++() {
      index = map->nextOccupied(index + 1);
      return *this;
    }
    Iterator &operator*() { return *this; }
    bool operator==(const Iterator &other) const { return map == other.map && index == other.index; }
    bool operator!=(const Iterator &other) const { return !(*this == other); }
  };

  /// Capacity: the smallest power of two, at least 8, with expectedCount <=
  /// capacity x loadFactor.
  explicit HashMap(uint32_t expectedCount = 10, float loadFactor = 0.8f, float lowerFactor = 0.25f) {
    construct(expectedCount, loadFactor, lowerFactor);
  }
  HashMap(const HashMap &) = delete;
  HashMap &operator=(const HashMap &) = delete;
  ~HashMap() { destroy(); }

  /// The existing entry for key, or a new entry holding key and value; end()
  /// when the key is absent and the map can neither take it nor grow.
  Iterator findOrInsert(const Key &key, const Value &value = Value()) {
    bool growthFailed = false;
    for (;;) {
      if (maxLoad < static_cast<float>(count) / static_cast<float>(capacity))
        rehash(static_cast<uint64_t>(capacity) * 2);
      const uint32_t h = hashOf(key);
      const uint32_t found = findSlot(key, h);
      if (found != capacity)
        return Iterator{this, found};
      const int64_t slot = makeRoom(h & (capacity - 1), !growthFailed);
      if (slot == kGrow) {
        growthFailed = !rehash(static_cast<uint64_t>(capacity) * 2);
        continue;
      }
      if (slot < 0) // no empty slot left and the map could not grow
        return Iterator{this, capacity};
      store(static_cast<uint32_t>(slot), key, h, value);
      ++count;
      return Iterator{this, static_cast<uint32_t>(slot)};
    }
  }

  /// Slot index of key, or `capacity` when absent.
  uint32_t find(const Key &key) const { return findSlot(key, hashOf(key)); }
  bool contains(const Key &key) const { return find(key) != capacity; }
  /// Null when absent.
  Value *findValue(const Key &key) {
    uint32_t slot = find(key);
    return slot == capacity ? nullptr : &entries[slot].value;
  }

  /// Value of key; inserts a zero value when absent. Throws std::bad_alloc
  /// when the key is absent and the map can neither take it nor grow.
  Value &operator[](const Key &key) {
    uint32_t slot = find(key);
    if (slot == capacity)
      slot = findOrInsert(key, Value()).index;
    if (slot == capacity)
      throw std::bad_alloc();
    return entries[slot].value;
  }

  /// Removes key and closes the gap; false when absent. Shrinks the map when
  /// it falls below `lowLoad`, never below its initial size.
  bool remove(const Key &key) {
    uint32_t hole = find(key);
    if (hole == capacity)
      return false;
    const uint32_t mask = capacity - 1;
    clearSlot(entries[hole]);
    for (int32_t i = 1; i < probeWindow; ++i) {
      const uint32_t s = (hole + static_cast<uint32_t>(i)) & mask;
      if (isEmpty(entries[s]))
        break;
      const uint32_t offset = (homeOf(entries[s]) - hole) & mask;
      if (offset == 0 || offset > static_cast<uint32_t>(i)) {
        moveEntry(entries[hole], entries[s]);
        hole = s;
        i = 0;
      }
    }
    --count;
    const uint32_t half = capacity / 2;
    if (static_cast<float>(count) / static_cast<float>(capacity) < lowLoad && half >= 8 &&
        static_cast<float>(half) * maxLoad >= static_cast<float>(initialCount))
      rehash(half);
    return true;
  }

  /// Destroys every entry and starts again as a map made with the stored
  /// expected count, `maxLoad` and `lowLoad` (a load factor above 0.85 was
  /// already lowered to 0.85, so the capacity may come out larger).
  void clear() {
    destroy();
    construct(initialCount, maxLoad, lowLoad);
  }

  Iterator begin() { return Iterator{this, nextOccupied(0)}; }
  Iterator end() { return Iterator{this, capacity}; }
  bool isOccupied(uint32_t slot) const { return slot < capacity && !isEmpty(entries[slot]); }
  Value &valueAt(uint32_t slot) { return entries[slot].value; }

  uint32_t getCapacity() const noexcept { return capacity; }
  uint32_t getCount() const noexcept { return count; }
  int32_t getProbeWindow() const noexcept { return probeWindow; }
  float getMaxLoad() const noexcept { return maxLoad; }
  float getLowLoad() const noexcept { return lowLoad; }
  /// Slot a key hashes to.
  uint32_t homeSlot(const Key &key) const { return hashOf(key) & (capacity - 1); }

  /// lookup3 hash with initial value 0 over the key's bytes (the characters
  /// without terminator for string keys).
  static uint32_t hashOf(const Key &key) {
    if constexpr (kStringKey) {
      return hashlittle(key, std::strlen(key), 0);
    } else {
      return hashlittle(&key, sizeof(Key), 0);
    }
  }

private:
  static constexpr int64_t kGrow = -1;
  static constexpr int64_t kFull = -2;
  static constexpr uint64_t kMaxCapacity = uint64_t(1) << 31;

  void construct(uint32_t expectedCount, float loadFactor, float lowerFactor) {
    initialCount = expectedCount;
    maxLoad = loadFactor < 0.85f ? loadFactor : 0.85f;
    const float low = 0.4f * loadFactor;
    lowLoad = low < lowerFactor ? low : lowerFactor;
    probeWindow = 4;
    count = 0;
    uint64_t c = 8;
    while (static_cast<double>(expectedCount) > static_cast<double>(c) * loadFactor)
      c *= 2;
    capacity = static_cast<uint32_t>(c);
    entries = new Entry[capacity];
  }

  void destroy() noexcept {
    if constexpr (kStringKey) {
      for (uint32_t i = 0; i < capacity; ++i)
        std::free(entries[i].key);
    }
    delete[] entries;
    entries = nullptr;
    capacity = 0;
    count = 0;
  }

  static bool isEmpty(const Entry &e) {
    if constexpr (kStringKey)
      return e.key == nullptr;
    else
      return e.empty != 0;
  }
  static uint32_t entryHash(const Entry &e) {
    if constexpr (kStringKey)
      return e.hash;
    else
      return hashOf(e.key);
  }
  uint32_t homeOf(const Entry &e) const { return entryHash(e) & (capacity - 1); }
  static bool keyEquals(const Entry &e, const Key &key, uint32_t hash) {
    if constexpr (kStringKey)
      return e.hash == hash && std::strcmp(e.key, key) == 0;
    else
      return std::memcmp(&e.key, &key, sizeof(Key)) == 0;
  }
  static void clearSlot(Entry &e) {
    if constexpr (kStringKey) {
      std::free(e.key);
      e.key = nullptr;
      e.hash = 0;
    } else {
      e.empty = 1;
    }
    e.value = Value();
  }
  // Moves src into the empty slot dst and marks src empty.
  static void moveEntry(Entry &dst, Entry &src) {
    if constexpr (kStringKey) {
      dst.key = std::exchange(src.key, nullptr);
      dst.hash = src.hash;
    } else {
      dst.key = src.key;
      dst.empty = 0;
      src.empty = 1;
    }
    dst.value = std::move(src.value);
    src.value = Value();
  }
  void store(uint32_t slot, const Key &key, uint32_t hash, const Value &value) {
    Entry &e = entries[slot];
    if constexpr (kStringKey) {
      const size_t size = std::strlen(key) + 1;
      char *copy = static_cast<char *>(std::malloc(size));
      if (!copy)
        throw std::bad_alloc();
      std::memcpy(copy, key, size);
      e.key = copy;
      e.hash = hash;
    } else {
      e.key = key;
      e.empty = 0;
    }
    e.value = value;
  }

  uint32_t findSlot(const Key &key, uint32_t hash) const {
    const uint32_t mask = capacity - 1;
    const uint32_t home = hash & mask;
    for (int32_t i = 0; i < probeWindow; ++i) {
      const Entry &e = entries[(home + static_cast<uint32_t>(i)) & mask];
      if (isEmpty(e))
        break;
      if (keyEquals(e, key, hash))
        return (home + static_cast<uint32_t>(i)) & mask;
    }
    return capacity;
  }

  // Finds the slot for a new entry of the given home, moving entries closer
  // to their homes until the first empty slot lies inside the window
  // (widening the window when nothing can move). kGrow asks the caller to
  // double the map (only with mayGrow); kFull means no slot is empty.
  int64_t makeRoom(uint32_t home, bool mayGrow) {
    const uint32_t mask = capacity - 1;
    uint32_t d = 0;
    while (!isEmpty(entries[(home + d) & mask]))
      if (++d == capacity)
        return kFull;
    while (d >= static_cast<uint32_t>(probeWindow)) {
      const uint32_t w = static_cast<uint32_t>(probeWindow);
      const uint32_t e = (home + d) & mask;
      bool moved = false;
      for (uint32_t i = 0; i < w; ++i) {
        const uint32_t c = (home + d - w + i) & mask;
        const uint32_t h = homeOf(entries[c]);
        if ((h < e && e - h < w) || (e < h && e + capacity - h < w)) {
          moveEntry(entries[e], entries[c]);
          d -= w - i;
          moved = true;
          break;
        }
      }
      if (moved)
        continue;
      if (mayGrow && probeWindow > 31 && static_cast<float>(count) / static_cast<float>(capacity) >= 0.5f)
        return kGrow;
      probeWindow += 4;
    }
    return static_cast<int64_t>((home + d) & mask);
  }

  // Re-inserts every entry into newCapacity slots; false (map unchanged)
  // when the size is out of range or the array cannot be allocated.
  bool rehash(uint64_t newCapacity) {
    if (newCapacity > kMaxCapacity || newCapacity < 8)
      return false;
    Entry *fresh = new (std::nothrow) Entry[newCapacity];
    if (!fresh)
      return false;
    Entry *old = entries;
    const uint32_t oldCapacity = capacity;
    entries = fresh;
    capacity = static_cast<uint32_t>(newCapacity);
    probeWindow = 4;
    for (uint32_t i = 0; i < oldCapacity; ++i) {
      if (isEmpty(old[i]))
        continue;
      const int64_t slot = makeRoom(homeOf(old[i]), false);
      moveEntry(entries[slot], old[i]);
    }
    delete[] old;
    return true;
  }

  uint32_t nextOccupied(uint32_t from) const {
    while (from < capacity && isEmpty(entries[from]))
      ++from;
    return from;
  }

  Entry *entries = nullptr;
  uint32_t capacity = 0;
  uint32_t count = 0;
  int32_t probeWindow = 4;
  float lowLoad = 0;
  float maxLoad = 0;
  uint32_t initialCount = 0;
};

} // namespace ZnUtils

using ZnUtils::HashMap;
