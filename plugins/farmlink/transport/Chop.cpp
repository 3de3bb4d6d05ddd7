#include "plugins/farmlink/transport/Chop.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "plugins/farmlink/transport/Frame.h"
#include "plugins/farmlink/transport/Parser.h"

namespace Farmlink {

PChop::PChop(PParser *parser, int32_t growthStep, FrameBudget *budget)
    : parser_(parser), growth_(growthStep), budget_(budget) {}

PChop::~PChop() { release(); }

void PChop::release() {
  buffer_.release();
  if (budget_)
    budget_->give(capacity_);
  capacity_ = start_ = held_ = 0;
}

int64_t PChop::announcedAtFront(const uint8_t *bytes, int64_t count) const {
  const int64_t have = held_ - start_;
  if (have + count < static_cast<int64_t>(kFrameHeaderSize))
    return 0;
  uint8_t header[kFrameHeaderSize];
  const int64_t old = std::min<int64_t>(have, kFrameHeaderSize);
  if (old > 0)
    std::memcpy(header, buffer_.data() + start_, static_cast<size_t>(old));
  std::memcpy(header + old, bytes, static_cast<size_t>(kFrameHeaderSize - old));
  return announcedLength(header);
}

bool PChop::reserve(int64_t needed, int64_t announced) {
  if (needed <= capacity_)
    return true;
  // Bounded by the largest frame a peer may send plus one receive.
  const int64_t limit = static_cast<int64_t>(kMaxPayload + kFrameOverhead) + growth_ + 0x200000;
  if (needed > limit)
    return false;
  // One step, or doubling for a large frame so that it is copied a few
  // times only; but no more than the frame at the front still needs.
  int64_t fresh = std::max(needed + growth_, 2 * capacity_);
  if (announced > 0)
    fresh = std::min(fresh, std::max(needed, announced) + growth_);
  fresh = std::min(fresh, limit);
  if (budget_ && !budget_->take(fresh - capacity_))
    return false;
  if (!buffer_.resize(static_cast<size_t>(fresh))) {
    if (budget_)
      budget_->give(fresh - capacity_);
    return false;
  }
  const int64_t keep = held_ - start_;
  if (keep > 0 && start_ > 0)
    std::memmove(buffer_.data(), buffer_.data() + start_, static_cast<size_t>(keep));
  capacity_ = fresh;
  held_ = keep;
  start_ = 0;
  return true;
}

int PChop::feed(const uint8_t *bytes, int32_t count, ConnectionId id, const uint8_t peer[4]) {
  if (count < 0)
    count = 0;
  // Move what is left to the front before growing or once the buffer is
  // mostly consumed.
  if (start_ > 0 && (held_ + count > capacity_ || start_ > capacity_ / 2)) {
    const int64_t keep = held_ - start_;
    if (keep > 0)
      std::memmove(buffer_.data(), buffer_.data() + start_, static_cast<size_t>(keep));
    held_ = keep;
    start_ = 0;
  }
  if (count > 0) {
    if (held_ + count > capacity_ && !reserve(held_ + count, announcedAtFront(bytes, count))) {
      release();
      return kFeedHostile;
    }
    std::memcpy(buffer_.data() + held_, bytes, static_cast<size_t>(count));
    held_ += count;
  }
  uint8_t address[4] = {0, 0, 0, 0};
  if (peer)
    std::memcpy(address, peer, 4);
  int result = kFeedNothing;
  while (held_ > start_) {
    int64_t frameEnd = 0, consumed = 0;
    const uint8_t *at = buffer_.data() + start_;
    const int64_t length = held_ - start_;
    const int r = cut(at, length, &frameEnd, &consumed);
    if (r == -2) {
      release();
      return kFeedHostile;
    }
    if (r == 0) {
      if (count == 0) {
        // The connection ended: what is left goes to the parser once, which
        // takes it only when it is a whole frame without its trailer.
        if (parser_ && parser_->onFrame(at, length, id, this, address) == 1)
          result = kFeedStop;
        start_ = held_ = 0;
      }
      break;
    }
    if (r == 1) {
      if (parser_ && parser_->onFrame(at, frameEnd, id, this, address) == 1)
        result = kFeedStop;
    } else if (parser_) {
      parser_->onBadData(at, consumed, id, this);
    }
    if (consumed <= 0 || consumed > length)
      consumed = length;
    start_ += consumed;
  }
  if (start_ == held_) {
    start_ = held_ = 0;
    // A buffer grown for a large frame goes back to the budget.
    if (capacity_ > 2 * growth_)
      release();
  }
  return result;
}

int64_t PQueueChop::announcedLength(const uint8_t *header) const {
  if (readU32(header) != FRAME_MAGIC)
    return 0;
  return static_cast<int64_t>(readU32(header + 24)) + kFrameOverhead;
}

int PQueueChop::cut(const uint8_t *buffer, int64_t length, int64_t *frameEnd, int64_t *consumed) {
  if (length < static_cast<int64_t>(kFrameHeaderSize))
    return 0;
  if (readU32(buffer) != FRAME_MAGIC) {
    *consumed = 1;
    return -1;
  }
  const uint64_t payload = readU32(buffer + 24);
  if (payload > kMaxPayload)
    return -2;
  const int64_t total = static_cast<int64_t>(payload) + kFrameOverhead;
  if (length < total)
    return 0;
  if (readU32(buffer + kFrameHeaderSize + payload) != FRAME_TRAILER) {
    *consumed = length;
    return -1;
  }
  *frameEnd = static_cast<int64_t>(payload) + kFrameHeaderSize;
  *consumed = total;
  return 1;
}

} // namespace Farmlink
