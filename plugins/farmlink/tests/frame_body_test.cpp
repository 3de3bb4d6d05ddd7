// Large application messages: their bodies are received apart from the
// chop's buffer into the block that becomes the message's data, held once,
// and their bytes stay taken from the frame budget until the message is
// released.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "plugins/farmlink/transport/Chop.h"
#include "plugins/farmlink/transport/Frame.h"
#include "plugins/farmlink/transport/FrameBudget.h"
#include "plugins/farmlink/transport/Parser.h"

using namespace Farmlink;

namespace {

constexpr int64_t kMiB = 1024 * 1024;

// The frame and message headers of an application message with `data` bytes.
std::vector<uint8_t> appHeaders(uint32_t data) {
  std::vector<uint8_t> bytes(kFrameHeaderSize + kAppHeaderSize);
  FrameHeader h;
  h.transportType = NET_APP_MESSAGE;
  h.payloadLength = data + kAppHeaderSize;
  writeFrameHeader(bytes.data(), h);
  writeU32(bytes.data() + kFrameHeaderSize + 4, 0x1010); // the message type
  return bytes;
}

std::vector<uint8_t> trailer() {
  std::vector<uint8_t> bytes(4);
  writeU32(bytes.data(), FRAME_TRAILER);
  return bytes;
}

// Keeps the bodies it is handed (as a queue keeps a message's data).
struct KeepingParser : PParser {
  std::vector<MessageData> bodies;
  std::vector<std::vector<uint8_t>> prefixes;
  int frames = 0;
  int onFrame(const uint8_t *, int64_t, ConnectionId, PChop *, const uint8_t *) override {
    ++frames;
    return 0;
  }
  int onBody(const uint8_t *prefix, int64_t length, MessageData body, ConnectionId, PChop *,
             const uint8_t *) override {
    prefixes.emplace_back(prefix, prefix + length);
    bodies.push_back(std::move(body));
    return 0;
  }
};

int feed(PChop &chop, const uint8_t *bytes, size_t n) {
  const uint8_t peer[4] = {};
  return chop.feed(bytes, static_cast<int32_t>(n), ConnectionId{}, peer);
}
int feed(PChop &chop, const std::vector<uint8_t> &bytes) { return feed(chop, bytes.data(), bytes.size()); }

// Feeds `data` bytes of a counting pattern in receives of 65000 bytes (as a
// connection's worker does); kFeedHostile as soon as the chop refuses.
int feedData(PChop &chop, uint32_t data, uint32_t from = 0) {
  std::vector<uint8_t> piece(65000);
  for (uint32_t sent = from; sent < data;) {
    const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(piece.size()), data - sent);
    for (uint32_t i = 0; i < n; ++i)
      piece[i] = static_cast<uint8_t>((sent + i) * 7);
    if (const int r = feed(chop, piece.data(), n); r != kFeedNothing)
      return r;
    sent += n;
  }
  return kFeedNothing;
}

bool holdsPattern(const MessageData &body, uint32_t data) {
  if (body.length() != data)
    return false;
  const auto *p = static_cast<const uint8_t *>(body.data());
  for (uint32_t i = 0; i < data; ++i)
    if (p[i] != static_cast<uint8_t>(i * 7))
      return false;
  return true;
}

} // namespace

// A 40 MiB message: the chop's own buffer stays at one step, the body grows
// with what arrived, and the message's data is that body, its budget bytes
// taken until it is released.
TEST(FrameBody, ALargeMessageIsHeldOnceAndChargedUntilReleased) {
  FrameBudget budget(FrameBudget::kProcessLimit);
  KeepingParser parser;
  {
    PQueueChop chop(&parser, &budget);
    constexpr uint32_t kData = 40 * kMiB;
    ASSERT_EQ(feed(chop, appHeaders(kData)), kFeedNothing);
    ASSERT_EQ(feedData(chop, kData / 4), kFeedNothing);
    EXPECT_LE(chop.capacity(), 2 * PQueueChop::kGrowthStep) << "the body does not enter the buffer";
    EXPECT_LE(chop.bodyCapacity(), 2 * (kData / 4)) << "grown with what arrived";
    EXPECT_EQ(budget.inUse(), chop.capacity() + chop.bodyCapacity());
    ASSERT_EQ(feedData(chop, kData, kData / 4), kFeedNothing);
    EXPECT_EQ(chop.bodyCapacity(), kData) << "never beyond the body";
    // The trailer and a small frame behind it in one receive.
    std::vector<uint8_t> rest = trailer();
    const std::vector<uint8_t> small = appHeaders(0);
    rest.insert(rest.end(), small.begin(), small.end());
    const std::vector<uint8_t> end = trailer();
    rest.insert(rest.end(), end.begin(), end.end());
    ASSERT_EQ(feed(chop, rest), kFeedNothing);
    ASSERT_EQ(parser.bodies.size(), 1u);
    EXPECT_EQ(parser.frames, 1) << "the frame behind the body";
    EXPECT_EQ(parser.prefixes[0], appHeaders(kData));
    EXPECT_TRUE(holdsPattern(parser.bodies[0], kData));
    EXPECT_EQ(chop.held(), 0);
    EXPECT_GE(budget.inUse(), kData) << "the kept message still holds its bytes";
    parser.bodies.clear();
    EXPECT_EQ(budget.inUse(), chop.capacity());
  }
  EXPECT_EQ(budget.inUse(), 0);
}

// However a body ends short, nothing is handed up and every byte goes back.
TEST(FrameBody, ABodyThatEndsShortGivesEverythingBack) {
  constexpr uint32_t kData = 6 * kMiB;
  std::vector<uint8_t> wrong(4, 0);
  struct Case {
    const char *name;
    std::vector<uint8_t> after; ///< fed once the body is whole
    bool endConnection;
    size_t bodies;
  } const cases[] = {
      {"wrong trailer", wrong, false, 0},
      {"connection ends before the trailer", {}, true, 1}, // a whole frame without trailer
      {"connection ends inside the trailer", {0x01, 0x09}, true, 0},
  };
  for (const Case &c : cases) {
    FrameBudget budget(FrameBudget::kProcessLimit);
    KeepingParser parser;
    PQueueChop chop(&parser, &budget);
    feed(chop, appHeaders(kData));
    ASSERT_EQ(feedData(chop, kData), kFeedNothing) << c.name;
    if (!c.after.empty())
      feed(chop, c.after);
    if (c.endConnection)
      feed(chop, nullptr, 0);
    EXPECT_EQ(parser.bodies.size(), c.bodies) << c.name;
    parser.bodies.clear();
    EXPECT_EQ(chop.held(), 0) << c.name;
    EXPECT_EQ(budget.inUse(), chop.capacity()) << c.name;
  }
  // A connection that ends halfway through the body.
  FrameBudget budget(FrameBudget::kProcessLimit);
  KeepingParser parser;
  PQueueChop chop(&parser, &budget);
  feed(chop, appHeaders(kData));
  ASSERT_EQ(feedData(chop, kData / 2), kFeedNothing);
  EXPECT_GT(budget.inUse(), kData / 4);
  feed(chop, nullptr, 0);
  EXPECT_TRUE(parser.bodies.empty());
  EXPECT_EQ(budget.inUse(), chop.capacity());
}

// One peer's message is received and kept (queued, not yet handled); a
// second peer announcing more than the budget still has is refused before
// the budget passes, and once the first message is released a third peer's
// large message fits again.
TEST(FrameBody, MessagesNotYetHandledCountAgainstTheCap) {
  FrameBudget budget(48 * kMiB);
  KeepingParser parser;
  PQueueChop first(&parser, &budget), second(&parser, &budget), third(&parser, &budget);
  constexpr uint32_t kData = 30 * kMiB;
  feed(first, appHeaders(kData));
  ASSERT_EQ(feedData(first, kData), kFeedNothing);
  feed(first, trailer());
  ASSERT_EQ(parser.bodies.size(), 1u);
  feed(second, appHeaders(kData));
  EXPECT_EQ(feedData(second, kData), kFeedHostile);
  EXPECT_LE(budget.peak(), budget.limit());
  EXPECT_EQ(second.held(), 0);
  EXPECT_EQ(second.bodyCapacity(), 0);
  parser.bodies.clear();
  feed(third, appHeaders(kData));
  ASSERT_EQ(feedData(third, kData), kFeedNothing);
  feed(third, trailer());
  ASSERT_EQ(parser.bodies.size(), 1u);
  EXPECT_TRUE(holdsPattern(parser.bodies[0], kData));
}
