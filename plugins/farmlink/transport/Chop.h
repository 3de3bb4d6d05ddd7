#pragma once
// Cuts a byte stream (a connection, a datagram listener or a shared-memory
// reader) into frames. The chop buffers what it was fed until a whole frame
// is there, and hands each frame to its parser in order.

#include <cstdint>
#include <memory>

#include "plugins/farmlink/platform/PageBuffer.h"
#include "plugins/farmlink/transport/FrameBody.h"
#include "plugins/farmlink/transport/FrameBudget.h"
#include "zuno/dr/DrTypes.h"

namespace Farmlink {

using Zuno::ConnectionId;
class PParser;

/// Results of PChop::feed.
inline constexpr int kFeedNothing = 0;
inline constexpr int kFeedStop = 1;    ///< a handler asked the reader to stop
inline constexpr int kFeedHostile = -1; ///< the peer must be dropped

/// The buffer grows as bytes arrive, never from a length a peer announced
/// alone: by the growth step, or doubling while a large frame arrives, but
/// never beyond what the frame at its front still needs plus one step. Its
/// bytes are taken from a FrameBudget (the process's unless one is given);
/// a buffer that would pass the budget is refused like a hostile length.
/// The buffer's pages come from the system and grow in place (no second copy
/// of a large frame while it grows); after a large frame, and when the chop
/// goes, they are given back to the system. The body of a large
/// application message does not enter this buffer at all: it is received
/// into a FrameBody of its own, which becomes the message's data.
class PChop {
public:
  PChop(PParser *parser, int32_t growthStep, FrameBudget *budget = &FrameBudget::process());
  virtual ~PChop();
  PChop(const PChop &) = delete;
  PChop &operator=(const PChop &) = delete;

  /// Appends count bytes and hands out every whole frame. A count of 0 says
  /// the connection ended. kFeedStop when some onFrame answered 1;
  /// kFeedHostile when the bytes claim a frame beyond kMaxPayload (nothing
  /// more is buffered; the caller drops the peer) or when the frame budget
  /// cannot hold the bytes.
  int feed(const uint8_t *bytes, int32_t count, ConnectionId id, const uint8_t peer[4]);

  /// 0 need more bytes, 1 frame (frameEnd: bytes up to the trailer),
  /// -1 skip `consumed` bytes, -2 hostile.
  virtual int cut(const uint8_t *buffer, int64_t length, int64_t *frameEnd, int64_t *consumed) = 0;
  /// The whole length of the frame whose header starts at `header`
  /// (kFrameHeaderSize bytes), or 0 when they are no frame header.
  virtual int64_t announcedLength(const uint8_t *header) const = 0;
  /// True when the frame starting at `front`, of which `available` bytes
  /// are here and more are to come, has a large body to receive apart:
  /// `prefix` bytes of headers, then `body` bytes, then the trailer.
  virtual bool splitsBody(const uint8_t *front, int64_t available, int64_t *prefix,
                          int64_t *body) const = 0;
  /// After a body: 0 need more bytes, the trailer's length when `bytes`
  /// start with it, -1 when they do not.
  virtual int64_t endsBody(const uint8_t *bytes, int64_t available) const = 0;

  int64_t held() const noexcept { return held_ - start_ + body_.received(); }
  int64_t capacity() const noexcept { return capacity_; }
  /// Bytes of the large body being received apart (0 without one).
  int64_t bodyCapacity() const noexcept { return body_.capacity(); }

private:
  bool reserve(int64_t needed, int64_t announced);
  bool append(const uint8_t *bytes, int64_t count);
  int64_t announcedAtFront(const uint8_t *bytes, int64_t count) const;
  bool startBody(int64_t prefix, int64_t length);
  int deliverBody(ConnectionId id, const uint8_t address[4]);
  void releaseBuffer();
  void release();

  PParser *parser_;
  int64_t growth_;
  FrameBudget *budget_;
  Platform::PageBuffer buffer_;
  int64_t capacity_ = 0;
  int64_t start_ = 0; ///< first byte not yet consumed
  int64_t held_ = 0;  ///< end of the buffered bytes
  FrameBody body_;
};

/// The chop of the DR frame format; grows in steps of 2,000,000 bytes.
class PQueueChop final : public PChop {
public:
  static constexpr int32_t kGrowthStep = 2000000;
  explicit PQueueChop(PParser *parser, FrameBudget *budget = &FrameBudget::process())
      : PChop(parser, kGrowthStep, budget) {}
  int cut(const uint8_t *buffer, int64_t length, int64_t *frameEnd, int64_t *consumed) override;
  int64_t announcedLength(const uint8_t *header) const override;
  bool splitsBody(const uint8_t *front, int64_t available, int64_t *prefix,
                  int64_t *body) const override;
  int64_t endsBody(const uint8_t *bytes, int64_t available) const override;
};

} // namespace Farmlink
