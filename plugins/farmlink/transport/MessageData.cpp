/*
 * Frees message blocks together with their budget charge. Moves and take empty the source, so one
 * holder at a time frees the block and returns its bytes.
 */
#include "plugins/farmlink/transport/MessageData.h"

#include <cstdlib>
#include <utility>

#include "plugins/farmlink/platform/FreedMemory.h"
#include "plugins/farmlink/transport/FrameBudget.h"

namespace Farmlink {

namespace {
// A release this large is worth a walk over the heap arenas.
constexpr int64_t kLargeRelease = 4ll * 1024 * 1024;
} // namespace

void FrameCharge::giveBack() noexcept {
  if (budget && bytes > 0)
    budget->give(bytes);
  budget = nullptr;
  bytes = 0;
}

void FrameCharge::release(void *data) noexcept {
  // Read before giveBack sets bytes to 0.
  const bool large = bytes >= kLargeRelease;
  // Freed before the bytes are given back, so the budget does not offer room the block still
  // occupies.
  std::free(data);
  giveBack();
  if (large)
    Platform::returnFreedMemory();
}

MessageData::MessageData(MessageData &&other) noexcept
    : data_(std::exchange(other.data_, nullptr)), length_(std::exchange(other.length_, 0)),
      charge_(std::exchange(other.charge_, FrameCharge{})) {}

MessageData &MessageData::operator=(MessageData &&other) noexcept {
  if (this != &other) {
    // The old block goes first; the self-check keeps an object from freeing the block it is about
    // to take over.
    release();
    data_ = std::exchange(other.data_, nullptr);
    length_ = std::exchange(other.length_, 0);
    charge_ = std::exchange(other.charge_, FrameCharge{});
  }
  return *this;
}

void *MessageData::take(FrameCharge *charge) noexcept {
  *charge = std::exchange(charge_, FrameCharge{});
  length_ = 0;
  return std::exchange(data_, nullptr);
}

void MessageData::release() noexcept {
  charge_.release(data_);
  data_ = nullptr;
  length_ = 0;
}

} // namespace Farmlink
