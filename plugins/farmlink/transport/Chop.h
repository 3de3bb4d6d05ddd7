#pragma once
// Cuts a byte stream (a connection, a datagram listener or a shared-memory
// reader) into frames. The chop buffers what it was fed until a whole frame
// is there, and hands each frame to its parser in order.

#include <cstdint>
#include <memory>

#include "plugins/farmlink/platform/PageBuffer.h"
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
/// goes, they are given back to the system.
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

  int64_t held() const noexcept { return held_ - start_; }
  int64_t capacity() const noexcept { return capacity_; }

private:
  bool reserve(int64_t needed, int64_t announced);
  int64_t announcedAtFront(const uint8_t *bytes, int64_t count) const;
  void release();

  PParser *parser_;
  int64_t growth_;
  FrameBudget *budget_;
  Platform::PageBuffer buffer_;
  int64_t capacity_ = 0;
  int64_t start_ = 0; ///< first byte not yet consumed
  int64_t held_ = 0;  ///< end of the buffered bytes
};

/// The chop of the DR frame format; grows in steps of 2,000,000 bytes.
class PQueueChop final : public PChop {
public:
  static constexpr int32_t kGrowthStep = 2000000;
  explicit PQueueChop(PParser *parser, FrameBudget *budget = &FrameBudget::process())
      : PChop(parser, kGrowthStep, budget) {}
  int cut(const uint8_t *buffer, int64_t length, int64_t *frameEnd, int64_t *consumed) override;
  int64_t announcedLength(const uint8_t *header) const override;
};

} // namespace Farmlink
