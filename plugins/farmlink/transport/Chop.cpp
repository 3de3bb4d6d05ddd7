#include "plugins/farmlink/transport/Chop.h"

#include <cstring>
#include <new>

#include "plugins/farmlink/transport/Frame.h"
#include "plugins/farmlink/transport/Parser.h"

namespace Farmlink {

PChop::PChop(PParser *parser, int32_t growthStep) : parser_(parser), growth_(growthStep) {}
PChop::~PChop() = default;

bool PChop::reserve(int64_t needed) {
  if (needed < capacity_)
    return true;
  // Bounded by the largest frame a peer may send plus one receive.
  const int64_t limit = static_cast<int64_t>(kMaxPayload + kFrameOverhead) + growth_ + 0x200000;
  int64_t fresh = needed + growth_;
  if (fresh > limit)
    fresh = needed;
  if (fresh > limit)
    return false;
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[static_cast<size_t>(fresh)]);
  if (!block)
    return false;
  const int64_t keep = held_ - start_;
  if (keep > 0)
    std::memcpy(block.get(), buffer_.get() + start_, static_cast<size_t>(keep));
  buffer_ = std::move(block);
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
      std::memmove(buffer_.get(), buffer_.get() + start_, static_cast<size_t>(keep));
    held_ = keep;
    start_ = 0;
  }
  if (count > 0) {
    if (!reserve(held_ + count)) {
      start_ = held_ = 0;
      return kFeedHostile;
    }
    std::memcpy(buffer_.get() + held_, bytes, static_cast<size_t>(count));
    held_ += count;
  }
  uint8_t address[4] = {0, 0, 0, 0};
  if (peer)
    std::memcpy(address, peer, 4);
  int result = kFeedNothing;
  while (held_ > start_) {
    int64_t frameEnd = 0, consumed = 0;
    const uint8_t *at = buffer_.get() + start_;
    const int64_t length = held_ - start_;
    const int r = cut(at, length, &frameEnd, &consumed);
    if (r == -2) {
      start_ = held_ = 0;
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
  if (start_ == held_)
    start_ = held_ = 0;
  return result;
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
