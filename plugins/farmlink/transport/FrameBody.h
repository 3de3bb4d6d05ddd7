#pragma once
// The body of one large application message, received apart from its
// chop's buffer, straight into the malloc'ed block that becomes the
// message's data: a large message is held once, not once in the chop and
// once more as the copy handed up. The block grows with the bytes that
// arrive (doubling, never beyond the announced length and never from the
// announced length alone), and its bytes are taken from the chop's frame
// budget; they stay taken, with the block, until the message is released
// (MessageData).

#include <cstdint>

#include "plugins/farmlink/transport/MessageData.h"

namespace Farmlink {

class FrameBudget;

class FrameBody {
public:
  /// Bodies smaller than this go through the chop's buffer as before.
  static constexpr int64_t kLeast = 4ll * 1024 * 1024;
  /// Room for the bytes in front of a body (frame and message headers).
  static constexpr int64_t kMaxPrefix = 64;

  explicit FrameBody(FrameBudget *budget) : budget_(budget) {}
  ~FrameBody() { drop(); }
  FrameBody(const FrameBody &) = delete;
  FrameBody &operator=(const FrameBody &) = delete;

  /// Starts a body of `length` bytes behind `prefixLength` (at most
  /// kMaxPrefix) bytes of headers; nothing is allocated yet.
  void begin(const uint8_t *prefix, int64_t prefixLength, int64_t length);
  bool active() const noexcept { return length_ > 0; }
  bool full() const noexcept { return active() && have_ == length_; }

  /// Appends what the body still lacks of `count` bytes: how many it took,
  /// or -1 when the budget or the system has no room for them.
  int64_t append(const uint8_t *bytes, int64_t count);

  const uint8_t *prefix() const noexcept { return prefix_; }
  int64_t prefixLength() const noexcept { return prefixLength_; }
  int64_t capacity() const noexcept { return capacity_; }
  int64_t received() const noexcept { return have_; }

  /// Hands the full body out with its budget bytes; inactive afterwards.
  MessageData take() noexcept;
  /// Frees the block and gives its bytes back; inactive afterwards.
  void drop() noexcept;

private:
  bool grow(int64_t needed);

  FrameBudget *budget_;
  uint8_t prefix_[kMaxPrefix] = {};
  int64_t prefixLength_ = 0;
  void *block_ = nullptr;
  int64_t capacity_ = 0;
  int64_t have_ = 0;
  int64_t length_ = 0;
};

} // namespace Farmlink
