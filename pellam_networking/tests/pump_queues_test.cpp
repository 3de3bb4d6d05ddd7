// Identifiers, conversations, priority lists with ageing, and the
// delivered ring's not-before test.
#include <gtest/gtest.h>

#include <vector>

#include "pellam_networking_private/PumpMessageImpl.h"
#include "pellam_networking_private/PumpQueues.h"

using namespace Pellam;
using namespace Pellam::Networking;

namespace {

// Shared by the tests and raised by each Plain release, so a test must reset it just before the
// step it measures.
int g_released = 0;

class Plain : public Message {
public:
  Plain(uint32_t p, MessageFullID i, MessageCode c = 64) {
    priority = p;
    id = i;
    code = c;
  }
  void release() override {
    ++g_released;
    delete this;
  }
  void serialize(SerializeInfo &, Buffer &) override {}
  Err deserializeBody(DeserializeInfo &, Buffer &) override { return Err(); }
};

// Builds a message ID outside any conversation, with the sequence in the upper 32 bits. The
// sequence is widened before the shift, since shifting a 32-bit value by 32 is undefined.
MessageFullID freeId(uint32_t seq, bool client = true) {
  return (client ? kIdClientSideBit : 0) | kIdValidBit | (uint64_t(seq) << 32);
}
// The conversation ID fills the lower 32 bits, which freeId leaves clear for it.
MessageFullID convId(uint32_t seq, ConversationID c, bool client) {
  return freeId(seq, client) | kIdConversationBit | c;
}

// Sequences from first to last in list i. A message of priority p sits in list p - 1.
std::vector<uint32_t> listSeqs(const MessageQueues &q, int i) {
  std::vector<uint32_t> v;
  for (Message *m = q.lists[i].first; m; m = m->next) v.push_back(sequenceOf(m->id));
  return v;
}

TEST(PumpIds, FreestandingWrapsAndKeys) {
  MessageFullID next = firstFreestandingId(true);
  EXPECT_EQ(takeFreestandingId(next), 0xA000000100000000ull);
  next = freeId(kMaxSequence);
  // The highest sequence is still handed out; the counter then wraps to the first ID, which has
  // sequence 1 and not 0.
  EXPECT_EQ(sequenceOf(takeFreestandingId(next)), kMaxSequence);
  EXPECT_EQ(next, firstFreestandingId(true));

  EXPECT_EQ(conversationKeyOf(freeId(5)), kFreeKey);
  // The message that starts a conversation is keyed like a freestanding one, although its ID
  // carries a conversation.
  EXPECT_TRUE(isStarter(convId(1, 0x80000C00u, true)));
  EXPECT_EQ(conversationKeyOf(convId(1, 0x80000C00u, true)), kFreeKey);
  // The server's reply with sequence 1 in the client's conversation is no starter.
  EXPECT_EQ(conversationKeyOf(convId(1, 0x80000C00u, false)), 0x80000C00u);
}

TEST(PumpIds, ConversationDrawing) {
  ConversationTable t;
  uint32_t counter = 0x80000C00u;
  const ConversationID first = t.drawConversationId(counter, true);
  EXPECT_EQ(first, 0x80000C00u);
  // Drawing an ID also creates the conversation's state, with sequence 1 already counted as sent.
  EXPECT_EQ(t.find(first)->lastSent, 1);
  EXPECT_EQ(t.drawConversationId(counter, true), 0x80000C01u);

  ConversationTable ended;
  uint32_t c2 = 0x80000C00u;
  const ConversationID a = ended.drawConversationId(c2, true);
  // Once the conversation is erased its ID is free, and the next draw returns 0x80000C00 again
  // instead of 0x80000C01.
  ended.erase(a);
  EXPECT_EQ(ended.drawConversationId(c2, true), 0x80000C00u);

  // The last value before the server's counter wraps: it is still drawn, and the counter then
  // returns to kFirstDrawnConversation.
  uint32_t server = 0x7FFFFFFDu;
  ConversationTable s;
  EXPECT_EQ(s.drawConversationId(server, false), 0x7FFFFFFDu);
  EXPECT_EQ(server, kFirstDrawnConversation);
}

TEST(PumpQueuesTest, AgeingFindRemovePop) {
  MessageQueues q;
  q.appendWithAging(new Plain(1, freeId(1)), true);
  q.appendWithAging(new Plain(1, freeId(2)), true);
  q.appendWithAging(new Plain(3, freeId(3)), true); // promotes seq 1 to priority 2
  // Ageing moved just the head of the list: sequence 2, of the same priority but appended later,
  // stays behind.
  EXPECT_EQ(listSeqs(q, 0), (std::vector<uint32_t>{2}));
  EXPECT_EQ(listSeqs(q, 1), (std::vector<uint32_t>{1}));
  q.appendWithAging(new Plain(9, freeId(4), 70), false); // a wire priority out of range
  // Priority 9 is brought down to 5, the highest, so the message lands in the last list.
  EXPECT_EQ(listSeqs(q, 4), (std::vector<uint32_t>{4}));

  int index = -1;
  Message *m = q.findById(freeId(1), &index);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(q.findByCode(70), q.lists[4].first);
  // Removing unlinks the message without releasing it, so it can be passed in again, where false
  // means it is in no list, and the caller must release it.
  ASSERT_TRUE(q.remove(m));
  EXPECT_FALSE(q.remove(m));
  m->release();

  std::vector<uint32_t> notBefore;
  q.lists[0].first->receiveState = 1; // still arriving: not collected
  collectOlder(q, notBefore, 4, nullptr);
  // Of the messages left, 2 is still arriving and 4 is not older than the limit of 4, which leaves
  // 3.
  EXPECT_EQ(notBefore, (std::vector<uint32_t>{3}));

  // The release of sequence 1 above was counted too; from here the drain should release the
  // remaining 2, 3 and 4.
  g_released = 0;
  drainMessages(q, nullptr, nullptr);
  EXPECT_EQ(g_released, 3);
  EXPECT_TRUE(q.empty());
}

TEST(PumpQueuesTest, FragmentPopRules) {
  FragmentQueues q;
  auto *big = makeKeepAlive();
  big->encodedSize = 1000;
  q.appendWithAging(big, false);
  bool doesNotFit = false;
  // With the third argument true this keep-alive stays queued, whatever its size.
  EXPECT_EQ(popNextFragment(q, 0, true, &doesNotFit), nullptr);
  // A limit of 500 cannot take the 1000 bytes, so the fragment stays queued and doesNotFit is set.
  // A limit of 0 means no limit, as the next pop shows.
  EXPECT_EQ(popNextFragment(q, 500, false, &doesNotFit), nullptr);
  EXPECT_TRUE(doesNotFit);
  Fragment *f = popNextFragment(q, 0, false, &doesNotFit);
  EXPECT_EQ(f, big);
  // A popped fragment belongs to the caller.
  delete f;
  q.appendWithAging(makeKeepAlive(), false);
  q.appendWithAging(makeEndOfSessionAcknowledged(), false);
  discardFragments(q, nullptr);
  EXPECT_TRUE(q.empty());
}

TEST(PumpConversations, QueueOrderDeliveryAndEnd) {
  ConversationTable t;
  const ConversationID c = 0x80000C00u;
  ConversationState *s = t.findOrInsert(c);
  s->lastSent = s->lastDelivered = 0;
  Plain *third = new Plain(2, convId(3, c, false));
  Plain *second = new Plain(2, convId(2, c, false));
  third->flags |= Message::MF_EndsTheConversation;
  // Queued as 3 then 2, yet 2 comes first: the queue is ordered by sequence, not by arrival.
  t.queueInOrder(*s, third);
  t.queueInOrder(*s, second);
  EXPECT_EQ(s->first, second);
  EXPECT_EQ(t.findQueuedMessage(third->id), third);
  // Given the ID with sequence 1, this looks for sequence 2, and returns null while that message
  // is still arriving.
  EXPECT_EQ(t.nextExpected(convId(1, c, false)), second);
  second->receiveState = 1;
  EXPECT_EQ(t.nextExpected(convId(1, c, false)), nullptr);

  t.noteDelivered(*second, false);
  EXPECT_EQ(t.find(c)->lastDelivered, 2u);
  t.unqueue(second);
  // The state that s points to is gone after this call, so the check looks the conversation up
  // again. The two messages are not released by the table and are still the test's to release.
  t.unqueue(third); // ends the conversation and empties its queue
  EXPECT_EQ(t.find(c), nullptr);
  second->release();
  third->release();

  // Lives on the stack, so it must not be released, which would delete it. Delivering this starter
  // creates the conversation's state, with nothing sent yet from this side.
  Plain starter(2, convId(1, 0x00000C05u, false));
  t.noteDelivered(starter, true);
  ASSERT_NE(t.find(0xC05u), nullptr);
  EXPECT_EQ(t.find(0xC05u)->lastSent, 0);
  EXPECT_EQ(t.find(0xC05u)->lastDelivered, 1u);
}

TEST(PumpDeliveredRing, RecordAndNotBefore) {
  auto ring = std::make_unique<DeliveredIdRing>();
  std::vector<uint32_t> nb = {5};
  EXPECT_TRUE(ring->isBlocked(nb)); // an empty ring satisfies nothing
  // Fills the ring exactly, with sequences 3 to kSlots + 2.
  for (uint32_t s = 3; s <= DeliveredIdRing::kSlots + 2; ++s) ring->record(freeId(s));
  ring->record(freeId(1)); // older than all kept: ignored
  EXPECT_EQ(ring->count(), DeliveredIdRing::kSlots);
  EXPECT_TRUE(ring->contains(3));
  ring->record(freeId(10)); // already kept: the oldest (3) still makes room first
  EXPECT_EQ(ring->count(), DeliveredIdRing::kSlots - 1);
  EXPECT_FALSE(ring->contains(3));
  EXPECT_TRUE(ring->contains(4));
  EXPECT_TRUE(ring->contains(10));
  // Takes the slot freed just before, so nothing further is dropped and 4 remains the oldest.
  ring->record(freeId(DeliveredIdRing::kSlots + 10));
  EXPECT_EQ(ring->count(), DeliveredIdRing::kSlots);
  EXPECT_TRUE(ring->contains(DeliveredIdRing::kSlots + 10));
  ring->record(convId(99999, 5, true)); // conversation IDs are not recorded
  EXPECT_FALSE(ring->contains(99999));

  nb = {2, 7, DeliveredIdRing::kSlots + 5, 8};
  EXPECT_TRUE(ring->isBlocked(nb));
  // Satisfied entries are taken off the front up to the first one that still blocks: 2 lies below
  // the dropped 3, 7 was recorded, kSlots + 5 was not. The 8 behind it stays in the list although
  // it was recorded.
  EXPECT_EQ(nb, (std::vector<uint32_t>{DeliveredIdRing::kSlots + 5, 8}));
  nb.clear();
  EXPECT_FALSE(ring->isBlocked(nb));

  // Nothing was ever let go: a sequence below the oldest kept one was
  // never delivered (it may still be on its way on another upstream).
  auto fresh = std::make_unique<DeliveredIdRing>();
  fresh->record(freeId(2));
  nb = {1, 2};
  EXPECT_TRUE(fresh->isBlocked(nb));
  EXPECT_EQ(nb, (std::vector<uint32_t>{1, 2}));
  fresh->record(freeId(1));
  EXPECT_FALSE(fresh->isBlocked(nb));
  // A full ring vouches only for what it let go: 3 was dropped, so 2
  // (below it) may have been; 5 above it and never recorded was not.
  auto full = std::make_unique<DeliveredIdRing>();
  full->record(freeId(5 + DeliveredIdRing::kSlots));
  // Skipping 5 leaves kSlots - 1 records here, which with the one above fill the ring exactly.
  for (uint32_t s = 3; s < 3 + DeliveredIdRing::kSlots; ++s)
    if (s != 5) full->record(freeId(s));
  EXPECT_EQ(full->count(), DeliveredIdRing::kSlots);
  full->record(freeId(6 + DeliveredIdRing::kSlots)); // drops 3
  nb = {2, 5};
  EXPECT_TRUE(full->isBlocked(nb));
  EXPECT_EQ(nb, (std::vector<uint32_t>{5}));

  DeliveredIdRing small;
  // Recorded out of order, since the answer must not depend on the order of delivery.
  small.record(freeId(9));
  small.record(freeId(4));
  small.record(freeId(6));
  std::vector<uint32_t> order = {4, 6, 9};
  EXPECT_FALSE(small.isBlocked(order));
}

} // namespace
