// Session groups: joining and its refusals, messages moved and filed into
// the shared queues, cancels, and ending every member with the group.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "pellam_networking_private/PumpSessionImpl.h"
#include "pellam_pump_group.h"

using namespace Pellam;
using namespace Pellam::Networking;

namespace {

// A message whose text lives only in the object: serialize writes nothing and deserializeBody
// reads nothing. The tests can still read the text at the other end because an in-process pair
// hands over the same object.
class Note : public Message {
public:
  explicit Note(std::string t, MessageCode c = 100) : text(std::move(t)) {
    priority = 3;
    code = c;
  }
  std::string text;
  void release() override { delete this; }
  void serialize(SerializeInfo &, Buffer &) override {}
  Err deserializeBody(DeserializeInfo &, Buffer &) override { return Err(); }
};

// An in-process pair whose two ends share one callback table. The user data differs, so the same
// OnSessionFini lambda counts srv's end in finis and cli's in clientFinis. The counters stand
// before the session handles, so they outlive them when members are destroyed in reverse order.
struct Pump {
  PumpCallbacks cb;
  int finis = 0;
  int clientFinis = 0;
  PumpSessionRef cli, srv;
  Pump() {
    cb.OnSessionFini = [](PumpSession *, unsigned, void *u) { ++*static_cast<int *>(u); };
    Err err;
    PumpSession::NewLocalPumpInfo info;
    info.cliToServerCallbacks = info.srvToClientCallbacks = &cb;
    info.srvToClientUserData = &finis;
    info.cliToServerUserData = &clientFinis;
    EXPECT_TRUE(PumpSession::NewInProcessLocal(err, info, cli, srv, nullptr));
  }
  MessageFullID send(const std::string &text, MessageCode code = 100) {
    Err err;
    SendMessageOptions o;
    o.message = new Note(text, code);
    EXPECT_TRUE(cli->send(err, o)) << err.getErrMsg();
    return o.messageId;
  }
};

struct Heard {
  std::vector<std::string> texts;
};

// Walks the five shared lists from index 4 down to 0, and each list from its head. It takes no
// lock, so call it while no other thread sends or receives, and only when the queued messages are
// Notes.
std::vector<std::string> sharedTexts(PumpSessionGroup &g) {
  std::vector<std::string> v;
  for (int i = 4; i >= 0; --i)
    for (Message *m = g.state->shared.lists[i].first; m; m = m->next) v.push_back(static_cast<Note *>(m)->text);
  return v;
}

TEST(PumpGroup, JoinFileCancelAndRefusals) {
  Pump a, b;
  // Sent before the join, so it waits in the session's own queue and addToGroup has to move it.
  a.send("before");
  Heard heard;
  auto group = std::make_unique<PumpSessionGroup>();
  PumpGroupCallbacks cb;
  cb.messageCallback = [](PumpSessionGroup *, Message *m, void *u) {
    static_cast<Heard *>(u)->texts.push_back(static_cast<Note *>(m)->text);
  };
  group->setCallbacks(&cb, &heard);
  Err err;
  ASSERT_TRUE(group->addToGroup(err, a.srv));
  EXPECT_EQ(sharedTexts(*group), (std::vector<std::string>{"before"}));
  EXPECT_TRUE(heard.texts.empty()); // moved, not announced

  a.send("after");
  const MessageFullID doomed = a.send("doomed");
  a.send("typed", 300);
  EXPECT_EQ(heard.texts, (std::vector<std::string>{"after", "doomed", "typed"}));
  // The client cancels, yet the entries leave the group's shared queues: "doomed" goes by its ID
  // and "typed" by its code 300, while the two messages with code 100 stay.
  ASSERT_TRUE(a.cli->cancelFreestandingMessage(err, doomed));
  ASSERT_TRUE(a.cli->cancelMessagesByType(err, 300));
  EXPECT_EQ(sharedTexts(*group), (std::vector<std::string>{"before", "after"}));

  ReceiveMessageOptions r;
  EXPECT_FALSE(a.srv->receive(err, r));
  EXPECT_STREQ(err.getErrMsg(), "Can only receive free messages via owner PumpSessionGroup");
  err.clear();
  PumpSessionGroup other;
  EXPECT_FALSE(other.addToGroup(err, a.srv));
  EXPECT_STREQ(err.getErrMsg(), "Session already belongs to a group");
  err.clear();
  PumpSessionRef none;
  EXPECT_FALSE(other.addToGroup(err, none));
  EXPECT_STREQ(err.getErrMsg(), "Session is null");
  err.clear();

  // A receive blocked on free-standing messages keeps b out.
  std::thread blocked([&] {
    ReceiveMessageOptions w;
    w.inputBits = ReceiveMessageOptions::RI_Wait;
    Err e;
    EXPECT_TRUE(b.srv->receive(e, w));
    if (w.message) w.message->release();
  });
  // The refusal needs a registered waiter. Without this check addToGroup could run before the
  // thread blocks, and then succeed.
  auto waiting = [&] {
    std::lock_guard<std::recursive_mutex> guard(*implOf(b.srv.get())->lock);
    return implOf(b.srv.get())->receiveWaiters.first != nullptr;
  };
  for (int i = 0; i < 5000 && !waiting(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(group->addToGroup(err, b.srv));
  EXPECT_STREQ(err.getErrMsg(), "No blocked receiver threads are allowed when assigning session to group");
  err.clear();
  // Frees the blocked receiver. The join makes sure it has left the waiter list before b is added
  // again.
  b.send("wake");
  blocked.join();
  ASSERT_TRUE(group->addToGroup(err, b.srv));

  group.reset(); // ends both members and returns once they left
  EXPECT_EQ(a.finis, 1);
  EXPECT_EQ(b.finis, 1);
  EXPECT_EQ(a.clientFinis, 1);
  EXPECT_TRUE(a.cli->isInAbortState());
  EXPECT_TRUE(b.srv->isInAbortState());
}

TEST(PumpGroup, AbortAllMarksMembers) {
  Pump a;
  PumpSessionGroup group;
  Err err;
  ASSERT_TRUE(group.addToGroup(err, a.srv));
  group.abortAll();
  EXPECT_TRUE(implOf(a.srv.get())->stateFlags & SF_AbortRequested);
  EXPECT_EQ(implOf(a.srv.get())->group, nullptr);
  // The session no longer has a group here, so the refusal comes from the abort mark and not from
  // membership.
  EXPECT_FALSE(group.addToGroup(err, a.srv));
  EXPECT_STREQ(err.getErrMsg(), "Session being aborted, cannot assign to group");
}

} // namespace
