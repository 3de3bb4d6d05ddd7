#include "znutils/previewmesh/EdgeMap.h"

namespace ZnUtils {

namespace {

uint32_t capacityFor(uint32_t n) {
  uint32_t c = 8;
  while (c < 0x80000000u && c * 3 / 4 < n)
    c *= 2;
  return c;
}

} // namespace

EdgeMap::EdgeMap(uint32_t expectedCount) : initialCapacity_(capacityFor(expectedCount)) {}

void EdgeMap::resize(size_t capacity) {
  std::vector<Slot> old;
  old.swap(slots_);
  const std::unique_ptr<HashMap<EdgeKey, int32_t>> oldOverflow = std::move(overflow_);
  slots_.assign(capacity, Slot{});
  shift_ = 64;
  mask_ = capacity - 1;
  for (size_t c = capacity; c > 1; c >>= 1)
    --shift_;
  count_ = 0;
  for (const Slot &s : old)
    if (s.key != kEmpty)
      (*this)[s.key] = s.value;
  if (oldOverflow)
    for (auto it = oldOverflow->begin(); it != oldOverflow->end(); ++it)
      (*this)[it.key()] = it.value();
}

// The keys of a marked home all lie in the overflow table.
int32_t *EdgeMap::findValue(EdgeKey key) {
  if (slots_.empty())
    return nullptr;
  const size_t mask = slots_.size() - 1, start = home(key);
  for (size_t i = start;; i = (i + 1) & mask) {
    Slot &s = slots_[i];
    if (s.key == key)
      return &s.value;
    if (s.key == kEmpty)
      return slots_[start].spilled ? findOverflow(key) : nullptr;
  }
}

int32_t &EdgeMap::operator[](EdgeKey key) {
  if (slots_.empty())
    resize(initialCapacity_);
  else if ((count_ + 1) * size_t(4) > slots_.size() * size_t(3))
    resize(slots_.size() * 2);
  const size_t mask = slots_.size() - 1, start = home(key);
  for (size_t i = start;; i = (i + 1) & mask) {
    Slot &s = slots_[i];
    if (s.key == key)
      return s.value;
    if (s.key != kEmpty)
      continue;
    if (slots_[start].spilled || ((i - start) & mask) >= kWindow)
      return spill(key, start);
    s.key = key;
    s.value = 0;
    ++count_;
    return s.value;
  }
}

int32_t *EdgeMap::findOverflow(EdgeKey key) const { return overflow_ ? overflow_->findValue(key) : nullptr; }

// The first key of a home to find its window full takes the keys of that
// home along: they lie in the cluster from the home on, and would keep it
// long for every search that passes.
int32_t &EdgeMap::spill(EdgeKey key, size_t start) {
  if (!overflow_)
    overflow_ = std::make_unique<HashMap<EdgeKey, int32_t>>(16);
  if (int32_t *value = overflow_->findValue(key))
    return *value;
  if (!slots_[start].spilled) {
    slots_[start].spilled = 1;
    std::vector<Slot> moving;
    const size_t mask = slots_.size() - 1;
    for (size_t i = start; slots_[i].key != kEmpty; i = (i + 1) & mask)
      if (home(slots_[i].key) == start)
        moving.push_back(slots_[i]);
    for (const Slot &m : moving) {
      (*overflow_)[m.key] = m.value; // before it leaves, so that a failed growth loses nothing
      remove(m.key);                 // from the main table, searched first
      ++count_;
    }
  }
  int32_t &value = (*overflow_)[key];
  ++count_;
  return value;
}

bool EdgeMap::removeOverflow(EdgeKey key) {
  if (!overflow_ || !overflow_->remove(key))
    return false;
  --count_;
  return true;
}

bool EdgeMap::remove(EdgeKey key) {
  if (slots_.empty())
    return false;
  const size_t mask = slots_.size() - 1, start = home(key);
  size_t hole = start;
  while (slots_[hole].key != key) {
    if (slots_[hole].key == kEmpty)
      return slots_[start].spilled && removeOverflow(key);
    hole = (hole + 1) & mask;
  }
  // Shift later entries of the cluster back over the hole when their home
  // does not lie between the hole and them (they only move towards their
  // homes, so each stays within its window; the marks stay in place).
  for (size_t i = (hole + 1) & mask; slots_[i].key != kEmpty; i = (i + 1) & mask) {
    const size_t h = home(slots_[i].key);
    const bool between = hole <= i ? (hole < h && h <= i) : (hole < h || h <= i);
    if (!between) {
      slots_[hole].key = slots_[i].key;
      slots_[hole].value = slots_[i].value;
      hole = i;
    }
  }
  slots_[hole].key = kEmpty;
  slots_[hole].value = 0;
  --count_;
  return true;
}

void EdgeMap::reserve(uint32_t expectedCount) {
  const uint32_t capacity = capacityFor(expectedCount);
  if (slots_.empty())
    initialCapacity_ = capacity;
  else if (capacity > slots_.size())
    resize(capacity);
}

void EdgeMap::clear() {
  std::vector<Slot>().swap(slots_);
  overflow_.reset();
  count_ = 0;
}

} // namespace ZnUtils
