#pragma once
// Outgoing fragments (a message's body fragment, the pieces of its
// attachments, the pump's system fragments) and the readers that rebuild
// incoming messages from fragments, in any order.

#include <cstdint>
#include <vector>

#include "pellam_buffer.h"
#include "pellam_networking_private/PumpWire.h"
#include "pellam_pump_message.h"

namespace Pellam::Networking {

/// What a send adds to the body fragment: the not-before list, the barrier
/// kind (1 barrier, 2 end of session) and the reduce-latency mark.
struct SendExtras {
  std::vector<uint32_t> notBefore;
  uint32_t kind = 0;
  uint32_t endOfSessionValue = 0xFFFFFFFFu;
  bool reduceLatency = false;
};

class Fragment {
public:
  virtual ~Fragment() = default;
  /// Appends the fragment's bytes; failed = 1 when it could not be produced.
  virtual void write(Buffer &out, PumpSession *session, int *failed) = 0;

  Fragment *next = nullptr;
  Fragment *previous = nullptr;
  MessageFullID messageId = 0;
  MessageCode code = 0;
  uint32_t total = UINT32_MAX;
  int32_t encodedSize = -1;
  uint8_t reduceLatency = 0;
  uint32_t number = 0;
  uint32_t priority = 0;

protected:
  size_t writeHeader(uint8_t *out, uint32_t payloadLength) const {
    return writeFragmentHeader(out, priority, messageId, code, number, total, payloadLength);
  }
};

class OutgoingFragment0 final : public Fragment {
public:
  void write(Buffer &out, PumpSession *session, int *failed) override;
  bool hasBarrierBlock() const { return barrierType != 0 || !notBefore.empty(); }

  bool endsConversation = false;
  uint32_t barrierType = 0;
  std::vector<uint32_t> notBefore;
  Buffer body;
};

class OutgoingFragmentA final : public Fragment {
public:
  ~OutgoingFragmentA() override { RefCountedBuffer::DeleteRef(shared); }
  void write(Buffer &out, PumpSession *session, int *failed) override;

  uint8_t prefix[24] = {};
  RefCountedBuffer *shared = nullptr; ///< the whole memory attachment, one reference
  uint32_t payloadSize = 0;
  uint32_t stride = 0;
};

/// An owning, intrusive list of fragments.
struct FragmentList {
  FragmentList() = default;
  FragmentList(const FragmentList &) = delete;
  FragmentList &operator=(const FragmentList &) = delete;
  ~FragmentList() { clear(); }
  void pushBack(Fragment *f);
  void pushFront(Fragment *f);
  Fragment *popFront();
  void clear();

  Fragment *head = nullptr;
  Fragment *tail = nullptr;
  size_t count = 0;
};

OutgoingFragment0 *makeConnectionAccepted(uint64_t sessionId, uint32_t value);
OutgoingFragment0 *makeKeepAlive();
OutgoingFragment0 *makeCancelFreestandingInTransit(uint32_t priority, MessageFullID messageId);
OutgoingFragment0 *makeEndOfSessionAcknowledged();

/// Bounds on what one incoming message may make the receiver hold.
struct ReceiveLimits {
  uint64_t maxMemoryAttachmentBytes = 256ull << 20; ///< per message, all memory attachments
};

enum : int { kDispositionKeep = 0, kDispositionDrop = 1, kDispositionFailSession = 4 };
constexpr int kDispositionFailed = kDispositionDrop | kDispositionFailSession;

/// Body fragment: barrier block, not-before list and the whole body.
pmbool readBodyFragment(ChunkReader &header, Message &message, int *disposition);
/// One attachment fragment; memory attachments are placed by offset, so the
/// fragments may arrive in any order.
pmbool readAttachmentFragment(ChunkReader &header, Message &message, const ReceiveLimits &limits,
                              int *disposition);
/// Consumes the rest of a fragment without storing it.
pmbool skipFragment(ChunkReader &header);

} // namespace Pellam::Networking
