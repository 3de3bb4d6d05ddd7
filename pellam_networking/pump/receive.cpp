// Receiving: free-standing and conversation receives, blocking waiters,
// the MessageReceived offer, arrival notifications and stalled queues.
#include "pellam_networking_private/PumpMessageImpl.h"
#include "pellam_networking_private/PumpSessionImpl.h"

namespace Pellam::Networking {

// Hands arrived messages to the application, through the MessageReceived callback or through a
// receive that may block. The arrival handlers clear the arriving bit, offer the message to the
// callback and, if it is not claimed, look for a waiter on the session's list. A receive takes
// from the queues under the session lock and deserializes with the lock released. Waiter records
// live on the stacks of blocked receives, so they are linked, unlinked and signalled under that
// lock.
static const char kPnSourceFile[] = "pellam_networking/pump/receive";

namespace {

// kArriving and kClaimed live in Message::receiveState and change atomically; kOffered is kept in
// Message::flags, so clearBits does not reach it.
constexpr uint32_t kArriving = 0x1;
constexpr uint32_t kClaimed = 0x2;
constexpr uint32_t kOffered = 0x10;

// claim() sets the shared bit that receives test and a local flag for the offer's own result. The
// local one is needed because a receive that takes the message clears kClaimed again.
struct MsgReceivedInfoImpl final : PumpCallbacks::MsgReceivedInfo {
  bool claimed = false;
  void claim() override {
    message->receiveState.fetch_or(kClaimed, std::memory_order_acq_rel);
    claimed = true;
  }
};

bool complete(const Message &m) { return !(m.receiveState.load(std::memory_order_acquire) & kArriving); }

/// A network session that ended without an abort or an end of session (its
/// peer's connections closed, a transport or protocol failure) still hands
/// out the messages that arrived whole before: the sender had them
/// acknowledged. Its receives take them without waiting, then report the end.
bool keepsArrivedAfterEnd(const PumpSessionImpl &s) {
  return !s.isInProcess() && !(s.stateFlags.load() & (SF_AbortRequested | SF_EndOfSession));
}
bool claimed(const Message &m) { return m.receiveState.load(std::memory_order_acquire) & kClaimed; }
void clearBits(Message &m, uint32_t bits) { m.receiveState.fetch_and(~bits, std::memory_order_acq_rel); }

} // namespace

// Returns true while the message is still open to ordinary receives: no callback, offered before,
// or not claimed now. Setting kOffered before the call keeps a callback that re-enters the session
// from being offered the same message again.
bool PumpSessionImpl::offerToMessageReceived(Message *m) {
  if (!callbacks.MessageReceived || (m->flags & kOffered)) return true;
  m->flags |= kOffered;
  MsgReceivedInfoImpl info;
  info.message = m;
  callbacks.MessageReceived(this, info, userData);
  return !info.claimed;
}

// Message IDs carry the sender's side, so a client expects the client bit clear and a server
// expects it set. With lastDelivered 4 in conversation 7, the expected ID has sequence 5 from bit
// 32 up and 7 in the low 32 bits.
MessageFullID PumpSessionImpl::expectedNextId(ConversationID c, const ConversationState &s) const {
  const uint64_t peerSide = isClientSide() ? 0 : kIdClientSideBit;
  const uint64_t sequence = (s.lastDelivered + 1) & kMaxSequence;
  return peerSide | kIdValidBit | kIdConversationBit | (sequence << 32) | c;
}

// Success with o.message still null means nothing suitable is queued; receive then decides whether
// to wait. Lists are searched from index 4 down to 0, each from its head.
pmbool PumpSessionImpl::takeFreeMessage(Err &, ReceiveMessageOptions &o) {
  const bool stall = o.inputBits & ReceiveMessageOptions::RI_StallAfter;
  for (int i = 4; i >= 0; --i) {
    for (Message *m = freeQueues->lists[i].first; m; m = m->next) {
      if (!complete(*m)) continue;
      if (o.explicitId == 0) {
        if (o.messageCodeMatchesFreeMessagesFilter(m->code) != MessageCodeSet::TR_Included) continue;
      } else if (claimed(*m) && m->id != o.explicitId) {
        continue;
      }
      std::vector<uint32_t> &notBefore = m->impl()->notBefore;
      // A message whose notBefore numbers are still blocked is passed over, so later ones can
      // overtake it.
      if (!notBefore.empty() && deliveredIds->isBlocked(notBefore)) continue;

      conversations->noteDelivered(*m, true);
      freeQueues->unlink(i, m);
      clearBits(*m, kClaimed);
      o.message = m;
      if (isStarter(m->id)) {
        ConversationState *s = conversations->find(static_cast<uint32_t>(m->id));
        // Stalling holds back the rest of the conversation until unstallConversationReceiveQueue,
        // so the next message is not offered to the callback here either.
        if (stall && s) s->stalled = 1;
        if (Message *next = conversations->nextExpected(m->id)) {
          o.outputBits |= ReceiveMessageOptions::RO_NextAlreadyQueued;
          if (!stall) offerToMessageReceived(next);
        }
      } else if (!isConversationId(m->id)) {
        deliveredIds->record(m->id);
      }
      return true;
    }
  }
  return true;
}

pmbool PumpSessionImpl::takeConversationMessage(Err &err, ReceiveMessageOptions &o) {
  const ConversationID c = o.convID;
  const bool stall = o.inputBits & ReceiveMessageOptions::RI_StallAfter;
  ConversationState *s = conversations->find(c);
  if (!s) return PN_SET_ERROR(err, kErrNoSuchId, "%u is an unknown (or already closed) conversation ID", c);
  if (s->stalled) {
    if (o.explicitId)
      return PN_SET_ERROR(err, kErrSync,
                          "error in synchronization: cannot receive explicit message %llx from stalled conversation",
                          static_cast<unsigned long long>(o.explicitId));
    o.outputBits |= ReceiveMessageOptions::RO_ConversationStalled;
    return true;
  }
  const MessageFullID expected = expectedNextId(c, *s);
  if (o.explicitId && o.explicitId != expected) return true;
  Message *m = conversations->findQueuedMessage(expected);
  // Claimed messages go only to a receive that names their ID, unclaimed ones only to a receive
  // that names none. A gap or a message still arriving also ends here, as success without a
  // message.
  if (!m || !complete(*m) || claimed(*m) != (o.explicitId != 0)) return true;
  conversations->noteDelivered(*m, false);
  if (stall) s->stalled = 1;
  conversations->unqueue(m);
  clearBits(*m, kClaimed);
  o.message = m;
  if (Message *next = conversations->nextExpected(m->id)) {
    o.outputBits |= ReceiveMessageOptions::RO_NextAlreadyQueued;
    if (!stall) offerToMessageReceived(next);
  }
  return true;
}

pmbool PumpSession::receive(Err &err, ReceiveMessageOptions &o) {
  if (err.isError()) return false;
  if (o.convID == ConvID_Start) return PN_SET_ERROR(err, kErrInvalidArgument, "convID cannot be ConvID_Start");
  PumpSessionImpl *self = implOf(this);
  if (o.convID == 0 && self->group)
    return PN_SET_ERROR(err, kErrNotAllowed, "Can only receive free messages via owner PumpSessionGroup");
  ScopedCriticalSection held(self->lock);
  held.lock();
  // The outer loop starts over when a body failed to deserialize without ending the session; the
  // inner one repeats after a wake-up that brought no message.
  for (;;) {
    for (;;) {
      // A message left in the options by an earlier call is released here, so a caller who keeps
      // it must clear the field first.
      if (o.message) {
        o.message->release();
        o.message = nullptr;
      }
      const bool ended = (self->stateFlags & SF_Finalizing) != 0;
      if ((self->stateFlags & SF_EndOfSession) || (ended && !keepsArrivedAfterEnd(*self))) {
        o.outputBits |= ReceiveMessageOptions::RO_SessionEnded;
        return true;
      }
      const pmbool ok = o.convID == 0 ? self->takeFreeMessage(err, o) : self->takeConversationMessage(err, o);
      if (!ok) return false;
      if (o.message) {
        if (o.convID != 0 && (o.message->flags & Message::MF_EndsTheConversation))
          o.outputBits |= ReceiveMessageOptions::RO_EndsConversation;
        break;
      }
      if (ended) {
        o.outputBits |= ReceiveMessageOptions::RO_SessionEnded;
        return true;
      }
      if (!(o.inputBits & ReceiveMessageOptions::RI_Wait)) return true;
      OneShotEvent event;
      ReceiveWaiter waiter;
      waiter.event = &event;
      waiter.options = &o;
      self->receiveWaiters.append(&waiter);
      held.unlock();
      event.wait(); // whoever sets it has unlinked the waiter
      // Setters signal under the lock: taking it here means the setter is
      // done with the event before it goes out of scope.
      held.lock();
      // onFreeMessageArrived stores the message in o directly. Leaving now matters, because
      // another turn of the loop would release it at the top.
      if (o.message) break;
    }
    Message *m = o.message;
    m->markAttachmentsDelivered();
    if (m->flags & Message::MF_EndOfSession) {
      if (!held.held) held.lock();
      if (o.inputBits & ReceiveMessageOptions::RI_HoldEndOfSessionAck) self->holdEndOfSessionAck = true;
      onEndOfSessionReceived(held);
    }
    held.unlock();
    if ((m->flags & Message::MF_Deserialized) || (o.inputBits & ReceiveMessageOptions::RI_KeepSerialized))
      return true;
    Message::DeserializeInfo info;
    info.session = this;
    const Err local = m->deserializeBody(info, m->impl()->body);
    if (!local.isError()) {
      m->flags |= Message::MF_Deserialized;
      m->impl()->body.freeBuffer();
      return true;
    }
    // A bad body costs the message, not the receive: the next message is tried, unless the type
    // asks for an abort as SystemMessageObj does.
    m->release();
    o.message = nullptr;
    if (info.abortSessionOnFailure) {
      abort();
      o.outputBits |= ReceiveMessageOptions::RO_SessionEnded;
      return true;
    }
    held.lock();
  }
}

// Needs the session lock held. The woken waiter is given no message but searches again in receive,
// so a wake-up for a message that is not yet due only sends it back to waiting.
void PumpSessionImpl::onConversationMessageArrived(Message *m) {
  clearBits(*m, kArriving);
  const uint32_t c = conversationKeyOf(m->id);
  ConversationState *s = c == kFreeKey ? nullptr : conversations->find(c);
  if (!s) return;
  if (callbacks.MessageReceived && m->id == expectedNextId(c, *s) && !s->stalled && !(m->flags & kOffered) &&
      !offerToMessageReceived(m))
    return;
  for (ReceiveWaiter *w = receiveWaiters.first; w; w = w->next)
    if (w->options->convID == c) {
      receiveWaiters.unlink(w);
      w->event->set();
      return;
    }
}

void PumpSessionImpl::onFreeMessageArrived(ScopedCriticalSection &held, Message *m) {
  clearBits(*m, kArriving);
  // In a group the message counts as delivered once it is filed, and it leaves this session's
  // queue before the lock is dropped for fileMessage.
  if (GroupState *g = group) {
    conversations->noteDelivered(*m, true);
    clearBits(*m, kClaimed);
    freeQueues->remove(m);
    held.unlock();
    g->fileMessage(this, m, false);
    return;
  }
  if (!offerToMessageReceived(m)) return;
  // The first waiter that accepts the message gets it handed over directly. If none does, it stays
  // queued for a later takeFreeMessage.
  for (ReceiveWaiter *w = receiveWaiters.first; w; w = w->next) {
    ReceiveMessageOptions &o = *w->options;
    if (o.convID != 0) continue;
    if (o.messageCodeMatchesFreeMessagesFilter(m->code) != MessageCodeSet::TR_Included) continue;
    std::vector<uint32_t> &notBefore = m->impl()->notBefore;
    if (!notBefore.empty() && deliveredIds->isBlocked(notBefore)) continue;
    conversations->noteDelivered(*m, true);
    clearBits(*m, kClaimed);
    freeQueues->remove(m);
    o.message = m;
    if (!isConversationId(m->id)) deliveredIds->record(m->id);
    receiveWaiters.unlink(w);
    w->event->set();
    return;
  }
}

pmbool PumpSessionImpl::acknowledgeEndOfSessionImpl(Err &) { return true; }

pmbool PumpSession::acknowledgeEndOfSession(Err &err) {
  if (err.isError()) return false;
  PumpSessionImpl *self = implOf(this);
  std::lock_guard<std::recursive_mutex> guard(*self->lock);
  return self->acknowledgeEndOfSessionImpl(err);
}

// A stalled conversation's next message is neither offered nor taken, so both are made up for
// here: first the offer, then, unless it is claimed, a wake-up for the conversation's waiters.
pmbool PumpSession::unstallConversationReceiveQueue(Err &err, ConversationID c) {
  if (err.isError()) return false;
  if (c == 0 || c == ConvID_Start || c == kConvUninitialised)
    return PN_SET_ERROR(err, kErrInvalidArgument, "convID must be a valid conversation ID");
  PumpSessionImpl *self = implOf(this);
  std::lock_guard<std::recursive_mutex> guard(*self->lock);
  ConversationState *s = self->conversations->find(c);
  if (!s) return PN_SET_ERROR(err, kErrNotAllowed, "cannot unstall unknown conversation %d", static_cast<int>(c));
  if (!s->stalled)
    return PN_SET_ERROR(err, kErrNotAllowed, "conversation %d is not currently stalled", static_cast<int>(c));
  s->stalled = 0;
  Message *m = self->conversations->findQueuedMessage(self->expectedNextId(c, *s));
  if (m && complete(*m) && self->offerToMessageReceived(m)) {
    for (ReceiveWaiter *w = self->receiveWaiters.first; w;) {
      // unlink clears w->next, so the successor is read first.
      ReceiveWaiter *next = w->next;
      if (w->options->convID == c) {
        self->receiveWaiters.unlink(w);
        w->event->set();
      }
      w = next;
    }
  }
  return true;
}

} // namespace Pellam::Networking
