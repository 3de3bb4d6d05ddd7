#pragma once
// Outgoing fragments (a message's body fragment, the pieces of its
// attachments, the pump's system fragments) and the readers that rebuild
// incoming messages from fragments, in any order.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "pellam_asset_file.h"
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
  virtual ~Fragment() {
    if (queuedCounter) queuedCounter->fetch_sub(queuedCost, std::memory_order_relaxed);
  }
  /// Counts cost bytes against counter until the fragment is destroyed.
  void chargeQueued(std::atomic<uint64_t> &counter, uint64_t cost) {
    queuedCounter = &counter;
    queuedCost = cost;
    counter.fetch_add(cost, std::memory_order_relaxed);
  }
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
  std::atomic<uint64_t> *queuedCounter = nullptr; ///< the sending session's queued bytes
  uint64_t queuedCost = 0;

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
  // File attachments: the file, the descriptor with path and hint that
  // every fragment of the attachment repeats, and the block this one holds.
  AssetFile::Ref file;
  std::shared_ptr<const std::vector<uint8_t>> descriptor;
  uint32_t block = 0;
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

/// Bounds on what incoming messages may make the receiver hold.
struct ReceiveLimits {
  uint64_t maxMemoryAttachmentBytes = 256ull << 20; ///< per message, all memory attachments
  int32_t maxMessagesInReassembly = 1024;           ///< per session, messages of more than one fragment
  uint64_t maxReassemblyBytes = 1ull << 30;         ///< per session, memory attachments in reassembly
  /// Per session, the block records (a 4 KiB page per 32,768 blocks in
  /// which a block arrived) of the files its blocks are received into.
  uint64_t maxBlockRecordBytes = 64ull << 20;
};

/// Bounds on what a sending session holds for its peer.
struct SendLimits {
  uint64_t maxQueuedBytes = 512ull << 20; ///< bodies and memory attachments not yet in a chunk
};

struct ReassemblyBudget;
struct BlockRecordAccount;

/// What the attachment reader needs beyond the fragment, and what it
/// tells the caller.
struct AttachmentReadContext {
  PumpSession *session = nullptr; ///< its OnIncomingFileAttachment prepares received files
  const ReceiveLimits *limits = nullptr;
  /// The session's account of block records (none: not charged).
  const std::shared_ptr<BlockRecordAccount> *blockRecords = nullptr;
  AssetFile::Ref writtenFile; ///< out: the file a block was written to
  uint32_t writtenBlock = 0;  ///< out: that block
};

enum : int {
  kDispositionKeep = 0,
  kDispositionDrop = 1,
  kDispositionFailSession = 4,
  kDispositionDuplicate = 8, ///< a piece that already arrived: consumed, neither stored nor counted
};
constexpr int kDispositionFailed = kDispositionDrop | kDispositionFailSession;

/// Body fragment: barrier block, not-before list and the whole body.
pmbool readBodyFragment(ChunkReader &header, Message &message, int *disposition);
/// One attachment fragment; memory attachments are placed by offset, so the
/// fragments may arrive in any order.
pmbool readAttachmentFragment(ChunkReader &header, Message &message, AttachmentReadContext &context,
                              int *disposition);
/// The same without a session (file attachments are refused with -805).
pmbool readAttachmentFragment(ChunkReader &header, Message &message, const ReceiveLimits &limits,
                              int *disposition);
/// After a message's last fragment: every attachment holds all its
/// pieces (false with -821 on the chunk otherwise).
pmbool checkAttachmentsComplete(ChunkReader &header, Message &message);
/// Consumes the rest of a fragment without storing it.
pmbool skipFragment(ChunkReader &header);

} // namespace Pellam::Networking
