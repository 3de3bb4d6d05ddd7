// The in-process pump: session handles and their end, send checks and
// options, free-standing and conversation receives, barriers, cancels,
// blocking receives, MessageReceived claims, end of session and abort.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "pellam_networking_private/PumpFragments.h"
#include "pellam_networking_private/PumpMessageImpl.h"
#include "pellam_networking_private/PumpSessionImpl.h"
#include "pellam_pump_session.h"

using namespace Pellam;
using namespace Pellam::Networking;

namespace {

// A text message with settable priority and code. serialize writes the text, but deserializeBody
// reads nothing back, so it suits tests where the object itself arrives. release deletes the
// object, so a Note on the stack must not reach a call that releases it.
class Note : public Message {
public:
  explicit Note(uint32_t p = 3, MessageCode c = 100, std::string t = "") : text(std::move(t)) {
    priority = p;
    code = c;
  }
  std::string text;
  bool refuse = false;
  void release() override { delete this; }
  void serialize(SerializeInfo &, Buffer &out) override { out.append(text.data(), text.size()); }
  Err deserializeBody(DeserializeInfo &, Buffer &) override { return Err(); }
  // Lets a test make send fail through the message itself, by setting refuse.
  pmbool validateBeforeSend(Err &, PumpSession *, SendMessageOptions &) override { return !refuse; }
};

struct Events {
  std::vector<std::string> log;
  bool claimNext = false;
};

// The callbacks cast their user data to Events, so a session that uses this table needs an Events
// pointer as its user data.
PumpCallbacks callbacksFor() {
  PumpCallbacks cb;
  cb.OnSessionFini = [](PumpSession *, unsigned, void *u) { static_cast<Events *>(u)->log.push_back("fini"); };
  cb.OnSessionUltimateFini = [](PumpSession *, void *u) { static_cast<Events *>(u)->log.push_back("ultimate"); };
  return cb;
}

// Two connected sessions with a log for each end. The logs and callback tables stand before the
// handles, so they are destroyed after them and can still take the end callbacks.
struct Pair {
  Events cliEvents, srvEvents;
  PumpCallbacks cliCb = callbacksFor(), srvCb = callbacksFor();
  PumpSessionRef cli, srv;
  // Kept apart from construction so that a test can change cliCb or srvCb first, as the claim and
  // clone tests do.
  void make() {
    Err err;
    PumpSession::NewLocalPumpInfo info;
    info.cliToServerCallbacks = &cliCb;
    info.cliToServerUserData = &cliEvents;
    info.srvToClientCallbacks = &srvCb;
    info.srvToClientUserData = &srvEvents;
    ASSERT_TRUE(PumpSession::NewInProcessLocal(err, info, cli, srv, nullptr)) << err.getErrMsg();
  }
};

// Sends n and returns its ID, or 0 when the send is refused. A refusal fails the test unless the
// caller passes out, which then receives the error. Either way the caller no longer owns n
// afterwards.
MessageFullID sendNote(PumpSession *s, Note *n, ConversationID conv = 0, Err *out = nullptr) {
  Err err;
  SendMessageOptions o;
  o.message = n;
  o.convID = conv;
  const bool ok = s->send(err, o);
  if (!ok && o.message) o.message->release(); // a refused message stays with the caller
  if (out) *out = err;
  if (!ok && !out) ADD_FAILURE() << err.getErrMsg();
  return ok ? o.messageId : 0;
}

// Returns null when the receive succeeds without a message, which is how an empty queue, a stalled
// conversation and an ended session show up. The pointer is taken out of o so the options can be
// used again, and the caller must release the message.
Note *receiveNote(PumpSession *s, ReceiveMessageOptions &o) {
  Err err;
  EXPECT_TRUE(s->receive(err, o)) << err.getErrMsg();
  Note *n = static_cast<Note *>(o.message);
  o.message = nullptr;
  return n;
}

TEST(PumpLocal, CreationChecksAndHandles) {
  Err err;
  PumpCallbacks cb;
  PumpSession::NewLocalPumpInfo info;
  PumpSessionRef a, b;
  EXPECT_FALSE(PumpSession::NewInProcessLocal(err, info, a, b, nullptr));
  EXPECT_STREQ(err.getErrMsg(), "callbacks cannot be null");
  err.clear();
  info.cliToServerCallbacks = info.srvToClientCallbacks = &cb;
  // The pointer's target does not matter: a non-null last argument is refused with the struct size
  // error.
  int ext = 0;
  EXPECT_FALSE(PumpSession::NewInProcessLocal(err, info, a, b, &ext));
  EXPECT_EQ(err.code, kErrStructSize);
  err.clear();
  ASSERT_TRUE(PumpSession::NewInProcessLocal(err, info, a, b, nullptr));
  PumpSessionRef c;
  // a still holds the session made above, so creation is refused as a whole and c stays empty.
  EXPECT_FALSE(PumpSession::NewInProcessLocal(err, info, a, c, nullptr));
  EXPECT_STREQ(err.getErrMsg(), "cliToServer is already in use");
  EXPECT_FALSE(c);
  err.clear();
  EXPECT_FALSE(a->installTimedCallback(err, &ext, nullptr));
  EXPECT_STREQ(err.getErrMsg(), "Timed callbacks not available with local pumps");

  // Counts below one are raised to one, so refs[0] exists even for 0 and -5.
  PumpSessionRef::Array zero(0), negative(-5);
  EXPECT_EQ(zero.count, 1);
  EXPECT_EQ(negative.count, 1);
  EXPECT_FALSE(zero.refs[0]);
  PumpSessionRef::Array two(2);
  two.refs[0] = a;
  PumpSessionRef::Array copy(two);
  EXPECT_EQ(copy.refs[0].get(), a.get());
  // Three handles share the session: a, two.refs[0] and copy.refs[0]. Copying an array therefore
  // counts its references anew.
  EXPECT_EQ(a->useCount->load(), 3);
}

TEST(PumpLocal, SameObjectArrivesAndEndsInOrder) {
  Pair p;
  p.make();
  Note *sent = new Note(3, 100, "hello");
  const MessageFullID id = sendNote(p.cli.get(), sent);
  // The lower 32 bits hold the conversation ID, 0 for a free-standing message, and the upper half
  // ends in the sender's message number, here 1.
  EXPECT_EQ(id, 0xA000000100000000ull);
  ReceiveMessageOptions o;
  Note *got = receiveNote(p.srv.get(), o);
  EXPECT_EQ(got, sent);
  got->release();
  // The server end numbers its own messages, so this one is 1 as well; the leading digit keeps the
  // two directions apart.
  EXPECT_EQ(sendNote(p.srv.get(), new Note), 0x2000000100000000ull);

  p.srv.reset(); // ends both ends; the queued message is released with the pair
  // The last handle to srv is gone, so it gets both callbacks. The test still holds cli, which has
  // ended but gets "ultimate" only at its own reset below.
  EXPECT_EQ(p.srvEvents.log, (std::vector<std::string>{"fini", "ultimate"}));
  EXPECT_EQ(p.cliEvents.log, (std::vector<std::string>{"fini"}));
  ReceiveMessageOptions r;
  // Receiving from an ended session is not an error: it succeeds with no message and sets
  // RO_SessionEnded. A send does fail, with kErrShutdown.
  EXPECT_EQ(receiveNote(p.cli.get(), r), nullptr);
  EXPECT_TRUE(r.outputBits & ReceiveMessageOptions::RO_SessionEnded);
  Err err;
  EXPECT_EQ(sendNote(p.cli.get(), new Note, 0, &err), 0u);
  EXPECT_EQ(err.code, kErrShutdown);
  p.cli.reset();
  EXPECT_EQ(p.cliEvents.log, (std::vector<std::string>{"fini", "ultimate"}));
}

TEST(PumpLocal, SendChecksAndOptions) {
  Pair p;
  p.make();
  struct Case {
    uint32_t priority;
    uint32_t flags;
    ConversationID conv;
    MessageFullID id;
    bool refuse;
    const char *text;
  };
  // Each row breaks one rule and leaves the other values acceptable, so the text shows which check
  // refused it. Priorities 0 and 6 lie just outside the range 1 to 5. In the last row 0x1234
  // appears in decimal as 4660.
  const Case cases[] = {
      {3, Message::MF_Deserialized, kConvUninitialised, 0, false, "opt.convID has not beed initialized"},
      {3, Message::MF_Deserialized, 0, 0xA000000100000000ull, false, "Message already has an ID, this is not allowed"},
      {0, Message::MF_Deserialized, 0, 0, false, "Message has priority 0 (either not initialized or out of range)"},
      {6, Message::MF_Deserialized, 0, 0, false, "Message has priority 6 (either not initialized or out of range)"},
      {3, Message::MF_Deserialized | Message::MF_EndsTheConversation, 0, 0, false,
       "Conversation starters cannot have MF_EndsTheConversation set"},
      {3, Message::MF_Deserialized, 0, 0, true, "Send rejected by validateBeforeSend"},
      {3, Message::MF_Deserialized, 0x1234, 0, false, "No conversation with id 4660"},
  };
  for (const Case &c : cases) {
    // On the stack, which works because each of these sends is refused and a refused message is
    // not released by the pump.
    Note n(c.priority);
    n.flags = c.flags;
    n.id = c.id;
    n.refuse = c.refuse;
    Err err;
    SendMessageOptions o;
    o.message = &n;
    o.convID = c.conv;
    EXPECT_FALSE(p.cli->send(err, o));
    EXPECT_STREQ(err.getErrMsg(), c.text);
    EXPECT_EQ(o.message, &n); // stays with the caller
    o.message = nullptr;
  }

  Err err;
  SendMessageOptions o;
  ASSERT_TRUE(o.becomeBarrierMessage(err));
  // An empty list asks for nothing, so it is accepted on a barrier message; the one-entry list
  // further down is not.
  EXPECT_TRUE(o.doNotDeliverBefore(err, nullptr, 0));
  EXPECT_FALSE(o.becomeEndOfSessionMessage(err, 7));
  EXPECT_STREQ(err.getErrMsg(), "becomeEndOfSessionMessage can only be called once");
  err.clear();
  const MessageFullID ids[] = {0xA000000100000000ull};
  EXPECT_FALSE(o.doNotDeliverBefore(err, ids, 1));
  EXPECT_STREQ(err.getErrMsg(), "doNotDeliverBefore cannot be combined with becomeBarrierMessage");
  err.clear();
  SendMessageOptions q;
  // One conversation message is enough to refuse the list. The second ID has 0xC00 in its lower
  // half, where the free-standing first one has 0.
  const MessageFullID conv[] = {0xA000000200000000ull, 0xE000000100000C00ull};
  EXPECT_FALSE(q.doNotDeliverBefore(err, conv, 2));
  EXPECT_STREQ(err.getErrMsg(), "Cannot use conversation message IDs in this context");
  err.clear();
  EXPECT_FALSE(p.cli->cancelFreestandingMessage(err, 0xE000000100000C00ull));
  EXPECT_STREQ(err.getErrMsg(), "Only freestanding messages can be cancelled");
  err.clear();
  // Code 3 counts as a system message, unlike the codes from 100 up that the other tests cancel.
  EXPECT_FALSE(p.cli->cancelMessagesByType(err, 3));
  EXPECT_STREQ(err.getErrMsg(), "Could not cancel system messages");
}

TEST(PumpLocal, BarrierWaitsForOlderMessages) {
  Pair p;
  p.make();
  sendNote(p.cli.get(), new Note(1, 100, "a"));
  sendNote(p.cli.get(), new Note(1, 100, "b"));
  Err err;
  SendMessageOptions o;
  // Priority 5 would normally overtake the two messages of priority 1, so arriving last shows that
  // the barrier held it back.
  o.message = new Note(5, 100, "barrier");
  ASSERT_TRUE(o.becomeBarrierMessage(err));
  ASSERT_TRUE(p.cli->send(err, o));
  std::vector<std::string> order;
  for (int i = 0; i < 3; ++i) {
    ReceiveMessageOptions r;
    Note *n = receiveNote(p.srv.get(), r);
    ASSERT_NE(n, nullptr);
    order.push_back(n->text);
    // The flag has to be set on the barrier and clear on the other two.
    EXPECT_EQ(n->text == "barrier", (n->flags & Message::MF_Barrier) != 0);
    n->release();
  }
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "barrier"}));
}

// The barrier outranks both older messages; once the higher of them was
// taken, the lower one is still owed, and a cancelled one is not.
TEST(PumpLocal, BarrierWaitsForALowerOlderMessageAndNotForACancelledOne) {
  Pair p;
  p.make();
  sendNote(p.cli.get(), new Note(1, 100, "low"));
  const MessageFullID gone = sendNote(p.cli.get(), new Note(2, 100, "gone"));
  sendNote(p.cli.get(), new Note(4, 100, "high"));
  Err err;
  SendMessageOptions o;
  o.message = new Note(5, 100, "barrier");
  ASSERT_TRUE(o.becomeBarrierMessage(err));
  ASSERT_TRUE(p.cli->send(err, o));
  // Cancelled after the barrier was sent, so the barrier may already be waiting for it. If the
  // cancel did not settle that debt, the barrier would never be delivered.
  ASSERT_TRUE(p.cli->cancelFreestandingMessage(err, gone));
  std::vector<std::string> order;
  for (int i = 0; i < 3; ++i) {
    ReceiveMessageOptions r;
    Note *n = receiveNote(p.srv.get(), r);
    ASSERT_NE(n, nullptr);
    order.push_back(n->text);
    n->release();
  }
  // "high" has priority 4 and goes first. The barrier has 5 but must still wait for "low" with 1,
  // and "gone" has left the queue.
  EXPECT_EQ(order, (std::vector<std::string>{"high", "low", "barrier"}));
}

TEST(PumpLocal, CancelRemovesFromPeerQueues) {
  Pair p;
  p.make();
  const MessageFullID first = sendNote(p.cli.get(), new Note(2, 100, "x"));
  sendNote(p.cli.get(), new Note(2, 200, "y"));
  sendNote(p.cli.get(), new Note(2, 200, "z"));
  sendNote(p.cli.get(), new Note(2, 300, "w"));
  Err err;
  // Removes "x" by its ID, after which the cancel by code 200 takes both "y" and "z". All four
  // have priority 2, so "w" comes out first only because the others are gone.
  ASSERT_TRUE(p.cli->cancelFreestandingMessage(err, first));
  ASSERT_TRUE(p.cli->cancelMessagesByType(err, 200));
  ReceiveMessageOptions r;
  Note *n = receiveNote(p.srv.get(), r);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->text, "w");
  n->release();
  EXPECT_EQ(receiveNote(p.srv.get(), r), nullptr);
}

TEST(PumpLocal, ConversationsStallAndEnd) {
  Pair p;
  p.make();
  Err err;
  SendMessageOptions o;
  o.message = new Note(3, 100, "start");
  // Asks send to open a conversation; send then writes the new ID back into convID.
  o.convID = ConvID_Start;
  ASSERT_TRUE(p.cli->send(err, o));
  const ConversationID c = o.convID;
  // The same value forms the lower half of the message ID: 0xE0000001 followed by 0x80000C00.
  EXPECT_EQ(c, 0x80000C00u);
  EXPECT_EQ(o.messageId, 0xE000000180000C00ull);

  ReceiveMessageOptions r;
  r.inputBits = ReceiveMessageOptions::RI_StallAfter;
  Note *starter = receiveNote(p.srv.get(), r);
  ASSERT_NE(starter, nullptr);
  EXPECT_EQ(starter->text, "start");
  starter->release();

  // Two replies; the second ends the conversation.
  sendNote(p.srv.get(), new Note(3, 100, "r1"), c);
  Note *last = new Note(3, 100, "r2");
  // Allowed on a reply, while a conversation starter with this flag is refused.
  last->flags |= Message::MF_EndsTheConversation;
  sendNote(p.srv.get(), last, c);

  ReceiveMessageOptions cr;
  cr.convID = c;
  // Taking r1 stalls the conversation. r2 is already queued, which RO_NextAlreadyQueued reports,
  // but the next receive gets nothing until the conversation is unstalled.
  cr.inputBits = ReceiveMessageOptions::RI_StallAfter;
  Note *n = receiveNote(p.cli.get(), cr);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->text, "r1");
  EXPECT_TRUE(cr.outputBits & ReceiveMessageOptions::RO_NextAlreadyQueued);
  n->release();
  // Cleared by hand so that the bit checked next comes from this receive and not from the one
  // before.
  cr.outputBits = 0;
  EXPECT_EQ(receiveNote(p.cli.get(), cr), nullptr);
  EXPECT_TRUE(cr.outputBits & ReceiveMessageOptions::RO_ConversationStalled);
  ASSERT_TRUE(p.cli->unstallConversationReceiveQueue(err, c));
  EXPECT_FALSE(p.cli->unstallConversationReceiveQueue(err, c));
  // This text prints the ID as a signed number: 0x80000C00 is 2147486720, and minus 2^32 that is
  // -2147480576. The error at the end of the test prints the same ID unsigned.
  EXPECT_STREQ(err.getErrMsg(), "conversation -2147480576 is not currently stalled");
  err.clear();
  cr.inputBits = 0;
  cr.outputBits = 0;
  n = receiveNote(p.cli.get(), cr);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->text, "r2");
  EXPECT_TRUE(cr.outputBits & ReceiveMessageOptions::RO_EndsConversation);
  n->release();
  // Receiving r2 closed the conversation, so its ID is now unknown and the receive fails instead
  // of coming back empty.
  EXPECT_FALSE(p.cli->receive(err, cr));
  EXPECT_STREQ(err.getErrMsg(), "2147486720 is an unknown (or already closed) conversation ID");
}

TEST(PumpLocal, BlockingReceiveWokenByArrivalAndByAbort) {
  Pair p;
  p.make();
  Note *got = nullptr;
  std::thread waiter([&] {
    ReceiveMessageOptions r;
    r.inputBits = ReceiveMessageOptions::RI_Wait;
    got = receiveNote(p.srv.get(), r);
  });
  // Gives the thread time to block. If it is slower, the message is queued first and the receive
  // still finds it, so the outcome does not depend on the timing.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  sendNote(p.cli.get(), new Note(3, 100, "late"));
  waiter.join();
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->text, "late");
  got->release();

  uint32_t bits = 0;
  std::thread ended([&] {
    ReceiveMessageOptions r;
    r.inputBits = ReceiveMessageOptions::RI_Wait;
    EXPECT_EQ(receiveNote(p.srv.get(), r), nullptr);
    bits = r.outputBits;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The abort comes from the other end and still wakes the receiver blocked on srv. The second
  // call checks that aborting again does no harm.
  p.cli->abort();
  p.cli->abort();
  ended.join();
  EXPECT_TRUE(bits & ReceiveMessageOptions::RO_SessionEnded);
  EXPECT_TRUE(p.srv->isInAbortState());
}

TEST(PumpLocal, ClaimedMessagesNeedTheirExplicitId) {
  Pair p;
  // Static because the callback is a plain function pointer, so its lambda cannot capture a local.
  static MessageFullID claimedId = 0;
  // Set before make, which hands the table to the session.
  p.srvCb.MessageReceived = [](PumpSession *, PumpCallbacks::MsgReceivedInfo &info, void *u) {
    auto *e = static_cast<Events *>(u);
    if (e->claimNext) {
      info.claim();
      claimedId = info.message->id;
      // Claims one message: the first is claimed and the second passes as usual.
      e->claimNext = false;
    }
  };
  p.make();
  p.srvEvents.claimNext = true;
  sendNote(p.cli.get(), new Note(3, 100, "claimed"));
  sendNote(p.cli.get(), new Note(2, 100, "plain"));
  ReceiveMessageOptions r;
  // "claimed" has the higher priority but also an ID other than this one, so the receive passes
  // over it and returns "plain". Only the exact ID, used next, brings out the claimed message.
  r.explicitId = 0xA000000900000000ull; // an unclaimed message matches any ID
  Note *n = receiveNote(p.srv.get(), r);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->text, "plain");
  n->release();
  r.explicitId = claimedId;
  n = receiveNote(p.srv.get(), r);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->text, "claimed");
  EXPECT_EQ(n->receiveState.load() & 2u, 0u);
  n->release();
}

TEST(PumpLocal, EndOfSessionStopsBothDirections) {
  Pair p;
  p.make();
  Err err;
  SendMessageOptions o;
  o.message = new Note(3, 100, "bye");
  ASSERT_TRUE(o.becomeEndOfSessionMessage(err, 5));
  ASSERT_TRUE(p.cli->send(err, o));
  // The sending end is closed as soon as the end-of-session message is accepted, before the peer
  // has received it.
  EXPECT_EQ(sendNote(p.cli.get(), new Note, 0, &err), 0u);
  EXPECT_STREQ(err.getErrMsg(), "End of session state: no more messages can be sent or received");
  ReceiveMessageOptions r;
  Note *n = receiveNote(p.srv.get(), r);
  ASSERT_NE(n, nullptr);
  // The end arrives as an ordinary message with a flag, and its text can still be read. The
  // receive after it finds no message and reports the ended session.
  EXPECT_TRUE(n->flags & Message::MF_EndOfSession);
  n->release();
  EXPECT_EQ(receiveNote(p.srv.get(), r), nullptr);
  EXPECT_TRUE(r.outputBits & ReceiveMessageOptions::RO_SessionEnded);
}

// A send refused at its conversation step leaves the message in the form
// the caller gave (its body not yet read, no delivery flags) and the
// options' delivery record whole; an end of session sent as a
// conversation message ends the sending direction like any other.
TEST(PumpLocal, ARefusedSendChangesNothingAndAConversationCanEndTheSession) {
  Pair p;
  p.make();
  Err err;
  // The numbers 5 and 3 from the upper halves are what notBefore must hold, in the order given
  // here.
  const MessageFullID earlier[] = {0xA000000500000000ull, 0xA000000300000000ull};
  struct Case {
    const char *name;
    int kind; // 0 not before, 2 end of session
  } cases[] = {{"not before", 0}, {"end of session", 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A stack object again, kept by the caller because the send is refused. With MF_Deserialized
    // cleared and 4 bytes in its body, it stands for a message that has not been read yet.
    Note n(3, 100, "refused");
    n.flags = 0; // a pending serialized body
    n.impl()->body.append("body", 4);
    SendMessageOptions o;
    o.message = &n;
    // No such conversation exists, so the send gets as far as the conversation step and fails
    // there.
    o.convID = 0x1234;
    if (c.kind == 0) {
      ASSERT_TRUE(o.doNotDeliverBefore(err, earlier, 2));
    } else {
      ASSERT_TRUE(o.becomeEndOfSessionMessage(err, 9));
    }
    EXPECT_FALSE(p.cli->send(err, o));
    EXPECT_STREQ(err.getErrMsg(), "No conversation with id 4660");
    err.clear();
    EXPECT_EQ(o.message, &n);
    EXPECT_EQ(n.flags, 0u);
    EXPECT_EQ(n.impl()->body.getLength(), 4u);
    EXPECT_EQ(n.id, 0u);
    ASSERT_NE(o.extras, nullptr);
    // The delivery record must exist in both cases: with 5 and 3 for the first, and with an empty
    // list for the end of session, which names no earlier messages.
    EXPECT_EQ(o.extras->notBefore, (c.kind == 0 ? std::vector<uint32_t>{5, 3} : std::vector<uint32_t>{}));
    o.message = nullptr;
  }

  // The counterpart that succeeds: one message opens a conversation and ends the session, and the
  // next send is refused as after a free-standing end.
  SendMessageOptions start;
  start.message = new Note(3, 100, "starts and ends");
  start.convID = ConvID_Start;
  ASSERT_TRUE(start.becomeEndOfSessionMessage(err, 9));
  ASSERT_TRUE(p.cli->send(err, start)) << err.getErrMsg();
  EXPECT_EQ(sendNote(p.cli.get(), new Note, 0, &err), 0u);
  EXPECT_STREQ(err.getErrMsg(), "End of session state: no more messages can be sent or received");
  ReceiveMessageOptions r;
  Note *n = receiveNote(p.srv.get(), r);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->text, "starts and ends");
  EXPECT_TRUE(n->flags & Message::MF_EndOfSession);
  n->release();
}

// Unlike Note, this message survives a round trip through bytes, because deserializeBody restores
// what serialize wrote. The two counters show whether the copies made by clone are released again.
class Copyable : public Message {
public:
  std::string text;
  static int made, released;
  Copyable() {
    code = 100;
    ++made;
  }
  void release() override {
    ++released;
    delete this;
  }
  void serialize(SerializeInfo &, Buffer &out) override { out.append(text.data(), text.size()); }
  Err deserializeBody(DeserializeInfo &, Buffer &body) override {
    const size_t n = body.getLength();
    // pullup joins the buffer into one contiguous block before it is read. An empty body skips it
    // and assigns zero characters.
    text.assign(n ? static_cast<const char *>(body.pullup(SIZE_MAX)) : "", n);
    return Err();
  }
};
int Copyable::made = 0;
int Copyable::released = 0;

TEST(PumpLocal, CloneThroughTheFactory) {
  Pair p;
  static int budget = 0;
  // The factory hands out as many objects as budget allows and then returns null. budget is static
  // because the lambda has to fit a plain function pointer.
  p.cliCb.MessageFactory = [](const PumpSession *, void *, MessageCode) -> Message * {
    return budget-- > 0 ? new Copyable : nullptr;
  };
  p.make();
  Copyable original;
  original.text = "payload";
  Message *out[3] = {};
  Err err;
  budget = 2;
  // Reset after original was built, so that only the copies are counted.
  Copyable::made = Copyable::released = 0;
  // Three copies are asked for and the factory supplies two. The clone fails as a whole and
  // releases the two it had made.
  EXPECT_FALSE(original.clone(err, p.cli.get(), out, 3, Message::CO_Deserialize));
  EXPECT_EQ(err.code, kErrNoSuchId);
  EXPECT_EQ(Copyable::made, 2);
  EXPECT_EQ(Copyable::released, 2);
  err.clear();
  // Set again because the refused third call has taken the budget from 0 to -1.
  budget = 2;
  ASSERT_TRUE(original.clone(err, p.cli.get(), out, 2, Message::CO_Deserialize));
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(static_cast<Copyable *>(out[i])->text, "payload");
    EXPECT_TRUE(out[i]->flags & Message::MF_Deserialized);
    out[i]->release();
  }
  // A session is required even when the copy stays serialized.
  EXPECT_FALSE(original.clone(err, nullptr, out, 1, Message::CO_KeepSerialized));
  EXPECT_EQ(err.code, kErrInvalidArgument);
}

} // namespace

namespace {

// Receive and send refusals, with their codes.
TEST(PumpLocal, ReceiveAndStarterRefusals) {
  // The setup leaves three things for the cases to run into: the fixed conversation ID 0x900 is in
  // use, conversation c is open, and on the client side c is stalled with "r2" still queued.
  Pair p;
  p.make();
  Err err;
  SendMessageOptions fixed;
  fixed.message = new Note(3, 100, "fixed");
  fixed.setFixedConversationIDStarter(0x900);
  ASSERT_TRUE(p.cli->send(err, fixed)) << err.getErrMsg();
  SendMessageOptions start;
  start.message = new Note(3, 100, "start");
  start.convID = ConvID_Start;
  ASSERT_TRUE(p.cli->send(err, start)) << err.getErrMsg();
  const ConversationID c = start.convID;
  // Takes both starters off the server's queue before it replies; their order does not matter
  // here.
  for (int i = 0; i < 2; ++i) {
    ReceiveMessageOptions any;
    Note *starter = receiveNote(p.srv.get(), any);
    ASSERT_NE(starter, nullptr);
    starter->release();
  }
  sendNote(p.srv.get(), new Note(3, 100, "r1"), c);
  sendNote(p.srv.get(), new Note(3, 100, "r2"), c);
  ReceiveMessageOptions stall;
  stall.convID = c;
  stall.inputBits = ReceiveMessageOptions::RI_StallAfter;
  Note *reply = receiveNote(p.cli.get(), stall);
  ASSERT_NE(reply, nullptr);
  reply->release();

  // The texts show the IDs in two forms. Conversation IDs are decimal, so 0x777 reads 1911 and
  // 0x900 reads 2304, while the explicit message ID 0x1234 stays in hex as 1234.
  struct Case {
    const char *name;
    std::function<bool(Err &)> call;
    int code;
    std::string text;
  } cases[] = {
      {"receive ConvID_Start",
       [&](Err &e) {
         ReceiveMessageOptions o;
         o.convID = ConvID_Start;
         return static_cast<bool>(p.srv->receive(e, o));
       },
       kErrInvalidArgument, "convID cannot be ConvID_Start"},
      {"unknown conversation",
       [&](Err &e) {
         ReceiveMessageOptions o;
         o.convID = 0x777;
         return static_cast<bool>(p.srv->receive(e, o));
       },
       kErrNoSuchId, "1911 is an unknown (or already closed) conversation ID"},
      {"explicit from a stalled conversation",
       [&](Err &e) {
         ReceiveMessageOptions o;
         o.convID = c;
         o.explicitId = 0x1234;
         return static_cast<bool>(p.cli->receive(e, o));
       },
       kErrSync, "error in synchronization: cannot receive explicit message 1234 from stalled conversation"},
      {"fixed starter twice",
       [&](Err &e) {
         SendMessageOptions o;
         o.message = new Note(3, 100, "again");
         o.setFixedConversationIDStarter(0x900);
         const bool ok = p.cli->send(e, o);
         // The refused message stays with the caller, so it is released here or it would leak.
         if (!ok && o.message) o.message->release();
         return ok;
       },
       kErrNotAllowed, "conversation with fixed ID 2304 already started"},
  };
  // This c hides the conversation ID of the same name. The lambdas captured the outer one, so they
  // are not affected.
  for (const Case &c : cases) {
    Err e;
    EXPECT_FALSE(c.call(e)) << c.name;
    EXPECT_EQ(e.code, c.code) << c.name;
    EXPECT_STREQ(e.getErrMsg(), c.text.c_str()) << c.name;
  }
}

// Each replaceCallback* swaps its slot: the old function comes back in the
// argument and the new one is what the session calls.
TEST(PumpLocal, ReplaceCallbacksSwapTheirSlots) {
  Pair p;
  p.make();
  PumpSession *s = p.cli.get();
  // A reference to the session's own table, so each swap can be seen in it directly.
  PumpCallbacks &table = static_cast<PumpSessionImpl *>(s)->callbacks;
  void *token = s->replaceCallbackBegin();
  Events other;
  // The user data is swapped and then swapped back, so the callback at the end of the test writes
  // to p.cliEvents again.
  EXPECT_EQ(s->replaceCallbackFunctionCBA(token, &other), &p.cliEvents);
  EXPECT_EQ(s->replaceCallbackFunctionCBA(token, &p.cliEvents), &other);

  // The named types turn the lambdas into function pointers, which swapped can compare and pass by
  // address.
  PumpCallbacks::MessageFactoryFn factory = [](const PumpSession *, void *, MessageCode) -> Message * { return nullptr; };
  PumpCallbacks::MessageReceivedFn received = [](PumpSession *, PumpCallbacks::MsgReceivedInfo &, void *) {};
  PumpCallbacks::OnIncomingFileAttachmentFn incoming = [](PumpSession *, void *, void *) {};
  PumpCallbacks::OnSessionErrorFn error = [](PumpSession *, const PumpCallbacks::ErrorInfo &, void *) {};
  PumpCallbacks::OnSessionFiniFn fini = [](PumpSession *, unsigned, void *u) {
    static_cast<Events *>(u)->log.push_back("replaced fini");
  };
  PumpCallbacks::OnSessionUltimateFiniFn ultimate = [](PumpSession *, void *) {};
  PumpCallbacks::SessionEventFn event = [](PumpSession *, const PumpCallbacks::EventInfo &, void *) {};
  // give goes in holding the new function and must come out holding the old one, so the slot's
  // former value is copied first. slot is a reference and shows the change.
  const auto swapped = [&](auto replace, auto fn, auto &slot) {
    const auto before = slot;
    auto give = fn;
    (s->*replace)(token, &give);
    EXPECT_EQ(give, before);
    EXPECT_EQ(slot, fn);
  };
  swapped(&PumpSession::replaceCallbackFunctionMessageFactory, factory, table.MessageFactory);
  swapped(&PumpSession::replaceCallbackFunctionMessageReceived, received, table.MessageReceived);
  swapped(&PumpSession::replaceCallbackFunctionOnIncomingFileAttachment, incoming, table.OnIncomingFileAttachment);
  swapped(&PumpSession::replaceCallbackFunctionOnSessionError, error, table.OnSessionError);
  swapped(&PumpSession::replaceCallbackFunctionOnSessionFini, fini, table.OnSessionFini);
  swapped(&PumpSession::replaceCallbackFunctionOnSessionUltimateFini, ultimate, table.OnSessionUltimateFini);
  swapped(&PumpSession::replaceCallbackFunctionSessionEvent, event, table.SessionEvent);
  s->replaceCallbackFunctionSessionEvent(token, nullptr); // no function: the slot stays
  EXPECT_EQ(table.SessionEvent, event);
  s->replaceCallbackEnd(token);
  p.cli->abort();
  // The single entry comes from the new function. The original would have logged "fini", so the
  // session no longer calls it.
  EXPECT_EQ(p.cliEvents.log, (std::vector<std::string>{"replaced fini"}));
}

} // namespace
