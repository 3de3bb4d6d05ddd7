// Session groups: one set of shared free queues for the free-standing
// messages of every member, the group's message callback, and ending all
// members together. Lock order: group lock before a member's session lock.
#include "pellam_debug.h"
#include "pellam_networking_private/PumpMessageImpl.h"
#include "pellam_networking_private/PumpSessionImpl.h"
#include "pellam_networking_private/SpinWait.h"

namespace Pellam::Networking {

// Gathers the free messages of several sessions in one GroupState, guarded by its recursive lock.
// addToGroup links a session and moves over what it already holds; after that fileMessage adds its
// messages, the cancel methods remove them, and removeSession takes out the session with whatever
// is left of its messages. Each GroupMember node holds a use of its session. Ending the group
// finalizes the members and waits until removeSession has emptied the list.
static const char kPnSourceFile[] = "pellam_networking/pump/pump_group";

PumpSessionGroup::PumpSessionGroup() : state(new GroupState(this)) {}

PumpSessionGroup::~PumpSessionGroup() {
  // Must come first: it returns once no member is left to file messages, and only then can the
  // queues be drained and the state deleted with its lock.
  state->endAllMembers(false);
  drainMessages(state->shared, &state->lock, nullptr);
  delete state;
}

void PumpSessionGroup::setCallbacks(const PumpGroupCallbacks *callbacks, void *userData) {
  std::lock_guard<std::recursive_mutex> guard(state->lock);
  state->callbacks = *callbacks;
  state->userData = userData;
}

void PumpSessionGroup::abortAll() { state->endAllMembers(true); }

namespace {
// Barrier messages must not overtake the older shared messages of their session.
void completeBarrier(GroupState &g, PumpSessionImpl *session, Message *m) {
  if (m->flags & Message::MF_Barrier)
    collectOlder(g.shared, m->impl()->notBefore, sequenceOf(m->id), session);
}
} // namespace

pmbool PumpSessionGroup::addToGroup(Err &err, const PumpSessionRef &ref) {
  if (err.isError()) return false;
  PumpSessionImpl *session = ref ? implOf(ref.get()) : nullptr;
  if (!session) return PN_SET_ERROR(err, kErrInvalidArgument, "Session is null");
  // An early answer without the session lock; the same test is repeated under it below, and that
  // one decides.
  if (session->group) return PN_SET_ERROR(err, kErrNotAllowed, "Session already belongs to a group");
  GroupState &g = *state;
  auto *node = new GroupMember;
  node->session = ref;
  // Held until the method returns, so other threads never see a node that is linked here and taken
  // out again on refusal.
  std::lock_guard<std::recursive_mutex> groupGuard(g.lock);
  node->previous = g.last;
  (g.last ? g.last->next : g.first) = node;
  g.last = node;

  const char *refusal = nullptr;
  {
    std::lock_guard<std::recursive_mutex> sessionGuard(*session->lock);
    if (session->stateFlags & SF_Finalizing) refusal = "Session being aborted, cannot assign to group";
    else if (session->group) refusal = "Session already belongs to a group";
    // Receivers waiting inside a conversation (convID not 0) may stay, since only free messages
    // move to the group.
    for (ReceiveWaiter *w = session->receiveWaiters.first; w && !refusal; w = w->next)
      if (w->options->convID == 0)
        refusal = "No blocked receiver threads are allowed when assigning session to group";
    if (!refusal) {
      session->group = &g;
      // Move the complete, unblocked free messages into the shared queues.
      for (;;) {
        Message *taken = nullptr;
        // The search starts again from list 4 after each message taken, because recording one can
        // unblock another. A barrier in list 4 that names sequence 7 in list 2 is passed over in
        // the first round; once 7 is moved and recorded, the next round takes the barrier.
        for (int i = 4; i >= 0 && !taken; --i)
          for (Message *m = session->freeQueues->lists[i].first; m; m = m->next) {
            if (m->receiveState.load() & 1u) continue;
            if (!m->impl()->notBefore.empty() && session->deliveredIds->isBlocked(m->impl()->notBefore))
              continue;
            taken = m;
            break;
          }
        if (!taken) break;
        session->conversations->noteDelivered(*taken, true);
        session->freeQueues->remove(taken);
        if (!isConversationId(taken->id)) session->deliveredIds->record(taken->id);
        completeBarrier(g, session, taken);
        g.shared.appendWithAging(taken, true);
      }
      session->deliveredIds = std::make_unique<DeliveredIdRing>();
    }
  }
  if (!refusal) return true;
  (node->previous ? node->previous->next : g.first) = node->next;
  (node->next ? node->next->previous : g.last) = node->previous;
  delete node;
  return PN_SET_ERROR(err, kErrNotAllowed, "%s", refusal);
}

void GroupState::fileMessage(PumpSessionImpl *session, Message *m, bool lockHeld) {
  std::unique_lock<std::recursive_mutex> guard(lock, std::defer_lock);
  if (!lockHeld) guard.lock();
  if (!isConversationId(m->id)) session->deliveredIds->record(m->id);
  completeBarrier(*this, session, m);
  shared.appendWithAging(m, true);
  // Runs under the group lock, which is recursive, so the callback can call back into the group on
  // this thread. A caller that already held the lock gets no callback from here.
  if (!lockHeld && callbacks.messageCallback) callbacks.messageCallback(owner, m, userData);
}

void GroupState::removeSession(PumpSessionImpl *session) {
  session->group = nullptr;
  std::lock_guard<std::recursive_mutex> guard(lock);
  GroupMember *node = first;
  while (node && node->session.get() != session) node = node->next;
  drainMessages(shared, &lock, session);
  (node->previous ? node->previous->next : first) = node->next;
  (node->next ? node->next->previous : last) = node->previous;
  delete node; // drops the member's use of the session
}

void GroupState::cancelById(MessageFullID id) {
  Message *m = nullptr;
  {
    std::lock_guard<std::recursive_mutex> guard(lock);
    // Unlinked under the lock but released after it, so that the message's cleanup does not run
    // while the group is locked.
    if ((m = shared.findById(id))) shared.remove(m);
  }
  if (m) m->release();
}

void GroupState::cancelByCode(MessageCode code) {
  std::vector<Message *> taken;
  {
    std::lock_guard<std::recursive_mutex> guard(lock);
    while (Message *m = shared.findByCode(code)) {
      shared.remove(m);
      taken.push_back(m);
    }
  }
  for (Message *m : taken) m->release();
}

void GroupState::endAllMembers(bool abort) {
  std::vector<PumpSessionRef> members;
  {
    std::lock_guard<std::recursive_mutex> guard(lock);
    // The members are copied because finalizing can lead to removeSession, which deletes nodes of
    // this list, and because no session lock may be waited for in a way that keeps other threads
    // from the group.
    for (GroupMember *n = first; n; n = n->next) members.push_back(n->session);
  }
  for (PumpSessionRef &ref : members) {
    PumpSessionImpl *s = implOf(ref.get());
    ScopedCriticalSection held(s->lock);
    held.lock();
    if (!(s->stateFlags & SF_Finalizing)) {
      if (abort) s->stateFlags |= SF_AbortRequested;
      s->finalize(held);
    }
  }
  members.clear();
  // Waits for each member's removeSession. The caller must not hold the group lock, or a teardown
  // on another thread could never unlink its node.
  for (int attempt = 1;;) {
    {
      std::lock_guard<std::recursive_mutex> guard(lock);
      if (!first) return;
    }
    Detail::spinStep(attempt, 0);
  }
}

} // namespace Pellam::Networking
