#pragma once
// MemoryPieces: the pieces of one incoming memory attachment. Every piece
// but the last has one length (the sender's fragment size), the last one
// the rest, so that the pieces cover the announced total exactly once; a
// piece that would leave a gap or overlap another is refused. The bytes
// from the start of the attachment without a gap are kept in the
// attachment's buffer, pieces ahead of them wait on their own until the
// bytes before them arrive: memory follows what arrived, never the size a
// peer announces.
#include <cstdint>
#include <map>
#include <vector>

#include "pellam_buffer.h"

namespace Pellam::Networking {

class MemoryPieces {
public:
  /// True when piece index of count, length bytes, fits the layout the
  /// earlier pieces set for an attachment of total bytes.
  bool fits(uint32_t index, uint32_t count, uint64_t total, uint32_t length);
  /// Stores a piece that fits: appended to data when it continues it,
  /// else kept until data reaches it.
  void place(Buffer &data, uint32_t index, uint32_t count, uint64_t total, const uint8_t *bytes, uint32_t length);
  /// Bytes held for pieces that wait for the bytes before them.
  uint64_t waitingBytes() const { return waitingBytes_; }

private:
  uint32_t stride_ = 0;     ///< length of every piece but the last, once one arrived
  uint32_t lastLength_ = 0; ///< length of the last piece, once it arrived
  std::map<uint64_t, std::vector<uint8_t>> waiting_; ///< by offset
  uint64_t waitingBytes_ = 0;
};

} // namespace Pellam::Networking
