#pragma once
// The data of a received application message and the frame-budget bytes it
// still holds. A large message's data is the very block its body was
// received into (FrameBody), so its bytes stay taken from the budget until
// the message is released: the budget bounds the large messages received
// and not yet handled, not only the bytes still arriving.

#include <cstdint>

namespace Farmlink {

class FrameBudget;

/// Budget bytes held by one message's data; a plain value that travels with
/// the message records (AppMessage, ThreadMessage). Empty for the data of
/// small messages, which are copies outside the budget.
struct FrameCharge {
  FrameBudget *budget = nullptr;
  int64_t bytes = 0;

  /// Gives the bytes back (once; the charge is empty afterwards).
  void giveBack() noexcept;
  /// Frees `data` (malloc'ed) and gives the bytes back; after a large block
  /// the heap's free pages go back to the system as well.
  void release(void *data) noexcept;
};

/// Owns a malloc'ed message body and its charge until it is taken.
class MessageData {
public:
  MessageData() = default;
  MessageData(void *data, int64_t length, FrameCharge charge) noexcept
      : data_(data), length_(length), charge_(charge) {}
  ~MessageData() { release(); }
  MessageData(MessageData &&other) noexcept;
  MessageData &operator=(MessageData &&other) noexcept;
  MessageData(const MessageData &) = delete;
  MessageData &operator=(const MessageData &) = delete;

  void *data() const noexcept { return data_; }
  int64_t length() const noexcept { return length_; }
  /// Hands the block out with its charge; the new owner releases it with
  /// FrameCharge::release.
  void *take(FrameCharge *charge) noexcept;
  void release() noexcept;

private:
  void *data_ = nullptr;
  int64_t length_ = 0;
  FrameCharge charge_;
};

} // namespace Farmlink
