// The page store: regions of 512 pages mapped on demand, a bit per page
// that is free, pages given back returned with madvise (in runs of
// neighbours) and a region unmapped once all its pages are free.
#include "platform/PageStore.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <sys/mman.h>
#include <vector>

namespace Pellam::Platform {

namespace {

constexpr size_t kRegionBytes = 2u << 20;
constexpr size_t kRegionPages = kRegionBytes / kStorePageBytes;

struct Region {
  uint64_t free[kRegionPages / 64];
  size_t freeCount = kRegionPages;
  Region() { std::fill(std::begin(free), std::end(free), ~0ull); }
};

struct Store {
  std::mutex lock;
  std::map<uintptr_t, Region> regions; ///< by base address, aligned to kRegionBytes
  std::set<uintptr_t> withRoom;        ///< regions with a free page, lowest first
  size_t held = 0;
};

Store &store() {
  static Store *state = new Store; // never destroyed: pages may be given back during static destruction
  return *state;
}

// A region aligned to its size, so that a page finds its region by masking.
uintptr_t mapRegion() {
  void *room = ::mmap(nullptr, 2 * kRegionBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (room == MAP_FAILED) return 0;
  const auto start = reinterpret_cast<uintptr_t>(room);
  const uintptr_t base = (start + kRegionBytes - 1) & ~(kRegionBytes - 1);
  if (base > start) ::munmap(room, base - start);
  if (const uintptr_t end = start + 2 * kRegionBytes; end > base + kRegionBytes)
    ::munmap(reinterpret_cast<void *>(base + kRegionBytes), end - base - kRegionBytes);
  return base;
}

} // namespace

void *takeStorePage() {
  Store &s = store();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.withRoom.empty()) {
    const uintptr_t base = mapRegion();
    if (!base) return nullptr;
    s.regions.emplace(base, Region());
    s.withRoom.insert(base);
  }
  const uintptr_t base = *s.withRoom.begin();
  Region &r = s.regions.at(base);
  size_t word = 0;
  while (r.free[word] == 0) ++word;
  const unsigned bit = static_cast<unsigned>(__builtin_ctzll(r.free[word]));
  r.free[word] &= ~(1ull << bit);
  if (--r.freeCount == 0) s.withRoom.erase(base);
  ++s.held;
  return reinterpret_cast<void *>(base + (word * 64 + bit) * kStorePageBytes);
}

void giveBackStorePages(void *const *pages, size_t count) {
  std::vector<uintptr_t> sorted;
  sorted.reserve(count);
  for (size_t i = 0; i < count; ++i)
    if (pages[i]) sorted.push_back(reinterpret_cast<uintptr_t>(pages[i]));
  if (sorted.empty()) return;
  std::sort(sorted.begin(), sorted.end());
  // Returned before they are marked free: a page taken again must not lose
  // what its new owner wrote to this call.
  for (size_t i = 0; i < sorted.size();) {
    size_t j = i + 1;
    while (j < sorted.size() && sorted[j] == sorted[j - 1] + kStorePageBytes &&
           (sorted[j] & ~(kRegionBytes - 1)) == (sorted[i] & ~(kRegionBytes - 1)))
      ++j;
    ::madvise(reinterpret_cast<void *>(sorted[i]), (j - i) * kStorePageBytes, MADV_DONTNEED);
    i = j;
  }
  Store &s = store();
  std::lock_guard<std::mutex> guard(s.lock);
  for (const uintptr_t page : sorted) {
    const uintptr_t base = page & ~(kRegionBytes - 1);
    auto found = s.regions.find(base);
    if (found == s.regions.end()) continue;
    Region &r = found->second;
    const size_t index = (page - base) / kStorePageBytes;
    if (r.free[index / 64] >> (index % 64) & 1u) continue; // not taken
    r.free[index / 64] |= 1ull << (index % 64);
    ++r.freeCount;
    --s.held;
    s.withRoom.insert(base);
    if (r.freeCount == kRegionPages) {
      ::munmap(reinterpret_cast<void *>(base), kRegionBytes);
      s.withRoom.erase(base);
      s.regions.erase(found);
    }
  }
}

size_t storePagesHeld() {
  Store &s = store();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.held;
}

} // namespace Pellam::Platform
