#include "plugins/farmlink/transport/Chop.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "plugins/farmlink/transport/Frame.h"
#include "plugins/farmlink/transport/Parser.h"

namespace Farmlink {

PChop::PChop(PParser *parser, int32_t growthStep, FrameBudget *budget)
    : parser_(parser), growth_(growthStep), budget_(budget), body_(budget) {}

PChop::~PChop() { release(); }

void PChop::releaseBuffer() {
  buffer_.release();
  if (budget_)
    budget_->give(capacity_);
  capacity_ = start_ = held_ = 0;
}

void PChop::release() {
  releaseBuffer();
  body_.drop();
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

bool PChop::append(const uint8_t *bytes, int64_t count) {
  // Move what is left to the front before growing or once the buffer is
  // mostly consumed.
  if (start_ > 0 && (held_ + count > capacity_ || start_ > capacity_ / 2)) {
    const int64_t keep = held_ - start_;
    if (keep > 0)
      std::memmove(buffer_.data(), buffer_.data() + start_, static_cast<size_t>(keep));
    held_ = keep;
    start_ = 0;
  }
  if (count <= 0)
    return true;
  if (held_ + count > capacity_ && !reserve(held_ + count, announcedAtFront(bytes, count)))
    return false;
  std::memcpy(buffer_.data() + held_, bytes, static_cast<size_t>(count));
  held_ += count;
  return true;
}

// Moves the headers at the front into the body, and the body bytes that
// are already buffered after them.
bool PChop::startBody(int64_t prefix, int64_t length) {
  body_.begin(buffer_.data() + start_, prefix, length);
  start_ += prefix;
  const int64_t buffered = std::min(held_ - start_, length);
  if (buffered > 0) {
    if (body_.append(buffer_.data() + start_, buffered) < 0)
      return false;
    start_ += buffered;
  }
  return true;
}

int PChop::deliverBody(ConnectionId id, const uint8_t address[4]) {
  uint8_t prefix[FrameBody::kMaxPrefix];
  const int64_t prefixLength = body_.prefixLength();
  std::memcpy(prefix, body_.prefix(), static_cast<size_t>(prefixLength));
  MessageData data = body_.take();
  return parser_->onBody(prefix, prefixLength, std::move(data), id, this, address);
}

int PChop::feed(const uint8_t *bytes, int32_t count, ConnectionId id, const uint8_t peer[4]) {
  const bool ended = count == 0;
  int64_t left = count;
  // A large body being received takes its bytes first; what is beyond it
  // (its trailer, later frames) goes into the buffer.
  if (body_.active() && !body_.full()) {
    const int64_t taken = body_.append(bytes, left);
    if (taken < 0) {
      release();
      return kFeedHostile;
    }
    bytes += taken;
    left -= taken;
  }
  if (!append(bytes, left)) {
    release();
    return kFeedHostile;
  }
  uint8_t address[4];
  std::memcpy(address, peer, 4);
  int result = kFeedNothing;
  for (;;) {
    const uint8_t *at = buffer_.data() + start_;
    const int64_t length = held_ - start_;
    if (body_.active()) {
      if (!body_.full()) {
        if (ended)
          body_.drop(); // the connection ended inside the body
        break;
      }
      const int64_t trailer = length > 0 ? endsBody(at, length) : 0;
      if (trailer == 0) {
        // A whole frame without its trailer is taken at the connection's
        // end, as the parser takes one from the buffer.
        if (ended && length == 0 && deliverBody(id, address) == 1)
          result = kFeedStop;
        if (ended) {
          body_.drop();
          start_ = held_ = 0;
        }
        break;
      }
      if (trailer < 0) {
        // A wrong trailer throws away everything buffered.
        body_.drop();
        start_ = held_;
        continue;
      }
      start_ += trailer;
      if (deliverBody(id, address) == 1)
        result = kFeedStop;
      continue;
    }
    if (length <= 0)
      break;
    int64_t prefix = 0, bodyLength = 0;
    if (splitsBody(at, length, &prefix, &bodyLength)) {
      if (!startBody(prefix, bodyLength)) {
        release();
        return kFeedHostile;
      }
      continue;
    }
    int64_t frameEnd = 0, consumed = 0;
    const int r = cut(at, length, &frameEnd, &consumed);
    if (r == -2) {
      release();
      return kFeedHostile;
    }
    if (r == 0) {
      if (ended) {
        // The connection ended: what is left goes to the parser once, which
        // takes it only when it is a whole frame without its trailer.
        if (parser_->onFrame(at, length, id, this, address) == 1)
          result = kFeedStop;
        start_ = held_ = 0;
      }
      break;
    }
    if (r == 1) {
      if (parser_->onFrame(at, frameEnd, id, this, address) == 1)
        result = kFeedStop;
    } else {
      parser_->onBadData(at, consumed, id, this);
    }
    start_ += consumed;
  }
  if (start_ == held_) {
    start_ = held_ = 0;
    // A buffer grown for a large frame goes back to the budget.
    if (capacity_ > 2 * growth_)
      releaseBuffer();
  }
  return result;
}

int64_t PQueueChop::announcedLength(const uint8_t *header) const {
  if (readU32(header) != FRAME_MAGIC)
    return 0;
  return static_cast<int64_t>(readU32(header + 24)) + kFrameOverhead;
}

bool PQueueChop::splitsBody(const uint8_t *front, int64_t available, int64_t *prefix,
                            int64_t *body) const {
  constexpr int64_t kHeaders = kFrameHeaderSize + kAppHeaderSize;
  if (available < kHeaders || readU32(front) != FRAME_MAGIC ||
      readU32(front + 20) != NET_APP_MESSAGE)
    return false;
  const uint64_t payload = readU32(front + 24);
  if (payload > kMaxPayload || payload < kAppHeaderSize + static_cast<uint64_t>(FrameBody::kLeast))
    return false;
  // A frame that is already here whole is cut from the buffer.
  if (available >= static_cast<int64_t>(payload) + static_cast<int64_t>(kFrameOverhead))
    return false;
  *prefix = kHeaders;
  *body = static_cast<int64_t>(payload - kAppHeaderSize);
  return true;
}

int64_t PQueueChop::endsBody(const uint8_t *bytes, int64_t available) const {
  if (available < 4)
    return 0;
  return readU32(bytes) == FRAME_TRAILER ? 4 : -1;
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
