// Feeds arbitrary bytes to the pump's receive readers as one stream of
// logical chunks: chunk headers, fragment headers, then the body,
// attachment or skip reader, rebuilding messages by ID as a receiving side
// does. The first byte picks whether fragments are stored or skipped. A
// memory attachment whose pieces all arrived must hold exactly its bytes.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

#include "FuzzMessage.h"
#include "pellam_networking_private/PumpFragments.h"
#include "pellam_networking_private/PumpMessageImpl.h"

using namespace Pellam;
using namespace Pellam::Networking;
using PumpFuzz::FuzzMessage;

namespace {
struct Release {
  void operator()(Message *m) const { m->release(); }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const bool skipAll = data[0] & 1;
  Buffer rx;
  rx.append(data + 1, size - 1);
  ReceiveLimits limits;
  limits.maxMemoryAttachmentBytes = 1 << 20;
  std::map<MessageFullID, std::unique_ptr<Message, Release>> messages;
  for (int chunks = 0; chunks < 64; ++chunks) {
    IncomingChunk chunk;
    if (chunk.readHeader(rx, 1 << 20) != LogicalChunkHeader::kComplete) break;
    bool failed = false;
    while (chunk.bytesLeft > 0 && !failed) {
      ChunkReader h(&chunk);
      if (!readFragmentHeader(h)) break;
      if (skipAll) {
        failed = !skipFragment(h);
        continue;
      }
      auto &slot = messages[h.messageId];
      if (!slot) {
        slot.reset(new FuzzMessage);
        slot->impl()->beginIncoming(false, h);
      }
      int disposition = 0;
      const bool ok = h.fragmentNumber == 0 ? readBodyFragment(h, *slot, &disposition)
                                            : readAttachmentFragment(h, *slot, limits, &disposition);
      if (!ok || disposition) failed = true;
      --slot->impl()->fragmentsExpected;
      // A memory attachment with all its pieces holds every announced byte,
      // once: no gap of unwritten memory, nothing left waiting.
      for (const auto &entry : slot->impl()->attachments)
        if (!entry->isFile() && entry->pieces.holdsAllBelow(entry->pieceCount) &&
            (entry->data.getLength() != entry->announcedSize || entry->memoryPieces.waitingBytes() != 0))
          __builtin_trap();
    }
    if (failed || chunk.err.isError()) break;
  }
  return 0;
}
