// The ranges of fragment numbers an incoming message has received.
#include "pellam_networking_private/ReceivedNumbers.h"

#include <algorithm>

namespace Pellam::Networking {

bool ReceivedNumbers::contains(uint32_t n) const {
  auto it = std::upper_bound(ranges_.begin(), ranges_.end(), n,
                             [](uint32_t v, const Range &r) { return v < r.first; });
  return it != ranges_.begin() && n < std::prev(it)->end;
}

bool ReceivedNumbers::insert(uint32_t n) {
  if (n == UINT32_MAX) return false; // never a valid number: numbers lie below a 32-bit total
  // Fragments mostly arrive in order: the last range grows.
  if (!ranges_.empty() && ranges_.back().end == n) {
    ++ranges_.back().end;
    ++count_;
    return true;
  }
  auto next = std::upper_bound(ranges_.begin(), ranges_.end(), n,
                               [](uint32_t v, const Range &r) { return v < r.first; });
  if (next != ranges_.begin() && n < std::prev(next)->end) return false;
  const bool joinsPrevious = next != ranges_.begin() && std::prev(next)->end == n;
  const bool joinsNext = next != ranges_.end() && next->first == n + 1;
  if (joinsPrevious && joinsNext) {
    std::prev(next)->end = next->end;
    ranges_.erase(next);
  } else if (joinsPrevious) {
    std::prev(next)->end = n + 1;
  } else if (joinsNext) {
    next->first = n;
  } else {
    ranges_.insert(next, Range{n, n + 1});
  }
  ++count_;
  return true;
}

} // namespace Pellam::Networking
