/*
 * Collects one announced body in a growing malloc'ed block and charges the block's capacity to the
 * budget. After begin, append runs until the body is full, then take or drop ends it. Throughout,
 * have_ <= capacity_ <= length_.
 */
#include "plugins/farmlink/transport/FrameBody.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "plugins/farmlink/transport/FrameBudget.h"

namespace Farmlink {

void FrameBody::begin(const uint8_t *prefix, int64_t prefixLength, int64_t length) {
  drop();
  prefixLength_ = std::clamp<int64_t>(prefixLength, 0, kMaxPrefix);
  std::memcpy(prefix_, prefix, static_cast<size_t>(prefixLength_));
  length_ = std::max<int64_t>(length, 0);
}

// For a 10 MiB body the capacity goes 4, 8, then 10 MiB if the bytes come in small pieces. append
// keeps needed within length_, so the cap never cuts below it.
bool FrameBody::grow(int64_t needed) {
  // Doubling: a block this large is moved by the system's page tables when
  // it grows, not copied.
  const int64_t fresh = std::min(length_, std::max({needed, 2 * capacity_, kLeast}));
  if (budget_ && !budget_->take(fresh - capacity_))
    return false;
  void *grown = std::realloc(block_, static_cast<size_t>(fresh));
  if (!grown) {
    // A failed realloc leaves the old block valid, so only the increase is returned.
    if (budget_)
      budget_->give(fresh - capacity_);
    return false;
  }
  block_ = grown;
  capacity_ = fresh;
  return true;
}

int64_t FrameBody::append(const uint8_t *bytes, int64_t count) {
  const int64_t n = std::min(count, length_ - have_);
  if (n <= 0)
    return 0;
  if (have_ + n > capacity_ && !grow(have_ + n))
    return -1;
  std::memcpy(static_cast<uint8_t *>(block_) + have_, bytes, static_cast<size_t>(n));
  have_ += n;
  return n;
}

MessageData FrameBody::take() noexcept {
  // The charge is capacity_, the amount taken, not have_.
  MessageData data(block_, have_, FrameCharge{budget_, capacity_});
  block_ = nullptr;
  capacity_ = have_ = length_ = prefixLength_ = 0;
  return data;
}

void FrameBody::drop() noexcept {
  FrameCharge{budget_, capacity_}.release(block_);
  block_ = nullptr;
  capacity_ = have_ = length_ = prefixLength_ = 0;
}

} // namespace Farmlink
