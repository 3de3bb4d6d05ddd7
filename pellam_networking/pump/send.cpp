// Sending: the options' delivery record, the checks of send, the
// conversation step that gives a message its ID, and cancels.
#include "pellam_networking_private/PumpSessionImpl.h"

namespace Pellam::Networking {

// Builds send options, checks messages before they go out and numbers them within their
// conversations. The option methods share one SendExtras record, in which a barrier or
// end-of-session kind excludes doNotDeliverBefore. PumpSession::send runs its checks, lets the
// message validate itself and passes on to sendImpl. assignConversationId changes the conversation
// table and a counter while numbering a message, and records enough for undoConversationStep to
// put them back.
static const char kPnSourceFile[] = "pellam_networking/pump/send";

namespace {
const char *const kNoText = nullptr;

// The record is allocated on first use and belongs to the options; freeMem deletes it.
SendExtras &extrasOf(SendMessageOptions &o) {
  if (!o.extras) o.extras = new SendExtras;
  return *o.extras;
}

// Kind 0 means none, 1 a barrier, 2 an end of session. The kind is written only after both checks
// pass, so a refused call leaves the options as they were.
pmbool becomeKind(Err &err, SendMessageOptions &o, uint32_t kind, const char *once,
                  const char *combined) {
  if (err.isError()) return false;
  if (o.extras && o.extras->kind != 0) return PN_SET_ERROR(err, kErrNotAllowed, "%s", once);
  if (o.extras && !o.extras->notBefore.empty())
    return PN_SET_ERROR(err, kErrNotAllowed, "%s", combined);
  extrasOf(o).kind = kind;
  return true;
}
} // namespace

pmbool SendMessageOptions::becomeBarrierMessage(Err &err) {
  return becomeKind(err, *this, 1, "becomeBarrierMessage can only be called once",
                    "becomeBarrierMessage cannot be combined with doNotDeliverBefore");
}

pmbool SendMessageOptions::becomeEndOfSessionMessage(Err &err, unsigned value) {
  if (!becomeKind(err, *this, 2, "becomeEndOfSessionMessage can only be called once",
                  "becomeEndOfSessionMessage cannot be combined with doNotDeliverBefore"))
    return false;
  extras->endOfSessionValue = value;
  return true;
}

pmbool SendMessageOptions::doNotDeliverBefore(Err &err, const MessageFullID *ids, int count) {
  if (err.isError()) return false;
  // An empty list succeeds without creating a record, so it does not use up the single allowed
  // call.
  if (count == 0) return true;
  if (count < 0 || !ids) return err.setError(kErrInvalidArgument, kPnSourceFile, __LINE__, kNoText);
  if (extras && !extras->notBefore.empty())
    return PN_SET_ERROR(err, kErrNotAllowed, "doNotDeliverBefore can only be called once");
  if (extras && extras->kind != 0)
    return PN_SET_ERROR(err, kErrNotAllowed,
                        "doNotDeliverBefore cannot be combined with becomeBarrierMessage");
  SendExtras &x = extrasOf(*this);
  for (int i = 0; i < count; ++i) {
    if (isConversationId(ids[i]))
      return PN_SET_ERROR(err, kErrInvalidArgument, "Cannot use conversation message IDs in this context");
    // Only the sequence part is kept. Conversation messages are numbered per conversation, so
    // their sequence alone would not identify them.
    x.notBefore.push_back(sequenceOf(ids[i]));
  }
  return true;
}

pmbool SendMessageOptions::reduceOutgoingLatency(Err &err) {
  if (err.isError()) return false;
  extrasOf(*this).reduceLatency = true;
  return true;
}

// The caller picks the ID here; assignConversationId tests this bit before it looks at convID and
// refuses an ID already in the table.
void SendMessageOptions::setFixedConversationIDStarter(ConversationID id) {
  convID = id;
  optionBits |= SO_FixedConversationStarter;
}

// A successful send has already cleared message, so only an unsent one is released here. Clearing
// the pointers makes a second call do nothing.
void SendMessageOptions::freeMem() {
  delete extras;
  extras = nullptr;
  if ((optionBits & SO_OwnsMessage) && message) {
    message->release();
    message = nullptr;
  }
}

pmbool PumpSession::send(Err &err, SendMessageOptions &options) {
  if (err.isError()) return false;
  PumpSessionImpl *self = implOf(this);
  Message *m = options.message;
  if (!m) return err.setError(kErrInvalidArgument, kPnSourceFile, __LINE__, kNoText);
  if (options.convID == kConvUninitialised)
    return PN_SET_ERROR(err, kErrInvalidArgument, "opt.convID has not beed initialized");
  if (self->stateFlags & SF_Finalizing)
    return PN_SET_ERROR(err, kErrShutdown, "This pump is shutting down, cannot send more messages");
  if (!self->isInProcess() && self->isClientSide() && !(linkState.load() & LS_Connected))
    return PN_SET_ERROR(err, kErrNotInitialized, "Cannot send messages until session has connected");
  // undoConversationStep sets the ID back to 0, so a message whose step was undone passes this
  // test again.
  if (m->id != 0)
    return PN_SET_ERROR(err, kErrInvalidArgument, "Message already has an ID, this is not allowed");
  if (m->priority < 1 || m->priority > 5)
    return PN_SET_ERROR(err, kErrInvalidArgument,
                        "Message has priority %d (either not initialized or out of range)",
                        static_cast<int>(m->priority));
  if ((m->flags & Message::MF_EndsTheConversation) && options.convID == 0)
    return PN_SET_ERROR(err, kErrInvalidArgument,
                        "Conversation starters cannot have MF_EndsTheConversation set");
  const bool accepted = m->validateBeforeSend(err, this, options);
  // An error set by the message's own validation wins over the general text below, which is for a
  // bare false.
  if (err.isError()) return false;
  if (!accepted) return PN_SET_ERROR(err, kErrInternal, "Send rejected by validateBeforeSend");
  if (!sendImpl(err, options)) return false;
  // Cleared only on success; after any failure the message stays in the options and with their
  // owner.
  options.message = nullptr;
  return true;
}

pmbool PumpSession::cancelFreestandingMessage(Err &err, MessageFullID id) {
  if (err.isError()) return false;
  if (id == 0) return PN_SET_ERROR(err, kErrInvalidArgument, "Message ID is null");
  if (isConversationId(id))
    return PN_SET_ERROR(err, kErrInvalidArgument, "Only freestanding messages can be cancelled");
  cancelFreestandingImpl(id);
  return true;
}

pmbool PumpSession::cancelMessagesByType(Err &err, MessageCode code) {
  // Codes below 64 are the system range, the same limit createIncomingMessage uses.
  if (code < 64) return PN_SET_ERROR(err, kErrInvalidArgument, "Could not cancel system messages");
  cancelMessagesByTypeImpl(code);
  return true;
}

// A fixed ID creates an entry under the caller's number, ConvID_Start draws a new one, and any
// other ID must already exist. Starters get sequence 1 and later messages lastSent + 1, so
// lastSent 3 gives sequence 4. *undo is written only on success.
pmbool PumpSessionImpl::assignConversationId(Err &err, SendMessageOptions &options,
                                             Message &message, uint32_t &counter,
                                             ConversationStepUndo *undo) {
  const uint64_t side = nextFreestandingId & kIdClientSideBit;
  uint32_t sequence = 1;
  ConversationID c = options.convID;
  ConversationStepUndo record;
  record.convIdBefore = options.convID;
  record.messageIdBefore = options.messageId;
  record.counter = &counter;
  record.counterBefore = counter;
  if (options.optionBits & SendMessageOptions::SO_FixedConversationStarter) {
    if (conversations->find(c))
      return PN_SET_ERROR(err, kErrNotAllowed, "conversation with fixed ID %d already started",
                          static_cast<int>(c));
    ConversationState *s = conversations->findOrInsert(c);
    if (!s) return PN_SET_ERROR(err, kErrInternal, "Conversation table is full");
    s->lastSent = 1;
    s->lastDelivered = 0;
    record.inserted = true;
  } else if (c == ConvID_Start) {
    c = conversations->drawConversationId(counter, isClientSide());
    if (c == kConvUninitialised) {
      counter = record.counterBefore;
      return PN_SET_ERROR(err, kErrInternal, "Conversation table is full");
    }
    options.convID = c;
    record.inserted = true;
  } else {
    ConversationState *s = conversations->find(c);
    if (!s) return PN_SET_ERROR(err, kErrNoSuchId, "No conversation with id %u", c);
    record.saved = *s;
    sequence = (static_cast<uint32_t>(s->lastSent) + 1) & kMaxSequence;
    if (message.flags & Message::MF_EndsTheConversation) {
      // The closing message removes the entry only if nothing is queued in it; otherwise the entry
      // stays, so the queued messages can still be found.
      if (!s->first) {
        conversations->erase(c);
        record.erased = true;
      }
    } else {
      s->lastSent = static_cast<int32_t>(sequence);
    }
  }
  message.id = side | kIdValidBit | kIdConversationBit | (static_cast<uint64_t>(sequence) << 32) | c;
  options.messageId = message.id;
  record.entry = c;
  record.taken = true;
  if (undo) *undo = record;
  return true;
}

// Must run before another step uses the same counter, because the counter is set back to its
// recorded value, not lowered by one. The taken flag makes a second call do nothing.
void PumpSessionImpl::undoConversationStep(SendMessageOptions &options, Message &message,
                                           ConversationStepUndo &undo) {
  if (!undo.taken) return;
  undo.taken = false;
  if (undo.inserted) {
    conversations->erase(undo.entry);
  } else if (undo.erased) {
    // Erased only while nothing was queued in it: its counters are all it held.
    if (ConversationState *s = conversations->findOrInsert(undo.entry)) *s = undo.saved;
  } else if (ConversationState *s = conversations->find(undo.entry)) {
    // Only lastSent goes back, since receives may have changed other fields of the entry, such as
    // stalled, after the step.
    s->lastSent = undo.saved.lastSent;
  }
  *undo.counter = undo.counterBefore;
  options.convID = undo.convIdBefore;
  options.messageId = undo.messageIdBefore;
  message.id = 0;
}

} // namespace Pellam::Networking
