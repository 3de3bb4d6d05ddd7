// OpenHashIndex: finds, displacing inserts, back-shifting erases, rehashes.
#include "pellam_networking_private/OpenHashIndex.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "znutils/core/Lookup3.h"

namespace Pellam::Networking {

namespace {
// Maps string keys to asset files in one open-addressed table whose capacity is a power of two. An
// entry sits fewer than probeLimit_ slots after its home slot, with no empty slot between, which
// lets findSlot stop early. Inserts keep this rule by moving other entries, erases by shifting
// later ones back. The index owns its key copies but not the files, and remembers the last key
// found or set.
uint32_t hashKey(const char *key) { return ZnUtils::hashlittle(key, std::strlen(key), 0); }
} // namespace

OpenHashIndex::OpenHashIndex(uint32_t request, float growLoad, float shrinkLoad)
    : shrinkLoad_(std::min(growLoad * 0.4f, shrinkLoad)), growLoad_(std::min(growLoad, 0.85f)),
      minRequest_(request) {
  uint32_t capacity = 8;
  while (static_cast<float>(request) > static_cast<float>(capacity) * growLoad_) capacity *= 2;
  slots_.resize(capacity);
}

OpenHashIndex::~OpenHashIndex() {
  for (Slot &s : slots_) std::free(s.key);
}

// Returns capacity(), which is no valid slot, when the key is absent.
uint32_t OpenHashIndex::findSlot(const char *key, uint32_t hash) const {
  const uint32_t home = hash & mask();
  for (uint32_t i = 0; i < probeLimit_ && i < capacity(); ++i) {
    const Slot &s = slots_[(home + i) & mask()];
    if (!s.key) break;
    if (s.hash == hash && std::strcmp(s.key, key) == 0) return (home + i) & mask();
  }
  return capacity();
}

AssetFile *OpenHashIndex::find(const char *key) const {
  if (!key || !*key) return nullptr;
  const uint32_t slot = findSlot(key, hashKey(key));
  return slot == capacity() ? nullptr : slots_[slot].value;
}

// Only hits are remembered, so a key that was missing is searched for again next time.
AssetFile *OpenHashIndex::lookupCached(const char *key) {
  if (!key || !*key) return nullptr;
  if (cacheValid_ && cacheKey_ == key) return cacheValue_;
  AssetFile *found = find(key);
  if (found) {
    cacheKey_ = key;
    cacheValue_ = found;
    cacheValid_ = true;
  }
  return found;
}

// Finds an empty slot for the hash and, if it lies too far from home, moves it closer by swapping
// it with earlier entries. Returns capacity() when no slot can be had.
uint32_t OpenHashIndex::makeRoom(uint32_t hash, bool mayRehash) {
  for (;;) {
    const uint32_t home = hash & mask();
    uint32_t free = home;
    uint32_t d = 0;
    while (slots_[free].key) {
      free = (free + 1) & mask();
      if (++d >= capacity()) break;
    }
    bool full = d >= capacity();
    while (!full && d >= probeLimit_) {
      bool moved = false;
      // Tries the farthest candidate first, so each move gains the most. With a limit of 4, home 0
      // and the free slot at 5, an entry at 2 whose home is 2 may move to 5 (distance 3), leaving
      // the free slot at 2.
      for (uint32_t j = probeLimit_ - 1; j >= 1; --j) {
        const uint32_t from = (free - j) & mask();
        if (distance(slots_[from].hash & mask(), free) < probeLimit_) {
          slots_[free] = slots_[from];
          slots_[from] = Slot();
          free = from;
          d -= j;
          moved = true;
          break;
        }
      }
      if (moved) continue;
      if (mayRehash && probeLimit_ >= 32 && static_cast<float>(count_) >= 0.5f * capacity()) {
        full = true;
        break;
      }
      // Nothing could move, so the probe window widens; a rehash is chosen instead only when the
      // window is already 32 and the table at least half full.
      probeLimit_ += 4;
    }
    if (!full) return free;
    if (!mayRehash || !rehash(capacity() * 2)) return capacity();
  }
}

bool OpenHashIndex::rehash(uint32_t newCapacity) {
  std::vector<Slot> old;
  try {
    old.swap(slots_);
    slots_.assign(newCapacity, Slot());
  } catch (const std::bad_alloc &) {
    // The old table goes back in place, so a failed rehash loses nothing.
    slots_.swap(old);
    return false;
  }
  probeLimit_ = 4;
  for (const Slot &s : old) {
    if (!s.key) continue;
    // Passing false keeps makeRoom from starting another rehash inside this one. The slots carry
    // their key pointers along, so no key is copied or freed.
    const uint32_t slot = makeRoom(s.hash, false);
    slots_[slot] = s;
  }
  return true;
}

bool OpenHashIndex::set(const char *key, AssetFile *value) {
  if (!key || !*key) return false;
  // The result may be ignored: if growing fails, the old table is still valid and makeRoom looks
  // for space in it.
  if (static_cast<float>(count_) / static_cast<float>(capacity()) > growLoad_) rehash(capacity() * 2);
  const uint32_t hash = hashKey(key);
  uint32_t slot = findSlot(key, hash);
  if (slot == capacity()) {
    char *copy = ::strdup(key);
    if (!copy) return false;
    slot = makeRoom(hash, true);
    if (slot == capacity()) {
      std::free(copy);
      return false;
    }
    slots_[slot].key = copy;
    slots_[slot].hash = hash;
    ++count_;
  }
  slots_[slot].value = value;
  cacheKey_ = key;
  cacheValue_ = value;
  cacheValid_ = true;
  return true;
}

void OpenHashIndex::eraseSlot(uint32_t slot) {
  std::free(slots_[slot].key);
  slots_[slot] = Slot();
  uint32_t hole = slot;
  for (uint32_t step = 1; step <= probeLimit_ && step < capacity();) {
    const uint32_t next = (hole + step) & mask();
    const Slot &s = slots_[next];
    if (!s.key) break;
    // The entry may move into the hole when the hole lies between its home and it.
    if (distance(s.hash & mask(), next) >= distance(hole, next)) {
      // With 8 slots, a hole at 7 and an entry at 1 whose home is 6, the distances are 3 and 2, so
      // it moves; with home 0 it is 1 against 2 and must stay.
      slots_[hole] = s;
      slots_[next] = Slot();
      hole = next;
      step = 1;
    } else {
      ++step;
    }
  }
  --count_;
  if (static_cast<float>(count_) / static_cast<float>(capacity()) < shrinkLoad_ &&
      static_cast<float>(capacity() / 2) * growLoad_ >= static_cast<float>(minRequest_))
    rehash(capacity() / 2);
}

bool OpenHashIndex::eraseValue(const AssetFile *value) {
  // The cached value may be the one being erased, so the cache is dropped before the search.
  cacheKey_.clear();
  cacheValid_ = false;
  for (uint32_t i = 0; i < capacity(); ++i) {
    if (slots_[i].key && slots_[i].value == value) {
      eraseSlot(i);
      return true;
    }
  }
  return false;
}

} // namespace Pellam::Networking
