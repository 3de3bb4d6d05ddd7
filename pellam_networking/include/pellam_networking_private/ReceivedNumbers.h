#pragma once
// ReceivedNumbers: which fragment numbers (or attachment piece indexes) of
// an incoming message have arrived, as sorted, disjoint ranges. Its memory
// grows with the gaps between what arrived, never with what a peer
// announces, so a hostile total costs nothing until its bytes come.

#include <cstdint>
#include <vector>

namespace Pellam::Networking {

class ReceivedNumbers {
public:
  /// Records n; false (nothing changed) when it was already there.
  bool insert(uint32_t n);
  bool contains(uint32_t n) const;
  /// How many distinct numbers were recorded.
  uint64_t count() const { return count_; }
  /// True when exactly 0 .. total-1 were recorded.
  bool holdsAllBelow(uint32_t total) const {
    return total == 0 ? ranges_.empty() : ranges_.size() == 1 && ranges_[0].first == 0 && ranges_[0].end == total;
  }

private:
  struct Range {
    uint32_t first;
    uint32_t end; ///< one past the last
  };
  std::vector<Range> ranges_;
  uint64_t count_ = 0;
};

} // namespace Pellam::Networking
