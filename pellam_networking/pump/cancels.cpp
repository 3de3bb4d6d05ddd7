// Sending-side cancels over the outgoing fragment lists and the receipt
// of the cancel and end-of-session system messages.
#include "pellam_networking_private/PumpCancels.h"
#include "znutils/core/ByteOrder.h"

namespace Pellam::Networking {

// Takes messages out of the outgoing queues and handles the same request from the peer. Matching
// fragments are unlinked and deleted; when part of a message has already left, a notice is built
// and returned for the caller to send. On the receiving end such a notice is turned back into a
// message id, which is remembered and matched against the messages held in the free queue.
static const char kPnSourceFile[] = "pellam_networking/pump/cancels";

namespace {
// Notice priority: one above the message's, 5 at most; 4 when unknown.
uint32_t noticePriority(uint32_t p) { return p == 0 ? 4 : p < 5 ? p + 1 : 5; }

// Frees the fragment, so a loop must read f->next before calling this.
void drop(FragmentQueues &queues, int list, Fragment *f) {
  queues.unlink(list, f);
  delete f;
}
} // namespace

OutgoingFragment0 *cancelQueuedFreestanding(FragmentQueues &queues, MessageFullID id) {
  uint32_t total = 0, priority = 0, removed = 0;
  for (int i = 4; i >= 0; --i) {
    for (Fragment *f = queues.lists[i].first; f;) {
      Fragment *next = f->next;
      if (f->messageId == id) {
        if (removed == 0) {
          total = f->total;
          priority = f->priority;
        }
        drop(queues, i, f);
        if (++removed == total) return nullptr; // nothing had left
      }
      f = next;
    }
  }
  // Reached also when no fragment was queued, as the message may have left whole. With a total of
  // 3 and one fragment gone, two are removed and a notice is returned.
  return makeCancelFreestandingInTransit(removed ? noticePriority(priority) : 4, id);
}

std::vector<OutgoingFragment0 *> cancelQueuedByCode(FragmentQueues &queues, MessageCode code) {
  struct Current {
    MessageFullID id = 0;
    uint32_t priority = 0;
    uint32_t countdown = 0;
  } current;
  ZnUtils::HashMap<uint64_t, uint32_t> partlySent(10, 0.8f, 0.25f);
  for (int i = 4; i >= 0; --i) {
    for (Fragment *f = queues.lists[i].first; f;) {
      Fragment *next = f->next;
      if (f->code == code) {
        if (f->messageId != current.id && current.countdown > 0) {
          // A new id while the countdown is above 0 means that the previous message had fewer
          // fragments queued than its total: 4 in total with 3 found leaves 1.
          partlySent.findOrInsert(current.id, current.priority);
          current = {f->messageId, f->priority, f->total};
        } else if (current.countdown == 0) {
          current = {f->messageId, f->priority, f->total};
        }
        drop(queues, i, f);
        --current.countdown;
      }
      f = next;
    }
  }
  // The last message has no successor to trigger the test inside the loop.
  if (current.countdown > 0) partlySent.findOrInsert(current.id, current.priority);
  std::vector<OutgoingFragment0 *> notices;
  for (auto it = partlySent.begin(); it != partlySent.end(); ++it)
    notices.push_back(makeCancelFreestandingInTransit(noticePriority(it.value()), it.key()));
  return notices;
}

MessageFullID applyCancelNotice(Err &err, Buffer &body, bool ownSideIsClient,
                                CancelledIdRing &cancelled, MessageQueues &freeQueues) {
  if (body.getLength() != 4) {
    PN_SET_ERROR(err, kErrMalformed, "Incorrect payload length for PNetMsg_CancelFreestandingInTransit");
    return 0;
  }
  const auto *p = static_cast<const uint8_t *>(body.pullup(4));
  const uint64_t sequence = ZnUtils::loadU32(p) & kMaxSequence;
  // The notice carries only a sequence. It speaks of a message of the other side, so the client
  // bit is set when this side is the server.
  const MessageFullID id = (ownSideIsClient ? 0 : kIdClientSideBit) | kIdValidBit | (sequence << 32);
  cancelled.insert(id);
  if (Message *m = freeQueues.findById(id)) {
    freeQueues.remove(m);
    m->release();
  }
  return id;
}

pmbool checkEndOfSessionAcknowledged(Err &err, const Buffer &body) {
  if (body.isEmpty()) return true;
  return PN_SET_ERROR(err, kErrMalformed, "Incorrect payload length for PNetMsg_EndOfSessionAcknowledged");
}

} // namespace Pellam::Networking
