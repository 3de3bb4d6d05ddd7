#pragma once
// What the client and server sides over HTTP share: their own queues and
// conversation table, the in-flight record of chunks sent and not yet
// acknowledged, the cancelled-ID ring, and the code that turns queued
// messages into logical chunks and received chunks back into messages.
// The transports (which carry the chunk bytes) are the derived sides'.

#include <list>
#include <mutex>
#include <sys/time.h>

struct event;
struct event_base;

#include "pellam_networking_private/BlockBits.h"
#include "pellam_networking_private/PumpCancels.h"
#include "pellam_networking_private/PumpMessageImpl.h"
#include "pellam_networking_private/PumpSessionImpl.h"

namespace Pellam::Networking {

/// What a system message handler may ask of the receive path.
struct SystemMessageContext {
  Err *err = nullptr; ///< the chunk's
  Message *message = nullptr;
  GroupState *group = nullptr;
  uint64_t value = 0;
  bool stop = false; ///< end the session after this chunk
};

class PumpRegularCommon : public PumpSessionImpl {
public:
  PumpRegularCommon(const PumpCallbacks *callbacks, void *userData, bool clientSide);
  ~PumpRegularCommon() override;

  /// The common part of sendImpl: bookkeeping, fragments into outgoing.
  pmbool sendCommon(Err &err, SendMessageOptions &options, FragmentQueues &outgoing);
  /// One chunk of whole fragments, greedily in priority order up to the
  /// chunk payload limit; false when there was nothing to send or a block
  /// could not be read. leftForLackOfRoom: a fragment waits for the next.
  bool buildOutgoingChunk(Buffer &out, uint64_t chunkId, FragmentQueues &outgoing, int *leftForLackOfRoom);
  /// The fragments of one received chunk whose header was read; false when
  /// the session is to end (reported through OnSessionError once).
  pmbool processChunkPayload(IncomingChunk &chunk);
  pmbool processIncomingFragment(IncomingChunk &chunk);
  /// OnSessionError type 5 with err, then finalize.
  void reportTransportError(Err &err);
  /// Forgets the in-flight record of an acknowledged chunk.
  void chunkAcknowledged(uint64_t chunkId);
  size_t inFlightCount();

  /// An application timer of the session (installTimedCallback). States:
  /// 1 armed, 2 new, 3 changed, 4 to be removed.
  struct TimedCallback {
    void *userEventId;
    timeval interval;
    int state;
    event *timer = nullptr;
    PumpRegularCommon *session;
  };
  pmbool installTimed(Err &err, void *userEventId, const timeval *interval);
  /// Arms, re-arms and removes the timers as their states say (on the
  /// worker whose base is given, with the session lock held).
  void applyTimedCallbacks(event_base *base);
  void removeAllTimedCallbacks();
  /// Makes applyTimedCallbacks run on the side's worker.
  virtual void armTimedCallbacksOnWorker() {}

  /// System notices (cancels, end-of-session acknowledgement) to send.
  virtual void queueOutgoingFragment(Fragment *fragment) = 0;
  /// Called after sendCommon queued fragments and after a kind-2 send
  /// (bits 0x2), so the transport can send.
  virtual void signalWork(uint32_t bits) { (void)bits; }

  uint32_t nextConversationId;
  uint64_t sessionSecret = 0;
  bool checksumRequired = false;
  ReceiveLimits limits;
  ReassemblyBudget reassembly; ///< what messages in reassembly hold
  /// What the block records of files this session receives into hold.
  std::shared_ptr<BlockRecordAccount> blockRecords = std::make_shared<BlockRecordAccount>();
  SendLimits sendLimits;
  std::atomic<uint64_t> queuedBytes{0}; ///< what queued fragments hold in memory
  std::mutex inFlightLock;
  struct InFlight {
    uint64_t chunkId;
    std::vector<uint32_t> sequences;
  };
  std::list<InFlight> inFlight;
  std::unique_ptr<CancelledIdRing> cancelledIds;
  uint32_t endOfSessionValue = 0;
  std::list<TimedCallback *> timedCallbacks; ///< under sessionLock
  std::recursive_mutex sessionLock;
  MessageQueues ownFreeQueues;
  ConversationTable ownConversations;

protected:
  virtual FragmentQueues &outgoingQueue() = 0;
  void cancelFreestandingImpl(MessageFullID id) override;
  void cancelMessagesByTypeImpl(MessageCode code) override;
  void onEndOfSessionReceived(ScopedCriticalSection &lock) override;
  /// Cancel notices, end-of-session acknowledgements and keep-alives;
  /// other codes are -818 (delivered as ordinary messages).
  pmbool handleSystemMessage(void *context) override;
  pmbool acknowledgeEndOfSessionImpl(Err &err) override;

private:
  void reportProtocolError(int32_t type, const IncomingChunk &chunk);
  void unfile(Message *m);
  bool endOfSessionAcknowledgeQueued_ = false;
  bool endOfSessionDelivered_ = false; ///< a receive took the peer's end of session
  /// The user messages of chunks taken from the lists and not yet in
  /// flight (under sessionLock).
  std::list<std::vector<uint32_t>> chunksBeingBuilt_;
};

} // namespace Pellam::Networking
