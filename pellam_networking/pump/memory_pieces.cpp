// The layout check and placement of incoming memory attachment pieces.
#include "pellam_networking_private/PumpMemoryPieces.h"

namespace Pellam::Networking {

namespace {
// (count - 1) * stride + last == total, without overflow.
bool coversExactly(uint32_t count, uint32_t stride, uint32_t last, uint64_t total) {
  const unsigned __int128 covered = static_cast<unsigned __int128>(count - 1) * stride + last;
  return covered == total;
}
} // namespace

// Call this before place: besides checking, it records the piece length that place needs for
// offsets. Once a stride is known, every piece but the last must have exactly that length.
bool MemoryPieces::fits(uint32_t index, uint32_t count, uint64_t total, uint32_t length) {
  if (count == 0 || index >= count) return false;
  if (count == 1) return length == total;
  if (length == 0) return false;
  if (index + 1 < count) {
    if (stride_) return length == stride_;
    // The last piece came first, so this length must complete the total with it.
    if (lastLength_) {
      if (!coversExactly(count, length, lastLength_, total)) return false;
    } else if (static_cast<unsigned __int128>(count - 1) * length >= total) {
      return false; // the last piece would have no byte left
    }
    stride_ = length;
    return true;
  }
  if (stride_) return coversExactly(count, stride_, length, total);
  // With no stride known yet, the rest must split evenly: total 2200, count 3 and last 200 leave
  // 2000, or 1000 each.
  if (length >= total || (total - length) % (count - 1) != 0 || (total - length) / (count - 1) > UINT32_MAX)
    return false;
  lastLength_ = length;
  return true;
}

void MemoryPieces::place(Buffer &data, uint32_t index, uint32_t count, uint64_t total, const uint8_t *bytes,
                         uint32_t length) {
  // The last piece is placed from the end, so it needs no stride.
  const uint64_t offset = index + 1 < count ? static_cast<uint64_t>(index) * stride_ : total - length;
  if (offset != data.getLength()) {
    waiting_.emplace(offset, std::vector<uint8_t>(bytes, bytes + length));
    waitingBytes_ += length;
    return;
  }
  data.append(bytes, length);
  // The appended piece may close a gap, so waiting pieces follow for as long as they join on
  // directly.
  for (auto it = waiting_.begin(); it != waiting_.end() && it->first == data.getLength(); it = waiting_.erase(it)) {
    data.append(it->second.data(), it->second.size());
    waitingBytes_ -= it->second.size();
  }
}

} // namespace Pellam::Networking
