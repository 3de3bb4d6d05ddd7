#pragma once
// What every pump end shares behind PumpSession: state flags, the callback
// table, queues, waiters and the lock; the in-process end and its pair.

#include <memory>
#include <mutex>

#include "pellam_networking_private/PumpQueues.h"
#include "pellam_oneshotevent.h"
#include "pellam_pump_group.h"
#include "pellam_pump_session.h"

namespace Pellam {

/// A held lock passed between functions: {section, held flag}.
struct ScopedCriticalSection {
  explicit ScopedCriticalSection(std::recursive_mutex *section) : cs(section) {}
  ScopedCriticalSection(const ScopedCriticalSection &) = delete;
  ScopedCriticalSection &operator=(const ScopedCriticalSection &) = delete;
  ~ScopedCriticalSection() { unlock(); }
  void lock() {
    cs->lock();
    held = 1;
  }
  void unlock() {
    if (held) {
      held = 0;
      cs->unlock();
    }
  }
  std::recursive_mutex *cs;
  int32_t held = 0;
};

} // namespace Pellam

namespace Pellam::Networking {

enum StateFlags : uint32_t {
  SF_FiniPending = 0x1,
  SF_Finalizing = 0x2,
  SF_EndOfSession = 0x4,
  SF_AbortRequested = 0x8,
  SF_ConnectionLost = 0x10,
  SF_Finished = 0x20,
  SF_TransportHoldsUse = 0x40,
  SF_WorkerTeardown = 0x80,
};

/// A blocked receive, on its own stack, linked into the session's waiters.
struct ReceiveWaiter {
  ReceiveWaiter *next = nullptr;
  ReceiveWaiter *previous = nullptr;
  OneShotEvent *event = nullptr;
  ReceiveMessageOptions *options = nullptr;
};

struct ReceiveWaiterList {
  ReceiveWaiter *first = nullptr;
  ReceiveWaiter *last = nullptr;
  void append(ReceiveWaiter *w);
  void unlink(ReceiveWaiter *w);
};

/// A message of codes 1-63 read off the wire; never serialized through it.
class SystemMessageObj final : public Message {
public:
  explicit SystemMessageObj(MessageCode c) {
    code = c;
    flags &= ~MF_Deserialized;
  }
  void release() override { delete this; }
  void serialize(SerializeInfo &info, Buffer &out) override;
  Err deserializeBody(DeserializeInfo &info, Buffer &body) override;
};

class PumpSessionImpl : public PumpSession {
public:
  PumpSessionImpl(const PumpCallbacks *callbacks, void *userData, std::recursive_mutex *lock);
  ~PumpSessionImpl() override;

  bool isInProcess() const { return sessionId == ~0ull; }
  bool isClientSide() const { return (nextFreestandingId & kIdClientSideBit) != 0; }
  /// Runs once per session with the lock held; returns with it released.
  void finalize(ScopedCriticalSection &lock);
  void deliverSessionFini();
  /// Shared end of the teardown of each kind of end (after the waiters woke).
  virtual void finishTeardown() = 0;
  /// Frees the object once its last use went.
  virtual void destroyAfterLastUse();
  /// True when the session's teardown runs on a transport thread that is
  /// not the calling one (a drop on that thread cannot wait for it).
  virtual bool teardownRunsElsewhere() const { return false; }
  /// The application let the session go (its last use, or the last one
  /// beside the transport's): finalizes it and, on a client side, waits
  /// until the transport's teardown has finished and dropped its uses, so
  /// that the end runs on the caller's thread; then drops the caller's use.
  /// Lock held; released.
  void endAfterApplicationDrop(ScopedCriticalSection &held);
  /// A drop of a use while count uses were seen, before anything is
  /// decremented: when the use is the application's last (the last one,
  /// or the last beside the transport's) of a session not yet finalizing,
  /// ends the session through endAfterApplicationDrop and returns true.
  bool endOnApplicationDrop(int32_t count);
  /// The end of session was taken by a receive that holds its
  /// acknowledgement (set under the lock before onEndOfSessionReceived).
  bool holdEndOfSessionAck = false;
  /// Queues the held acknowledgement (lock held); in-process: nothing.
  virtual pmbool acknowledgeEndOfSessionImpl(Err &err);

  // Receiving (lock held).
  bool offerToMessageReceived(Message *message);
  void onConversationMessageArrived(Message *message);
  void onFreeMessageArrived(ScopedCriticalSection &lock, Message *message);
  MessageFullID expectedNextId(ConversationID c, const ConversationState &state) const;
  pmbool takeFreeMessage(Err &err, ReceiveMessageOptions &options);
  pmbool takeConversationMessage(Err &err, ReceiveMessageOptions &options);
  /// What the conversation step of a send changed, so that a send that
  /// fails after it can leave the message, the options and the table as
  /// they were.
  struct ConversationStepUndo {
    bool taken = false;
    ConversationID convIdBefore = 0;
    MessageFullID messageIdBefore = 0;
    uint32_t *counter = nullptr;
    uint32_t counterBefore = 0;
    ConversationID entry = 0;
    bool inserted = false; ///< the step made the entry
    bool erased = false;   ///< the step erased it (the message ends the conversation)
    ConversationState saved;
  };
  /// The conversation step of a send: ID, table entry; lock held. Either
  /// everything is done or nothing; undo (when given) records what was.
  pmbool assignConversationId(Err &err, SendMessageOptions &options, Message &message,
                              uint32_t &counter, ConversationStepUndo *undo = nullptr);
  /// Puts back what a conversation step changed; the same lock held.
  void undoConversationStep(SendMessageOptions &options, Message &message, ConversationStepUndo &undo);

  std::atomic<uint32_t> stateFlags{0}; ///< changed under the lock; some checks read it without
  void *userData = nullptr;
  PumpCallbacks callbacks;
  MessageQueues *freeQueues = nullptr;
  ConversationTable *conversations = nullptr;
  GroupState *group = nullptr;
  std::unique_ptr<DeliveredIdRing> deliveredIds;
  ReceiveWaiterList receiveWaiters;
  std::recursive_mutex *lock;
};

struct InProcessPair;

struct GroupMember {
  PumpSessionRef session; ///< one use of the member
  GroupMember *next = nullptr;
  GroupMember *previous = nullptr;
};

struct GroupState {
  explicit GroupState(PumpSessionGroup *group) : owner(group) {}
  /// Files a member's message into the shared queues; the callback hears
  /// of it unless the caller already holds the group lock.
  void fileMessage(PumpSessionImpl *session, Message *message, bool lockHeld);
  /// A member's teardown: its shared messages are released, its use dropped.
  void removeSession(PumpSessionImpl *session);
  void cancelById(MessageFullID id);
  void cancelByCode(MessageCode code);
  /// Finalizes every member (abort marks them) and waits until all left.
  void endAllMembers(bool abort);

  PumpSessionGroup *owner;
  std::recursive_mutex lock;
  MessageQueues shared;
  GroupMember *first = nullptr;
  GroupMember *last = nullptr;
  void *userData = nullptr;
  PumpGroupCallbacks callbacks;
};

class PumpInProcessSide final : public PumpSessionImpl {
public:
  PumpInProcessSide(const PumpCallbacks *callbacks, void *userData, InProcessPair *pair,
                    bool cliToServer);
  ~PumpInProcessSide() override;
  PumpInProcessSide *peer() const;
  void finishTeardown() override;
  void destroyAfterLastUse() override;

protected:
  pmbool sendImpl(Err &err, SendMessageOptions &options) override;
  void cancelFreestandingImpl(MessageFullID id) override;
  void cancelMessagesByTypeImpl(MessageCode code) override;
  void onFinalize(ScopedCriticalSection &lock) override;
  void onEndOfSessionReceived(ScopedCriticalSection &lock) override;
  pmbool handleSystemMessage(void *context) override;

private:
  /// Removes one (or all) of the peer's queued messages that find returns
  /// for key, or lets the peer's group do it.
  void cancelInPeer(bool (*fromGroup)(GroupState &, const void *),
                    Message *(*find)(MessageQueues &, const void *), bool all, const void *key);
  InProcessPair *pair_;
  int index_; ///< 0 cliToServer, 1 srvToClient
};

struct InProcessPair {
  MessageQueues queues[2];
  ConversationTable tables[2];
  PumpInProcessSide *ends[2] = {nullptr, nullptr};
  std::atomic<int32_t> useCount{2};
  uint32_t conversationCounters[2] = {kFirstDrawnConversation, kFirstDrawnConversation};
  std::recursive_mutex lock;
  /// Releases every message still queued, under the pair lock.
  void releaseQueued();
};

inline PumpSessionImpl *implOf(PumpSession *s) { return static_cast<PumpSessionImpl *>(s); }
inline const PumpSessionImpl *implOf(const PumpSession *s) {
  return static_cast<const PumpSessionImpl *>(s);
}

} // namespace Pellam::Networking
