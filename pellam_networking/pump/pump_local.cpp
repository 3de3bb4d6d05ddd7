// The in-process pump: two ends joined through one pair that holds both
// ends' free queues and conversation tables and one lock. A send hands the
// message object itself to the peer.
#include "pellam_networking_private/PumpMessageImpl.h"
#include "pellam_networking_private/PumpRegularCommon.h"
#include "pellam_networking_private/PumpSessionImpl.h"

namespace Pellam::Networking {

// Lets two sessions in one process exchange messages without chunks or fragments. sendImpl works
// under the pair's lock: it checks both ends, assigns an ID, puts the message straight into the
// other end's free queues or conversation table and then tells that end of the arrival. Cancelling
// reaches into the same queues, or into the group the other end belongs to. When one end
// finalizes, onFinalize ends the other as well.
static const char kPnSourceFile[] = "pellam_networking/pump/pump_local";

pmbool PumpSession::NewInProcessLocal(Err &err, const NewLocalPumpInfo &info,
                                      PumpSessionRef &cliToServer, PumpSessionRef &srvToClient,
                                      void *ext) {
  if (err.isError()) return false;
  if (!info.cliToServerCallbacks || !info.srvToClientCallbacks)
    return PN_SET_ERROR(err, kErrInvalidArgument, "callbacks cannot be null");
  if (ext)
    return PN_SET_ERROR(err, kErrStructSize, "ext is expected to be nullptr, it is reserved for future versions");
  // Both references must come in empty, and neither is touched on failure, as the checks all come
  // before the first allocation.
  if (cliToServer) return PN_SET_ERROR(err, kErrInvalidArgument, "cliToServer is already in use");
  if (srvToClient) return PN_SET_ERROR(err, kErrInvalidArgument, "srvToClient is already in use");
  auto *pair = new InProcessPair;
  auto *client = new PumpInProcessSide(info.cliToServerCallbacks, info.cliToServerUserData, pair, true);
  auto *server = new PumpInProcessSide(info.srvToClientCallbacks, info.srvToClientUserData, pair, false);
  cliToServer.set(client);
  srvToClient.set(server);
  return true;
}

PumpInProcessSide::PumpInProcessSide(const PumpCallbacks *table, void *data, InProcessPair *pair,
                                     bool cliToServer)
    : PumpSessionImpl(table, data, &pair->lock), pair_(pair), index_(cliToServer ? 0 : 1) {
  // The index picks this end's queues, conversation table and ID counter within the pair: 0 for
  // the client's end, 1 for the server's. The other end is at 1 - index_.
  freeQueues = &pair->queues[index_];
  conversations = &pair->tables[index_];
  pair->ends[index_] = this;
  sessionId = ~0ull;
  nextFreestandingId = firstFreestandingId(cliToServer);
  stateFlags = SF_FiniPending;
}

PumpInProcessSide::~PumpInProcessSide() {
  std::lock_guard<std::recursive_mutex> guard(pair_->lock);
  pair_->ends[index_] = nullptr;
}

// Null once the other end is destroyed. The answer holds only while the pair's lock is held, since
// the destructor clears the slot under it.
PumpInProcessSide *PumpInProcessSide::peer() const { return pair_->ends[1 - index_]; }

void PumpInProcessSide::finishTeardown() {
  deliverSessionFini();
  if (GroupState *g = group) g->removeSession(this);
}

void PumpInProcessSide::destroyAfterLastUse() {
  InProcessPair *pair = pair_;
  const bool last = pair->useCount.fetch_sub(1, std::memory_order_acq_rel) == 1;
  delete this;
  if (!last) return;
  pair->releaseQueued();
  delete pair;
}

void InProcessPair::releaseQueued() {
  std::vector<Message *> queued;
  {
    std::lock_guard<std::recursive_mutex> guard(lock);
    for (int e = 0; e < 2; ++e) {
      for (auto &list : queues[e].lists)
        while (Message *m = list.first) {
          list.first = m->next;
          queued.push_back(m);
        }
      // The loop above moves only each list's first pointer, so the remaining fields of the queues
      // are stale until this reset.
      queues[e] = MessageQueues();
    }
  }
  for (int e = 0; e < 2; ++e)
    while (Message *m = tables[e].takeAnyQueued()) queued.push_back(m);
  for (Message *m : queued) m->release();
}

pmbool PumpInProcessSide::sendImpl(Err &err, SendMessageOptions &options) {
  Message &m = *options.message;
  // The body is read into the object, and kept until the message is the
  // peer's: a refused send gives the caller back the message as it was.
  const bool fromBody = !(m.flags & Message::MF_Deserialized);
  if (fromBody) {
    Message::DeserializeInfo info;
    info.session = this;
    // Done before the lock is taken, so the message's own reading code does not run while both
    // ends are blocked.
    const Err result = m.deserializeBody(info, m.impl()->body);
    if (result.isError()) {
      err = result;
      return false;
    }
  }
  ScopedCriticalSection held(lock);
  held.lock();
  PumpInProcessSide *other = peer();
  if (!other || (other->stateFlags & SF_Finalizing))
    return PN_SET_ERROR(err, kErrShutdown, "Pump shutting down");
  if (stateFlags & SF_Finalizing) return PN_SET_ERROR(err, kErrShutdown, "Pump shutting down");
  if (stateFlags & SF_EndOfSession)
    return PN_SET_ERROR(err, kErrShutdown, "End of session state: no more messages can be sent or received");

  ConversationState *peerEntry = nullptr;
  // A message that starts a conversation goes into the peer's free queues, to whoever receives
  // free messages there; later ones go to the conversation itself and need an entry in the peer's
  // table.
  const bool starter = options.convID == ConvID_Start ||
                       (options.optionBits & SendMessageOptions::SO_FixedConversationStarter);
  if (options.convID != 0) {
    ConversationStepUndo step;
    if (!assignConversationId(err, options, m, pair_->conversationCounters[index_], &step)) return false;
    if (!starter) {
      // The key is the low 32 bits of the ID: 0x200000C01 gives 0xC01. The entry is found or made
      // now, while the send can still be refused, because the table may be full.
      peerEntry = other->conversations->find(static_cast<uint32_t>(m.id));
      if (!peerEntry && (peerEntry = other->conversations->findOrInsert(static_cast<uint32_t>(m.id)))) {
        peerEntry->lastSent = 0;
        peerEntry->lastDelivered = 0;
      }
      if (!peerEntry) {
        // Takes back the step assignConversationId made, so a refused send leaves the conversation
        // where it was.
        undoConversationStep(options, m, step);
        return PN_SET_ERROR(err, kErrInternal, "Conversation table is full");
      }
    }
  }
  // Nothing refuses the message from here on.
  if (fromBody) {
    // Until here the flag was clear and the bytes were kept, so a refused message could still be
    // sent or read from its body.
    m.flags |= Message::MF_Deserialized;
    m.impl()->body.freeBuffer();
  }
  if (options.extras) m.impl()->adoptInProcess(m, options.extras->notBefore, options.extras->kind);
  // Stops later sends from this end; this message has already passed the test above and still goes
  // out.
  if (m.flags & Message::MF_EndOfSession) stateFlags |= SF_EndOfSession;
  m.impl()->receivingSession = other;

  if (options.convID != 0) {
    if (starter) {
      other->freeQueues->appendWithAging(&m, true);
      other->onFreeMessageArrived(held, &m);
    } else {
      other->conversations->queueInOrder(*peerEntry, &m);
      other->onConversationMessageArrived(&m);
    }
    return true;
  }

  // Drawn after the last possible refusal, so a refused send uses up no ID.
  m.id = takeFreestandingId(nextFreestandingId);
  if (m.flags & Message::MF_Barrier) collectOlder(*other->freeQueues, m.impl()->notBefore, sequenceOf(m.id), nullptr);
  other->freeQueues->appendWithAging(&m, true);
  // Copied before the arrival call, after which the peer may already have taken and released the
  // message.
  options.messageId = m.id;
  other->onFreeMessageArrived(held, &m);
  return true;
}

// Shared by both cancel methods: fromGroup does the work when the peer is in a group, otherwise
// find searches the peer's own queues. With all set it goes on until nothing matches; without it,
// it stops at the first hit. key points to the ID or code that the callbacks cast back.
void PumpInProcessSide::cancelInPeer(bool (*fromGroup)(GroupState &, const void *),
                                     Message *(*find)(MessageQueues &, const void *), bool all,
                                     const void *key) {
  std::unique_lock<std::recursive_mutex> guard(*lock);
  PumpInProcessSide *other = peer();
  if (!other || (other->stateFlags & SF_Finalizing) || (stateFlags & SF_Finalizing)) return;
  if (GroupState *g = other->group) {
    // The group's cancel takes the group lock, which must come before a session lock, so the
    // pair's lock is let go first.
    guard.unlock();
    fromGroup(*g, key);
    return;
  }
  while (Message *m = find(*other->freeQueues, key)) {
    other->freeQueues->remove(m);
    // Never delivered now: a barrier that names it need not wait for it.
    if (!isConversationId(m->id)) other->deliveredIds->record(m->id);
    m->release();
    if (!all) return;
  }
}

void PumpInProcessSide::cancelFreestandingImpl(MessageFullID id) {
  // The comma expression supplies the bool that the callback type asks for, as cancelById returns
  // nothing.
  cancelInPeer([](GroupState &g, const void *k) { return g.cancelById(*static_cast<const MessageFullID *>(k)), true; },
               [](MessageQueues &q, const void *k) { return q.findById(*static_cast<const MessageFullID *>(k)); },
               false, &id);
}

void PumpInProcessSide::cancelMessagesByTypeImpl(MessageCode code) {
  cancelInPeer([](GroupState &g, const void *k) { return g.cancelByCode(*static_cast<const MessageCode *>(k)), true; },
               [](MessageQueues &q, const void *k) { return q.findByCode(*static_cast<const MessageCode *>(k)); },
               true, &code);
}

void PumpInProcessSide::onFinalize(ScopedCriticalSection &) {
  // LS_PeerEnded keeps the two ends from finalizing each other in a circle. When A ends, it sets
  // the bit on B and finalizes B; when B then gets here, it finds its own bit set and returns.
  if (linkState.load() & LS_PeerEnded) return;
  ScopedCriticalSection peerLock(lock);
  peerLock.lock();
  PumpInProcessSide *other = peer();
  // fetch_or gives the bits as they were, so only the call that sets LS_PeerEnded goes on to
  // finalize the other end.
  if (!other || (other->linkState.fetch_or(LS_PeerEnded) & LS_PeerEnded)) return;
  if (!(other->stateFlags & SF_Finalizing)) other->finalize(peerLock);
}

// Takes the lock held and returns with it released. Unlike the network sides, it queues no
// acknowledgement for the peer.
void PumpInProcessSide::onEndOfSessionReceived(ScopedCriticalSection &held) {
  stateFlags |= SF_EndOfSession;
  held.unlock();
}

// No system messages pass between in-process ends.
pmbool PumpInProcessSide::handleSystemMessage(void *context) {
  auto *c = static_cast<SystemMessageContext *>(context);
  const char *noText = nullptr;
  if (c && c->err) c->err->setError(kErrInternal, kPnSourceFile, __LINE__, noText);
  return false;
}

} // namespace Pellam::Networking
