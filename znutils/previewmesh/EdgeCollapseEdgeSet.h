#pragma once
// The edges whose cost one collapse changes, each once, in the order they
// were first added. A collapse gathers a few dozen keys, most of them
// twice (from both faces of an edge); a small open-addressed table filters
// the repeats, and clearing it resets only the entries used. Recomputing
// the edges gives the same heap in any order, so insertion order serves.
// Growth failures throw std::bad_alloc.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "znutils/previewmesh/EdgeMap.h"

namespace ZnUtils {

class EdgeCollapseEdgeSet {
public:
  /// Adds key unless it is present already; true when it was not.
  bool add(EdgeKey key) {
    if ((keys_.size() + 1) * 2 > table_.size())
      rehash(table_.empty() ? kInitialSize : table_.size() * 2);
    const size_t mask = table_.size() - 1;
    for (size_t i = slotOf(key);; i = (i + 1) & mask) {
      if (table_[i] == key)
        return false;
      if (table_[i] == kEmpty) {
        table_[i] = key;
        used_.push_back(static_cast<uint32_t>(i));
        keys_.push_back(key);
        return true;
      }
    }
  }
  bool contains(EdgeKey key) const {
    if (table_.empty())
      return false;
    const size_t mask = table_.size() - 1;
    for (size_t i = slotOf(key);; i = (i + 1) & mask) {
      if (table_[i] == key)
        return true;
      if (table_[i] == kEmpty)
        return false;
    }
  }
  void clear() {
    for (const uint32_t i : used_)
      table_[i] = kEmpty;
    used_.clear();
    keys_.clear();
  }
  /// Drops everything and frees the storage.
  void release() {
    std::vector<EdgeKey>().swap(keys_);
    std::vector<EdgeKey>().swap(table_);
    std::vector<uint32_t>().swap(used_);
  }

  size_t size() const noexcept { return keys_.size(); }
  const EdgeKey *begin() const noexcept { return keys_.data(); }
  const EdgeKey *end() const noexcept { return keys_.data() + keys_.size(); }

private:
  static constexpr EdgeKey kEmpty = ~EdgeKey(0); ///< no edge has this key
  static constexpr size_t kInitialSize = 256;

  size_t slotOf(EdgeKey key) const { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_); }
  void rehash(size_t size) {
    table_.assign(size, kEmpty);
    used_.clear();
    shift_ = 64;
    for (size_t s = size; s > 1; s >>= 1)
      --shift_;
    const std::vector<EdgeKey> keys = std::move(keys_);
    keys_.clear();
    for (const EdgeKey key : keys)
      add(key);
  }

  std::vector<EdgeKey> keys_;  ///< distinct keys in insertion order
  std::vector<EdgeKey> table_; ///< open-addressed, linear probing
  std::vector<uint32_t> used_; ///< table entries holding a key
  int shift_ = 64;
};

} // namespace ZnUtils
