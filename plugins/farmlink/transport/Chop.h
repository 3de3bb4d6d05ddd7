#pragma once
// Cuts a byte stream (a connection, a datagram listener or a shared-memory
// reader) into frames. The chop buffers what it was fed until a whole frame
// is there, and hands each frame to its parser in order.

#include <cstdint>
#include <memory>

#include "zuno/dr/DrTypes.h"

namespace Farmlink {

using Zuno::ConnectionId;
class PParser;

/// Results of PChop::feed.
inline constexpr int kFeedNothing = 0;
inline constexpr int kFeedStop = 1;    ///< a handler asked the reader to stop
inline constexpr int kFeedHostile = -1; ///< the peer must be dropped

class PChop {
public:
  PChop(PParser *parser, int32_t growthStep);
  virtual ~PChop();
  PChop(const PChop &) = delete;
  PChop &operator=(const PChop &) = delete;

  /// Appends count bytes and hands out every whole frame. A count of 0 says
  /// the connection ended. kFeedStop when some onFrame answered 1;
  /// kFeedHostile when the bytes claim a frame beyond kMaxPayload (nothing
  /// more is buffered; the caller drops the peer).
  int feed(const uint8_t *bytes, int32_t count, ConnectionId id, const uint8_t peer[4]);

  /// 0 need more bytes, 1 frame (frameEnd: bytes up to the trailer),
  /// -1 skip `consumed` bytes, -2 hostile.
  virtual int cut(const uint8_t *buffer, int64_t length, int64_t *frameEnd, int64_t *consumed) = 0;

  int64_t held() const noexcept { return held_ - start_; }
  int64_t capacity() const noexcept { return capacity_; }

private:
  bool reserve(int64_t needed);

  PParser *parser_;
  int64_t growth_;
  std::unique_ptr<uint8_t[]> buffer_;
  int64_t capacity_ = 0;
  int64_t start_ = 0; ///< first byte not yet consumed
  int64_t held_ = 0;  ///< end of the buffered bytes
};

/// The chop of the DR frame format; grows in steps of 2,000,000 bytes.
class PQueueChop final : public PChop {
public:
  static constexpr int32_t kGrowthStep = 2000000;
  explicit PQueueChop(PParser *parser) : PChop(parser, kGrowthStep) {}
  int cut(const uint8_t *buffer, int64_t length, int64_t *frameEnd, int64_t *consumed) override;
};

} // namespace Farmlink
