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

// A key that went to the overflow table may lie behind an empty slot, left
// by a removal after it came, so a search that reaches one looks there.
int32_t *EdgeMap::findValue(EdgeKey key) {
  if (slots_.empty())
    return nullptr;
  const size_t mask = slots_.size() - 1;
  for (size_t i = home(key);; i = (i + 1) & mask) {
    Slot &s = slots_[i];
    if (s.key == key)
      return &s.value;
    if (s.key == kEmpty)
      return findOverflow(key);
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
    if (int32_t *value = findOverflow(key))
      return *value;
    if (((i - start) & mask) < kWindow) {
      s.key = key;
      s.value = 0;
      ++count_;
      return s.value;
    }
    return insertOverflow(key);
  }
}

int32_t *EdgeMap::searchOverflow(EdgeKey key) const {
  return overflow_->getCount() != 0 ? overflow_->findValue(key) : nullptr;
}

int32_t &EdgeMap::insertOverflow(EdgeKey key) {
  if (!overflow_)
    overflow_ = std::make_unique<HashMap<EdgeKey, int32_t>>(16);
  int32_t &value = (*overflow_)[key]; // absent: the caller searched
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
  const size_t mask = slots_.size() - 1;
  size_t hole = home(key);
  while (slots_[hole].key != key) {
    if (slots_[hole].key == kEmpty)
      return removeOverflow(key);
    hole = (hole + 1) & mask;
  }
  // Shift later entries of the cluster back over the hole when their home
  // does not lie between the hole and them (they only move towards their
  // homes, so each stays within its window).
  for (size_t i = (hole + 1) & mask; slots_[i].key != kEmpty; i = (i + 1) & mask) {
    const size_t h = home(slots_[i].key);
    const bool between = hole <= i ? (hole < h && h <= i) : (hole < h || h <= i);
    if (!between) {
      slots_[hole] = slots_[i];
      hole = i;
    }
  }
  slots_[hole] = Slot{};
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
