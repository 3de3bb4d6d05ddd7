// Free-standing IDs and the operations on priority lists that release,
// destroy or select their items.
#include "pellam_networking_private/PumpMessageImpl.h"
#include "pellam_networking_private/PumpQueues.h"

namespace Pellam::Networking {

// Hands out message IDs and takes items off the five priority lists that sessions share with their
// senders and receivers. Lists are walked by index, with 4 served first where order matters. The
// two functions given a lock detach items under it and destroy or release them after letting go;
// the others take no lock, so their callers must keep the queues and the ID counter steady.
MessageFullID takeFreestandingId(MessageFullID &next) {
  const MessageFullID id = next;
  // Wraps to 1 rather than 0, so the sequence after kMaxSequence is 1 and after 7 is 8.
  const uint32_t sequence = sequenceOf(next) >= kMaxSequence ? 1 : sequenceOf(next) + 1;
  next = (next & (kIdClientSideBit | kIdValidBit)) | (static_cast<uint64_t>(sequence) << 32);
  return id;
}

void drainMessages(MessageQueues &queues, std::recursive_mutex *lock, const PumpSession *session) {
  std::vector<Message *> taken;
  taken.reserve(128);
  {
    std::unique_lock<std::recursive_mutex> guard;
    if (lock) guard = std::unique_lock<std::recursive_mutex>(*lock);
    for (int i = 0; i < 5; ++i) {
      for (Message *m = queues.lists[i].first; m;) {
        Message *next = m->next;
        // A null session takes every message; otherwise only those that session was receiving.
        if (!session || m->impl()->receivingSession == session) {
          queues.unlink(i, m);
          taken.push_back(m);
        }
        m = next;
      }
    }
  }
  for (Message *m : taken) m->release();
}

void discardFragments(FragmentQueues &queues, std::recursive_mutex *lock) {
  FragmentQueues detached;
  {
    std::unique_lock<std::recursive_mutex> guard;
    if (lock) guard = std::unique_lock<std::recursive_mutex>(*lock);
    detached = queues;
    // Emptying the original leaves the detached copy as sole owner of the fragments.
    queues = FragmentQueues();
  }
  for (auto &list : detached.lists)
    for (Fragment *f = list.first; f;) {
      Fragment *next = f->next;
      delete f;
      f = next;
    }
}

Fragment *popNextFragment(FragmentQueues &queues, uint32_t limit, bool lowLatencyOnly,
                          bool *doesNotFit) {
  if (doesNotFit) *doesNotFit = false;
  for (int i = 4; i >= 0; --i) {
    Fragment *f = queues.lists[i].first;
    if (!f) continue;
    if (lowLatencyOnly && !f->reduceLatency) return nullptr;
    // A head that does not fit blocks the lower lists too: with a limit of 500 and a head of 800,
    // nothing is returned even if a fragment of 100 waits below. A limit of 0 means none.
    if (limit != 0 && limit < static_cast<uint32_t>(f->encodedSize)) {
      if (doesNotFit) *doesNotFit = true;
      return nullptr;
    }
    queues.unlink(i, f);
    return f;
  }
  return nullptr;
}

void collectOlder(const MessageQueues &queues, std::vector<uint32_t> &notBefore, uint32_t s,
                  const PumpSession *session) {
  for (int i = 4; i >= 0; --i)
    for (const Message *m = queues.lists[i].first; m; m = m->next) {
      if (m->receiveState.load(std::memory_order_acquire) & 1u) continue;
      // With s at 10, pending sequences 7 and 12 add only 7. Results follow list order, not
      // sequence order.
      if (m->code < 64 || isConversationId(m->id) || sequenceOf(m->id) >= s) continue;
      if (session && m->impl()->receivingSession != session) continue;
      notBefore.push_back(sequenceOf(m->id));
    }
}

} // namespace Pellam::Networking
