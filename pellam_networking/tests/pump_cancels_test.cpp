// Sending-side cancels (notices only for messages that had partly or
// wholly left), the cancelled-ID ring, and the cancel and end-of-session
// system messages on receipt.
#include <gtest/gtest.h>

#include <memory>

#include "pellam_networking_private/PumpCancels.h"
#include "znutils/core/ByteOrder.h"

using namespace Pellam;
using namespace Pellam::Networking;

namespace {

// n queued fragments of one message out of total.
void queueFragments(FragmentQueues &q, MessageFullID id, MessageCode code, uint32_t priority,
                    uint32_t total, uint32_t queued) {
  for (uint32_t k = 0; k < queued; ++k) {
    auto *f = new OutgoingFragment0;
    f->messageId = id;
    f->code = code;
    f->priority = priority;
    f->total = total;
    f->number = total - queued + k;
    q.appendWithAging(f, false);
  }
}

uint32_t noticePriority(OutgoingFragment0 *f) {
  const uint32_t p = f->priority;
  delete f;
  return p;
}

TEST(PumpCancels, FreestandingNotices) {
  FragmentQueues q;
  const MessageFullID whole = 0xA000000100000000ull, partly = 0xA000000200000000ull,
                      top = 0xA000000300000000ull;
  queueFragments(q, whole, 100, 2, 3, 3);
  queueFragments(q, partly, 100, 2, 3, 1);
  queueFragments(q, top, 100, 5, 2, 1);
  EXPECT_EQ(cancelQueuedFreestanding(q, whole), nullptr); // nothing had left: no notice
  EXPECT_EQ(noticePriority(cancelQueuedFreestanding(q, partly)), 3u);
  EXPECT_EQ(noticePriority(cancelQueuedFreestanding(q, top)), 5u);
  EXPECT_EQ(noticePriority(cancelQueuedFreestanding(q, 0xA000000900000000ull)), 4u); // sent completely
  EXPECT_TRUE(q.empty());
}

TEST(PumpCancels, ByCodeAnnouncesOnlyPartlySent) {
  FragmentQueues q;
  queueFragments(q, 0xA000000100000000ull, 200, 1, 2, 2); // all queued: silent
  queueFragments(q, 0xA000000200000000ull, 200, 3, 4, 2); // partly sent: announced
  queueFragments(q, 0xA000000300000000ull, 300, 3, 1, 1); // other code: kept
  std::vector<OutgoingFragment0 *> notices = cancelQueuedByCode(q, 200);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0]->priority, 4u);
  delete notices[0];
  ASSERT_NE(q.lists[2].first, nullptr);
  EXPECT_EQ(q.lists[2].first->code, 300u);
  discardFragments(q, nullptr);
}

TEST(PumpCancels, RingAndReceipt) {
  auto ring = std::make_unique<CancelledIdRing>();
  for (uint32_t s = 10; s < 10 + CancelledIdRing::kSlots; ++s)
    ring->insert(0xA000000000000000ull | (uint64_t(s) << 32));
  ring->insert(0xA000000500000000ull); // older than every kept one: ignored
  EXPECT_EQ(ring->count(), CancelledIdRing::kSlots);
  EXPECT_TRUE(ring->shouldDrop(0x2000000500000000ull)); // side bits are not compared
  EXPECT_FALSE(ring->shouldDrop(0xA000FFFF00000000ull));
  // A cancel already kept in a full ring: the oldest makes room first, and
  // the ring stays in order.
  ring->insert(0xA000001400000000ull); // 20, kept
  EXPECT_EQ(ring->count(), CancelledIdRing::kSlots - 1);
  EXPECT_FALSE(ring->contains(0xA000000A00000000ull)); // 10, the oldest, went
  EXPECT_TRUE(ring->shouldDrop(0xA000000A00000000ull)); // and is still covered
  EXPECT_TRUE(ring->contains(0xA000001400000000ull));
  EXPECT_TRUE(ring->contains(0xA000000B00000000ull));
  ring->insert(0xA000030000000000ull);
  EXPECT_EQ(ring->count(), CancelledIdRing::kSlots);
  EXPECT_TRUE(ring->contains(0xA000030000000000ull));
  EXPECT_TRUE(ring->contains(0xA000000B00000000ull));

  // A message older than the only cancel kept was not cancelled: its
  // fragments may simply arrive after the notice.
  CancelledIdRing one;
  one.insert(0xA000000900000000ull);
  EXPECT_FALSE(one.shouldDrop(0xA000000300000000ull));
  EXPECT_TRUE(one.shouldDrop(0xA000000900000000ull));

  uint8_t payload[4];
  ZnUtils::storeU32(payload, 7);
  Buffer body;
  body.append(payload, 4);
  MessageQueues free;
  CancelledIdRing cancelled;
  Err err;
  EXPECT_EQ(applyCancelNotice(err, body, false, cancelled, free), 0xA000000700000000ull);
  EXPECT_TRUE(cancelled.contains(0xA000000700000000ull));
  body.append("x", 1);
  EXPECT_EQ(applyCancelNotice(err, body, false, cancelled, free), 0u);
  EXPECT_STREQ(err.getErrMsg(), "Incorrect payload length for PNetMsg_CancelFreestandingInTransit");
  err.clear();
  EXPECT_FALSE(checkEndOfSessionAcknowledged(err, body));
  EXPECT_STREQ(err.getErrMsg(), "Incorrect payload length for PNetMsg_EndOfSessionAcknowledged");
}

} // namespace
