// Frame cutting: whole, split, joined, garbage, damaged trailers, hostile
// lengths, and the buffer's growth under a frame budget.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "plugins/farmlink/transport/Chop.h"
#include "plugins/farmlink/transport/Frame.h"
#include "plugins/farmlink/transport/Parser.h"

using namespace Farmlink;

namespace {

// Builds frames in memory, pushes them through feed() into a PQueueChop in chosen pieces, and
// looks at what the parser behind it received and what the chop still holds. The chop hands up a
// complete frame without its trailer, and answers kFeedHostile when it refuses a peer. Tests with
// a FrameBudget also check that the bytes charged match the buffers' capacity, including when two
// chops share one budget. The last two tests go around the chop, to ZNNetParser's field checks and
// to PageBuffer.
std::vector<uint8_t> frame(uint32_t type, std::vector<uint8_t> payload, uint32_t format = FRAME_FORMAT) {
  std::vector<uint8_t> f(kFrameOverhead + payload.size());
  FrameHeader h;
  h.format = format;
  h.transportType = type;
  h.payloadLength = static_cast<uint32_t>(payload.size());
  writeFrameHeader(f.data(), h);
  // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
  if (!payload.empty())
    std::memcpy(f.data() + kFrameHeaderSize, payload.data(), payload.size());
  writeU32(f.data() + kFrameHeaderSize + payload.size(), FRAME_TRAILER);
  return f;
}

// Records what the chop hands out.
struct RecordingParser : PParser {
  // Copies, because the bytes belong to the chop, which may give its buffer back once a frame is
  // done.
  std::vector<std::vector<uint8_t>> frames;
  int badData = 0;
  int onFrame(const uint8_t *f, int64_t length, ConnectionId, PChop *, const uint8_t *) override {
    frames.emplace_back(f, f + length);
    return 0;
  }
  void onBadData(const uint8_t *, int64_t, ConnectionId, PChop *) override { ++badData; }
};

int feed(PChop &chop, const std::vector<uint8_t> &bytes) {
  const uint8_t peer[4] = {};
  return chop.feed(bytes.data(), static_cast<int32_t>(bytes.size()), ConnectionId{}, peer);
}

std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto &p : parts)
    out.insert(out.end(), p.begin(), p.end());
  return out;
}

} // namespace

TEST(Frame, EmptyPayloadIsThirtySixBytes) {
  const auto f = frame(NET_HOST_NAME_REQUEST, {});
  // A 32-byte header and a 4-byte trailer.
  EXPECT_EQ(f.size(), 36u);
  EXPECT_EQ(readFrameHeader(f.data()).payloadLength, 0u);
}

TEST(Chop, CutsFramesHoweverTheBytesArrive) {
  // With 36 bytes of overhead this frame is 64 bytes long. Cut at 10 and 40 below, its first piece
  // ends inside the header, the second 8 bytes into the payload, and the third brings the other 20
  // payload bytes and the trailer.
  const auto a = frame(NET_APP_MESSAGE, std::vector<uint8_t>(28, 1));
  const auto b = frame(NET_STREAM_END, std::vector<uint8_t>(24, 2));
  struct Case {
    const char *name;
    std::vector<std::vector<uint8_t>> pieces;
    size_t frames;
  };
  const std::vector<uint8_t> both = cat({a, b});
  const std::vector<uint8_t> garbage = cat({{1, 2, 3, 4, 5}, a});
  std::vector<uint8_t> damaged = a;
  damaged[damaged.size() - 1] ^= 0xFF;
  // After a bad trailer the chop drops what it holds, so b is lost when it came in the same
  // receive and is cut normally when it comes in the next.
  const Case cases[] = {
      {"two frames in one receive", {both}, 2},
      {"one frame over three receives", {{a.begin(), a.begin() + 10}, {a.begin() + 10, a.begin() + 40}, {a.begin() + 40, a.end()}}, 1},
      {"five bytes of garbage in front", {garbage}, 1},
      {"damaged trailer takes the next frame with it", {cat({damaged, b})}, 0},
      {"damaged trailer, next frame in a later receive", {damaged, b}, 1},
  };
  for (const Case &c : cases) {
    RecordingParser parser;
    PQueueChop chop(&parser);
    for (const auto &piece : c.pieces)
      feed(chop, piece);
    EXPECT_EQ(parser.frames.size(), c.frames) << c.name;
    EXPECT_EQ(chop.held(), 0) << c.name;
  }
}

TEST(Chop, AHostileLengthDropsThePeerInsteadOfBuffering) {
  RecordingParser parser;
  PQueueChop chop(&parser);
  std::vector<uint8_t> header(32);
  FrameHeader h;
  h.transportType = NET_APP_MESSAGE;
  // In 32 bits this plus the 36 bytes of overhead wraps to 20, which would look like a tiny frame;
  // the claim must be refused all the same.
  h.payloadLength = 0xFFFFFFF0u;
  writeFrameHeader(header.data(), h);
  EXPECT_EQ(feed(chop, header), kFeedHostile);
  EXPECT_EQ(chop.held(), 0);
  EXPECT_LT(chop.capacity(), 4 * 1024 * 1024);

  // A claim the budget could hold is a frame like any other: its header
  // waits for the rest, and costs what arrived.
  const struct {
    uint32_t payload;
    int result;
  } claims[] = {{300u << 20, kFeedNothing},
                {static_cast<uint32_t>(kMaxPayload), kFeedNothing},
                {static_cast<uint32_t>(kMaxPayload) + 1, kFeedHostile}};
  for (const auto &c : claims) {
    // A fresh chop for each claim, since an accepted header stays held and would take the next one
    // as its payload.
    PQueueChop fresh(&parser);
    h.payloadLength = c.payload;
    writeFrameHeader(header.data(), h);
    EXPECT_EQ(feed(fresh, header), c.result) << c.payload;
    EXPECT_EQ(fresh.held(), c.result == kFeedNothing ? 32 : 0) << c.payload;
    EXPECT_LT(fresh.capacity(), 4 * 1024 * 1024) << c.payload;
  }
}

std::vector<uint8_t> announcing(uint64_t payloadLength) {
  std::vector<uint8_t> header(kFrameHeaderSize);
  FrameHeader h;
  // Not an application message, whose large body would be received outside the buffer these tests
  // measure.
  h.transportType = NET_IGNORED;
  h.payloadLength = static_cast<uint32_t>(payloadLength);
  writeFrameHeader(header.data(), h);
  return header;
}

constexpr int64_t kMiB = 1024 * 1024;

// A frame announcing 200 MiB costs what has arrived of it, not 200 MiB; when
// it is complete the buffer goes back to the budget.
TEST(Chop, TheBufferGrowsWithTheBytesThatArrive) {
  RecordingParser parser;
  FrameBudget budget(FrameBudget::kProcessLimit);
  {
    PQueueChop chop(&parser, &budget);
    const uint64_t payload = 200 * kMiB;
    EXPECT_EQ(feed(chop, announcing(payload)), kFeedNothing);
    const std::vector<uint8_t> piece(kMiB, 7);
    EXPECT_EQ(feed(chop, piece), kFeedNothing);
    EXPECT_LT(chop.capacity(), 8 * kMiB);
    EXPECT_EQ(budget.inUse(), chop.capacity());
    // One piece is already in, so 199 more complete the 200 MiB payload and only the trailer is
    // outstanding.
    for (uint64_t sent = piece.size(); sent < payload; sent += piece.size())
      ASSERT_EQ(feed(chop, piece), kFeedNothing);
    EXPECT_LE(chop.capacity(), static_cast<int64_t>(payload) + 4 * kMiB) << "never beyond the frame";
    std::vector<uint8_t> trailer(4);
    writeU32(trailer.data(), FRAME_TRAILER);
    feed(chop, trailer);
    ASSERT_EQ(parser.frames.size(), 1u);
    EXPECT_EQ(parser.frames[0].size(), payload + kFrameHeaderSize);
    EXPECT_EQ(chop.capacity(), 0);
    EXPECT_EQ(budget.inUse(), 0);
    // Small frames keep a buffer of one step.
    feed(chop, frame(NET_STREAM_END, std::vector<uint8_t>(24)));
    EXPECT_EQ(parser.frames.size(), 2u);
    EXPECT_GT(chop.capacity(), 0);
  }
  EXPECT_EQ(budget.inUse(), 0) << "a chop gives its buffer back when it goes";
}

// Two peers share a budget: the one whose frame would pass it is refused and
// holds nothing afterwards; the other goes on.
TEST(Chop, AFrameBeyondTheBudgetIsRefused) {
  RecordingParser parser;
  FrameBudget budget(24 * kMiB);
  PQueueChop first(&parser, &budget), second(&parser, &budget);
  const std::vector<uint8_t> piece(kMiB, 1);
  // The loop below brings 11 of these 12 MiB, so the frame stays open and keeps its share of the
  // budget.
  feed(first, announcing(12 * kMiB));
  for (int i = 0; i < 11; ++i)
    ASSERT_EQ(feed(first, piece), kFeedNothing) << i;
  feed(second, announcing(200 * kMiB));
  int result = kFeedNothing, pieces = 0;
  // The bound of 200 ends the loop even if no refusal comes.
  while (result == kFeedNothing && pieces < 200) {
    result = feed(second, piece);
    ++pieces;
  }
  EXPECT_EQ(result, kFeedHostile);
  // The first chop already holds 11 of the 24 MiB, so the second must be stopped well before 24
  // pieces.
  EXPECT_LT(pieces, 24);
  EXPECT_EQ(second.capacity(), 0);
  EXPECT_LE(budget.peak(), budget.limit());
  EXPECT_EQ(budget.inUse(), first.capacity());
  std::vector<uint8_t> rest(kMiB + 4, 1);
  writeU32(rest.data() + kMiB, FRAME_TRAILER);
  EXPECT_EQ(feed(first, rest), kFeedNothing);
  EXPECT_EQ(parser.frames.size(), 1u);
}

TEST(Parser, IgnoresFramesWhoseFieldsDisagree) {
  ZNNetParser parser(nullptr); // no manager: valid frames answer -3
  const uint8_t peer[4] = {};
  const auto good = frame(NET_APP_MESSAGE, std::vector<uint8_t>(28));
  // The length leaves out the trailer, as the chop passes it. An answer of -3 shows that the frame
  // got through the field checks; 0 means it was ignored.
  EXPECT_EQ(parser.onFrame(good.data(), static_cast<int64_t>(good.size()) - 4, ConnectionId{}, nullptr, peer), -3);
  const auto wrongFormat = frame(NET_APP_MESSAGE, std::vector<uint8_t>(28), 0x124);
  EXPECT_EQ(parser.onFrame(wrongFormat.data(), static_cast<int64_t>(wrongFormat.size()) - 4, ConnectionId{}, nullptr, peer), 0);
  // 20 bytes are fewer than a header, so the length argument alone has to rule the frame out.
  EXPECT_EQ(parser.onFrame(good.data(), 20, ConnectionId{}, nullptr, peer), 0);
}

// The chop's buffer grows in place: the bytes it held stay, the new ones
// are zero, and shrinking keeps the front.
TEST(PageBuffer, GrowsAndShrinksKeepingItsBytes) {
  Platform::PageBuffer buffer;
  ASSERT_TRUE(buffer.resize(kMiB));
  for (size_t i = 0; i < buffer.size(); ++i)
    buffer.data()[i] = static_cast<uint8_t>(i * 7);
  ASSERT_TRUE(buffer.resize(64 * kMiB));
  ASSERT_EQ(buffer.size(), size_t(64 * kMiB));
  bool kept = true, zero = true;
  for (size_t i = 0; i < size_t(kMiB); ++i)
    kept = kept && buffer.data()[i] == static_cast<uint8_t>(i * 7);
  // A stride just under 4096 touches each 4 KiB page without reading all 63 MiB.
  for (size_t i = kMiB; i < buffer.size(); i += 4093)
    zero = zero && buffer.data()[i] == 0;
  EXPECT_TRUE(kept);
  EXPECT_TRUE(zero);
  ASSERT_TRUE(buffer.resize(100));
  // 99 * 7 is 693, which is 181 in a byte.
  EXPECT_EQ(buffer.data()[99], static_cast<uint8_t>(99 * 7));
  Platform::PageBuffer moved(std::move(buffer));
  // The move leaves the source empty, so the pages have one owner.
  EXPECT_EQ(buffer.data(), nullptr);
  EXPECT_EQ(moved.size(), 100u);
  moved.release();
  EXPECT_EQ(moved.data(), nullptr);
  EXPECT_FALSE(moved.resize(size_t(1) << 62)) << "more than any address space";
  EXPECT_EQ(moved.data(), nullptr);
}
