// Conversation table and the ring of delivered free-standing sequences.
#include "pellam_networking_private/PumpQueues.h"

namespace Pellam::Networking {

namespace {
// Order of a message in its conversation queue.
uint32_t queueKey(const Message &m) {
  // The client side takes the top bit above the sequence, so server messages sort first: server
  // sequence 9 comes before client sequence 2.
  return sequenceOf(m.id) | (m.id & kIdClientSideBit ? 0x80000000u : 0);
}
} // namespace

ConversationState *ConversationTable::findOrInsert(ConversationID c) {
  if (ConversationState *s = map_.findValue(c)) return s;
  map_.findOrInsert(c, ConversationState());
  return map_.findValue(c);
}

// The top bit marks ids drawn by the client side, which keeps the two sides' ids apart. The
// counter moves on before the candidate is tested, so a taken id simply leads to the next one.
ConversationID ConversationTable::drawConversationId(uint32_t &counter, bool clientSide) {
  for (;;) {
    ConversationID candidate = counter;
    counter = counter + 1;
    if (counter > kLastDrawnConversation) counter = kFirstDrawnConversation;
    candidate |= clientSide ? 0x80000000u : 0;
    if (map_.contains(candidate)) continue;
    ConversationState *s = findOrInsert(candidate);
    if (!s) return kConvUninitialised;
    s->lastSent = 1;
    s->lastDelivered = 0;
    return candidate;
  }
}

// Searches from the tail, so a message arriving in order needs no walk. With keys 1, 2 and 5
// queued, 3 steps over 5 and lands after 2; an equal key goes behind the one already there.
void ConversationTable::queueInOrder(ConversationState &state, Message *message) {
  const uint32_t key = queueKey(*message);
  Message *after = state.last;
  while (after && queueKey(*after) > key) after = after->previous;
  message->previous = after;
  message->next = after ? after->next : state.first;
  (message->next ? message->next->previous : state.last) = message;
  (after ? after->next : state.first) = message;
}

Message *ConversationTable::findQueuedMessage(MessageFullID id) {
  const uint32_t key = conversationKeyOf(id);
  if (key == kFreeKey) return nullptr;
  ConversationState *s = map_.findValue(key);
  for (Message *m = s ? s->first : nullptr; m; m = m->next)
    if (m->id == id) return m;
  return nullptr;
}

Message *ConversationTable::nextExpected(MessageFullID delivered) {
  if (!isConversationId(delivered)) return nullptr;
  const uint32_t sequence = (sequenceOf(delivered) + 1) & kMaxSequence;
  const MessageFullID wanted = (delivered & kIdClientSideBit) | kIdValidBit | kIdConversationBit |
                               (static_cast<uint64_t>(sequence) << 32) |
                               static_cast<uint32_t>(delivered);
  Message *m = findQueuedMessage(wanted);
  // A message with bit 0 of receiveState set is not returned, even when it is next in sequence.
  return m && !(m->receiveState.load(std::memory_order_acquire) & 1u) ? m : nullptr;
}

void ConversationTable::unqueue(Message *message) {
  const uint32_t key = conversationKeyOf(message->id);
  ConversationState *s = key == kFreeKey ? nullptr : map_.findValue(key);
  if (!s) return;
  // The walk proves that the message really is in this queue; the links of one that is not stay
  // untouched.
  for (Message *m = s->first; m; m = m->next) {
    if (m != message) continue;
    (m->previous ? m->previous->next : s->first) = m->next;
    (m->next ? m->next->previous : s->last) = m->previous;
    m->next = m->previous = nullptr;
    // The entry of an ended conversation goes only once its queue is empty, since removing it
    // earlier would lose the messages still linked there.
    if ((message->flags & Message::MF_EndsTheConversation) && !s->first) map_.remove(key);
    return;
  }
}

void ConversationTable::noteDelivered(const Message &message, bool fromFreeQueue) {
  const ConversationID c = isConversationId(message.id) ? static_cast<uint32_t>(message.id) : 0;
  if (fromFreeQueue) {
    // A free-standing message without a conversation id has no state to update. One with an id
    // counts as sequence 1 of that conversation, and the entry is created if needed.
    if (c == 0) return;
    if (ConversationState *s = map_.findValue(c)) {
      s->lastDelivered = 1;
    } else if ((s = findOrInsert(c))) {
      s->lastSent = 0;
      s->lastDelivered = 1;
    }
    return;
  }
  ConversationState *s = map_.findValue(c);
  if (!s) return;
  if (message.flags & Message::MF_EndsTheConversation) {
    if (!s->first) map_.remove(c);
  } else {
    s->lastDelivered = sequenceOf(message.id);
  }
}

// Detaches one head per call and leaves the table entry in place; repeated calls empty all queues
// until nullptr comes back.
Message *ConversationTable::takeAnyQueued() {
  for (auto it = map_.begin(); it != map_.end(); ++it) {
    ConversationState &s = it.value();
    if (Message *m = s.first) {
      s.first = m->next;
      (s.first ? s.first->previous : s.last) = nullptr;
      m->next = m->previous = nullptr;
      return m;
    }
  }
  return nullptr;
}

// Trims the satisfied front of the list, so later calls do not test it again. With {5, 7, 9} and
// only 5 delivered, the list becomes {7, 9} and the result is true.
bool DeliveredIdRing::isBlocked(std::vector<uint32_t> &notBefore) const {
  size_t satisfied = 0;
  bool blocked = false;
  for (; satisfied < notBefore.size(); ++satisfied) {
    const uint32_t s = notBefore[satisfied];
    if (contains(s) || mayHaveBeenForgotten(s)) continue;
    blocked = true;
    break;
  }
  notBefore.erase(notBefore.begin(), notBefore.begin() + static_cast<ptrdiff_t>(satisfied));
  return blocked;
}

} // namespace Pellam::Networking
