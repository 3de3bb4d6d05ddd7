// Message encoding and reassembly: fragment plans and sizes, system
// fragments' golden bytes, barrier blocks, out-of-order memory attachments
// and malformed attachment fragments.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "PumpFragmentBytes.h"
#include "pellam_networking_private/PumpFragments.h"
#include "pellam_networking_private/PumpMessageImpl.h"

using namespace Pellam;
using namespace Pellam::Networking;

namespace {

using PnTest::attachmentFragment;
using PnTest::bodyFragment;
using PnTest::Bytes;
// Meaningful only right after deliver() returns false from a body or attachment reader. A
// successful delivery doesn't clear it, and a failed header read returns before setting it.
Err lastError; // the chunk error of the last failed delivery

// Message whose body is raw bytes with no encoding of its own, so a test can predict the encoded
// size from the body length. It deletes itself in release(), so it must be created with new, which
// Owned does.
class BlobMessage : public Message {
public:
  std::string body;
  void release() override { delete this; }
  void serialize(SerializeInfo &, Buffer &out) override { out.append(body.data(), body.size()); }
  Err deserializeBody(DeserializeInfo &, Buffer &in) override {
    const size_t n = in.getLength();
    // pullup(SIZE_MAX) gives one contiguous view of the whole buffer, so n bytes can be read from
    // its pointer. An empty buffer takes the literal instead, and that pointer is never used.
    body.assign(n ? static_cast<const char *>(in.pullup(SIZE_MAX)) : "", n);
    return Err();
  }
};

// Scope guard that releases the message when a test ends, including when an ASSERT returns early.
// Don't copy it, since both copies would release the same message.
struct Owned {
  BlobMessage *m = new BlobMessage;
  ~Owned() { m->release(); }
};

// The same size and seed give the same bytes on every run, because the standard fixes the output
// of mt19937. Varied content lets a comparison catch pieces that were swapped or repeated.
Bytes pattern(size_t n, unsigned seed) {
  Bytes b(n);
  std::mt19937 rng(seed);
  for (auto &x : b) x = static_cast<uint8_t>(rng());
  return b;
}

// Takes a non-const buffer because pullup may rearrange its storage. The contents are copied out
// and not consumed, and an empty buffer returns before any pointer arithmetic.
Bytes bytesOf(Buffer &b) {
  const size_t n = b.getLength();
  const auto *p = static_cast<const uint8_t *>(b.pullup(SIZE_MAX));
  return n ? Bytes(p, p + n) : Bytes();
}

// Serializes one fragment into a buffer of its own, so the result can be compared with
// encodedSize. The fragment must already have its messageId, and a nonzero failure count fails the
// test without stopping it.
Bytes written(Fragment &f) {
  Buffer out;
  int failed = 0;
  f.write(out, nullptr, &failed);
  EXPECT_EQ(failed, 0);
  return bytesOf(out);
}

// Feeds one chunk of fragment bytes to the readers, as a receiving side
// does: header, then the body or attachment reader; counts fragments down.
bool deliver(Message &m, const Bytes &bytes, bool &first, const ReceiveLimits &limits = {}) {
  Buffer rx;
  rx.append(bytes.data(), bytes.size());
  IncomingChunk chunk;
  chunk.receive = &rx;
  // bytesLeft drives the loop below. The readers count it down as they consume, so one call can
  // take several fragments laid end to end and stops when the chunk is used up.
  chunk.bytesLeft = static_cast<int32_t>(bytes.size());
  chunk.header.payloadLength = static_cast<uint32_t>(bytes.size());
  while (chunk.bytesLeft > 0) {
    ChunkReader h(&chunk);
    if (!readFragmentHeader(h)) return false;
    // Only the first fragment of a message sets up the incoming state, from its header. The caller
    // keeps the flag across calls and must reset it to true before feeding another message.
    if (first) {
      m.impl()->beginIncoming(false, h);
      first = false;
    }
    int disposition = 0;
    // Fragment number 0 is the one that carries the body, and higher numbers carry attachment
    // pieces. That is why every test delivers the body first.
    const bool ok = h.fragmentNumber == 0 ? readBodyFragment(h, m, &disposition)
                                          : readAttachmentFragment(h, m, limits, &disposition);
    if (!ok) {
      EXPECT_EQ(disposition, kDispositionFailed);
      EXPECT_TRUE(chunk.err.isError());
      lastError = chunk.err;
      return false;
    }
    // Counted down only after a reader succeeds, so zero means that the announced number of
    // fragments was accepted. A refused fragment leaves the count as it was.
    --m.impl()->fragmentsExpected;
  }
  return true;
}

TEST(PumpFragments, SystemFragmentsGoldenBytes) {
  // Expected bytes are spelled out so that a change in the wire format shows up here. Integers are
  // little-endian, and a length byte precedes the payload: the cancel case has 4 and then 7, taken
  // from the upper half of the id 0xA000000700000000, while the accepted case has 12, for an
  // 8-byte and a 4-byte value.
  struct Case {
    OutgoingFragment0 *f;
    Bytes bytes;
  };
  Case cases[] = {
      {makeKeepAlive(), {0x25, 0x02, 0x00, 0x80, 2, 0, 0, 0}},
      {makeEndOfSessionAcknowledged(), {0x25, 0x02, 0x00, 0x80, 4, 0, 0, 0}},
      {makeCancelFreestandingInTransit(2, 0xA000000700000000ull),
       {0xA2, 0x02, 0x00, 0x80, 3, 0, 0, 0, 4, 0x07, 0x00, 0x00, 0x00}},
      {makeConnectionAccepted(0x1122334455667788ull, 9),
       {0xA5, 0x02, 0x00, 0x80, 1, 0, 0, 0, 12, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 9, 0, 0, 0}},
  };
  for (Case &c : cases) {
    EXPECT_EQ(c.f->encodedSize, static_cast<int32_t>(c.bytes.size()));
    EXPECT_EQ(written(*c.f), c.bytes);
    // The make functions hand ownership of the fragment to the caller.
    delete c.f;
  }
}

TEST(PumpFragments, SingleFragmentMessage) {
  Owned o;
  o.m->code = 100;
  o.m->priority = 3;
  o.m->body.assign(300, 'x');
  Err err;
  FragmentList list;
  ASSERT_TRUE(o.m->encodeFragments(err, PnTest::EncodingSession().get(), list, 1, nullptr));
  ASSERT_EQ(list.count, 1u);
  list.head->messageId = 0xA000000500000000ull;
  // 300 body bytes plus 14 bytes of framing. The size is known before anything is written, and the
  // written length must then agree with it.
  EXPECT_EQ(list.head->encodedSize, 314);
  const Bytes b = written(*list.head);
  EXPECT_EQ(b.size(), 314u);
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 4), (Bytes{0x23, 0x01, 0x00, 0x80}));
  EXPECT_FALSE(o.m->flags & Message::MF_Deserialized);
}

TEST(PumpFragments, AttachmentPlansAndNumbers) {
  Owned o;
  o.m->code = 64;
  o.m->priority = 1;
  Err err;
  Buffer a, b;
  const Bytes big = pattern(0x18000, 1);
  a.append(big.data(), big.size());
  ASSERT_TRUE(o.m->addMemAttachment(err, 5, a));
  const Bytes three = pattern(0x20001, 2);
  b.append(three.data(), three.size());
  ASSERT_TRUE(o.m->addMemAttachment(err, 6, b));
  FragmentList list;
  ASSERT_TRUE(o.m->encodeFragments(err, PnTest::EncodingSession().get(), list, 1, nullptr));
  // One body fragment, two pieces for 0x18000 bytes (0x10000 + 0x8000) and three for 0x20001 bytes
  // (0x10000 + 0x10000 + 1). Numbers run on across both attachments, and each fragment carries the
  // message's total.
  ASSERT_EQ(list.count, 6u);
  std::vector<uint32_t> numbers, sizes;
  for (Fragment *f = list.head; f; f = f->next) {
    EXPECT_EQ(f->total, 6u);
    numbers.push_back(f->number);
    // The cast holds only for nonzero numbers, since fragment 0 is the body and has another type.
    if (f->number) sizes.push_back(static_cast<OutgoingFragmentA *>(f)->payloadSize);
  }
  EXPECT_EQ(numbers, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(sizes, (std::vector<uint32_t>{0x10000, 0x8000, 0x10000, 0x10000, 1}));
  // The first attachment piece: 65536 payload bytes and 48 bytes of framing, 65584 in all.
  EXPECT_EQ(list.head->next->encodedSize, 24 + 0x10000 + 4 + 16 + 4);
}

// A callback table whose attachment fragment size is 0 cuts memory
// attachments in pieces of the default size; it divided by zero.
TEST(PumpFragments, FragmentSizeZeroMeansTheDefault) {
  Owned o;
  o.m->code = 64;
  Err err;
  Buffer a;
  const Bytes big = pattern(0x18000, 1);
  a.append(big.data(), big.size());
  ASSERT_TRUE(o.m->addMemAttachment(err, 5, a));
  FragmentList list;
  ASSERT_TRUE(o.m->encodeFragments(err, PnTest::EncodingSession(0).get(), list, 1, nullptr));
  ASSERT_EQ(list.count, 3u);
  EXPECT_EQ(static_cast<OutgoingFragmentA *>(list.head->next)->payloadSize, 0x10000u);
  EXPECT_EQ(static_cast<OutgoingFragmentA *>(list.tail)->payloadSize, 0x8000u);
}

TEST(PumpFragments, OutOfOrderReassemblyWithBarrier) {
  Owned out;
  out.m->code = 77;
  out.m->priority = 4;
  out.m->flags |= Message::MF_EndsTheConversation;
  out.m->body = "body text";
  Err err;
  const Bytes data = pattern(50000, 3);
  Buffer a, empty;
  a.append(data.data(), data.size());
  ASSERT_TRUE(out.m->addMemAttachment(err, -1, a));
  ASSERT_TRUE(out.m->addMemAttachment(err, 9, empty));
  // The barrier data travels in the body fragment, so the receiver knows it before any attachment
  // arrives.
  SendExtras extras;
  extras.notBefore = {11, 12};
  extras.kind = 1;
  FragmentList list;
  ASSERT_TRUE(out.m->encodeFragments(err, PnTest::EncodingSession(4096).get(), list, 2, &extras));
  // Encoding takes the list out of the extras, so they can't be reused for a second message
  // without filling it again.
  EXPECT_TRUE(extras.notBefore.empty());
  std::vector<Bytes> chunks;
  for (Fragment *f = list.head; f; f = f->next) {
    f->messageId = 0xE000000100000042ull;
    chunks.push_back(written(*f));
    EXPECT_EQ(f->encodedSize, static_cast<int32_t>(chunks.back().size()));
  }
  // Body first (it makes the message), then attachments last-first.
  std::reverse(chunks.begin() + 1, chunks.end());

  Owned in;
  bool first = true;
  // With pieces of 4096 bytes, the 50000-byte attachment needs 13: twelve full ones and a last one
  // of 848 bytes. Reversed, that short last piece arrives before the others of its attachment.
  for (const Bytes &c : chunks) ASSERT_TRUE(deliver(*in.m, c, first));
  EXPECT_EQ(in.m->impl()->fragmentsExpected, 0);
  EXPECT_EQ(in.m->id, 0xE000000100000042ull);
  EXPECT_EQ(in.m->code, 77u);
  EXPECT_EQ(in.m->priority, 4u);
  EXPECT_TRUE(in.m->flags & Message::MF_Barrier);
  EXPECT_TRUE(in.m->flags & Message::MF_EndsTheConversation);
  EXPECT_EQ(in.m->impl()->notBefore, (std::vector<uint32_t>{11, 12}));
  EXPECT_TRUE(in.m->impl()->receiveLock != nullptr);
  Message::DeserializeInfo info;
  // Delivery only gathers the fragments. The body string is filled in this separate step, so it is
  // checked after it.
  ASSERT_TRUE(in.m->deserialize(err, info));
  EXPECT_EQ(in.m->body, "body text");
  Buffer got;
  ASSERT_TRUE(in.m->getMemAttachment(err, -1, got, false));
  EXPECT_EQ(bytesOf(got), data);
  FileStatInfo size;
  // An empty attachment still travels as a fragment, the one case where a zero-length payload is
  // accepted, and must arrive as a present attachment of size 0 rather than a missing one.
  EXPECT_EQ(in.m->getAttachmentInfo(9, &size, nullptr), Message::AT_Memory);
  EXPECT_EQ(size.size, 0u);
  EXPECT_EQ(size.modTime, 0);
}

TEST(PumpFragments, SkipConsumesWholeFragments) {
  Owned out;
  out.m->code = 70;
  out.m->priority = 2;
  Err err;
  Buffer a;
  const Bytes data = pattern(1000, 4);
  a.append(data.data(), data.size());
  ASSERT_TRUE(out.m->addMemAttachment(err, 1, a));
  SendExtras extras;
  extras.kind = 2;
  FragmentList list;
  ASSERT_TRUE(out.m->encodeFragments(err, PnTest::EncodingSession().get(), list, 1, &extras));
  Buffer rx;
  for (Fragment *f = list.head; f; f = f->next) {
    f->messageId = 0xA000000200000000ull;
    f->write(rx, nullptr, nullptr);
  }
  // Both fragments, body and attachment, sit in one chunk. Each skip must stop exactly at its
  // fragment's end, or the next header would be read from the wrong place.
  IncomingChunk chunk;
  chunk.receive = &rx;
  chunk.bytesLeft = static_cast<int32_t>(rx.getLength());
  for (int i = 0; i < 2; ++i) {
    ChunkReader h(&chunk);
    ASSERT_TRUE(readFragmentHeader(h));
    ASSERT_TRUE(skipFragment(h));
  }
  EXPECT_EQ(chunk.bytesLeft, 0);
  EXPECT_TRUE(rx.isEmpty());
}

// A hand-made attachment fragment: header, prefix, payload.

struct BadAttachment {
  // Also the test name, and the key by which the test picks the row that needs an earlier piece.
  const char *name;
  Bytes fragment;
  // Expected error message. A leading '-' is not part of it: it marks a row that expects code -805
  // instead of kErrMalformed, and is stripped before comparing.
  const char *text;
};

class PumpFragmentsMalformed : public ::testing::TestWithParam<BadAttachment> {};

TEST_P(PumpFragmentsMalformed, FailsMessageAndSession) {
  Owned in;
  bool first = true;
  ReceiveLimits limits;
  limits.maxMemoryAttachmentBytes = 1 << 20;
  ASSERT_TRUE(deliver(*in.m, bodyFragment(3), first, limits));
  // A changed total can only be noticed against an earlier piece, so this row first delivers a
  // valid one that announces 200 bytes. The row's own fragment then says 300.
  if (std::string(GetParam().name) == "SecondSizeDiffers") {
    ASSERT_TRUE(deliver(*in.m, attachmentFragment(1, 3, 1, 0, 2, 200, 0, 100), first, limits));
  }
  EXPECT_FALSE(deliver(*in.m, GetParam().fragment, first, limits));
  EXPECT_EQ(lastError.code, GetParam().text[0] == '-' ? -805 : kErrMalformed);
  EXPECT_STREQ(lastError.getErrMsg(), GetParam().text[0] == '-' ? GetParam().text + 1 : GetParam().text);
}

// Arguments run: fragment number, fragments in the message, attachment id, piece index, piece
// count, announced total, flags, payload length. In PastTotal, piece 1 of 100 bytes starts at 100
// and would end at 200, past the announced 150. GigabytesAnnounced is refused on its announced
// size, though it carries just 10 bytes.
INSTANTIATE_TEST_SUITE_P(
    Table, PumpFragmentsMalformed,
    ::testing::Values(
        BadAttachment{"IdZero", attachmentFragment(1, 3, 0, 0, 1, 10, 0, 10), "unspecified error"},
        BadAttachment{"IndexNotBelowCount", attachmentFragment(1, 3, 1, 2, 2, 10, 0, 5), "unspecified error"},
        BadAttachment{"EmptyPayloadOfMany", attachmentFragment(1, 3, 1, 0, 2, 10, 0, 0),
                      "Attachment payload of size 0 only acceptable for frag 0 of 1"},
        BadAttachment{"PastTotal", attachmentFragment(1, 3, 1, 1, 3, 150, 0, 100),
                      "Attachment 1: fragment outside its total size"},
        BadAttachment{"GigabytesAnnounced", attachmentFragment(1, 3, 1, 0, 16384, 1ull << 30, 0, 10),
                      "Attachment 1: 1073741824 bytes exceed the limit of 1048576"},
        BadAttachment{"SecondSizeDiffers", attachmentFragment(2, 3, 1, 1, 2, 300, 0, 100),
                      "Attachment 1: total size changed"},
        BadAttachment{"FileWithoutCallback", attachmentFragment(1, 3, 1, 0, 1, 10, 0x80, 10),
                      "-File-based attachment received but incomingFileAttachmentCb callback not implemented"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PumpFragments, TooManyFragmentsAndBadBarrier) {
  Owned in;
  bool first = true;
  // Two fragments are announced, so after the body and one attachment piece none is expected, and
  // the next piece must be refused whatever it holds.
  ASSERT_TRUE(deliver(*in.m, bodyFragment(2), first));
  ASSERT_TRUE(deliver(*in.m, attachmentFragment(1, 2, 1, 0, 1, 4, 0, 4), first));
  EXPECT_FALSE(deliver(*in.m, attachmentFragment(1, 2, 2, 0, 1, 4, 0, 4), first));
  EXPECT_STREQ(lastError.getErrMsg(), "Too many attachment fragments received");

  OutgoingFragment0 f;
  f.messageId = 0xA000000100000000ull;
  f.code = 64;
  f.priority = 1;
  f.total = 1;
  // Built by hand because the value goes straight into the body fragment. The other tests use
  // kinds 1 and 2, which are accepted, and 3 must fail while the body is read.
  f.barrierType = 3;
  Owned other;
  first = true;
  EXPECT_FALSE(deliver(*other.m, written(f), first));
  EXPECT_STREQ(lastError.getErrMsg(), "Received invalid barrierType=3");
}

} // namespace

// Memory attachment pieces must cover the announced total exactly once:
// each sequence is refused at its last fragment, before the message could
// be taken as complete with bytes it never received.
struct LayoutCase {
  const char *name;
  uint32_t total;        ///< fragments of the message
  // In arrival order and never empty: all but the last must be accepted, and the last must be
  // refused.
  std::vector<Bytes> pieces;
};

class PumpMemoryLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(PumpMemoryLayout, RefusedBeforeComplete) {
  Owned in;
  bool first = true;
  const LayoutCase &c = GetParam();
  ASSERT_TRUE(deliver(*in.m, bodyFragment(c.total), first));
  for (size_t i = 0; i + 1 < c.pieces.size(); ++i) ASSERT_TRUE(deliver(*in.m, c.pieces[i], first)) << i;
  EXPECT_FALSE(deliver(*in.m, c.pieces.back(), first));
  EXPECT_EQ(lastError.code, kErrMalformed);
  EXPECT_STREQ(lastError.getErrMsg(), "Attachment 1: fragment outside its total size");
}

// Overlap: two 100-byte pieces can't fill 150 bytes, as the last would start at 50.
// UnequalInnerPieces: pieces before the last must share one length, so 50 after 100 fails.
// LastDoesNotDivide: a last piece of 100 out of 100 leaves nothing for the piece before it, so it
// is refused even when it arrives first.
INSTANTIATE_TEST_SUITE_P(
    Table, PumpMemoryLayout,
    ::testing::Values(
        LayoutCase{"GapBetweenTwoPieces",
                   3,
                   {attachmentFragment(1, 3, 1, 0, 2, 200000, 0, 16), attachmentFragment(2, 3, 1, 1, 2, 200000, 0, 16)}},
        LayoutCase{"GapLastFirst",
                   3,
                   {attachmentFragment(2, 3, 1, 1, 2, 200000, 0, 16), attachmentFragment(1, 3, 1, 0, 2, 200000, 0, 16)}},
        LayoutCase{"Overlap",
                   3,
                   {attachmentFragment(1, 3, 1, 0, 2, 150, 0, 100), attachmentFragment(2, 3, 1, 1, 2, 150, 0, 100)}},
        LayoutCase{"UnequalInnerPieces",
                   4,
                   {attachmentFragment(1, 4, 1, 0, 3, 250, 0, 100), attachmentFragment(2, 4, 1, 1, 3, 250, 0, 50)}},
        LayoutCase{"LastDoesNotDivide",
                   3,
                   {attachmentFragment(2, 3, 1, 1, 2, 100, 0, 100)}},
        LayoutCase{"OnePieceShort", 2, {attachmentFragment(1, 2, 1, 0, 1, 200, 0, 100)}},
        LayoutCase{"OneEmptyPieceOfMany", 2, {attachmentFragment(1, 2, 1, 0, 1, 10, 0, 0)}}),
    [](const auto &info) { return std::string(info.param.name); });

// What a fragment announces takes no memory: a 16-byte last piece of a
// 256 MiB attachment holds its 16 bytes, and the pieces, arriving in any
// order, end as the announced bytes exactly.
TEST(PumpFragments, MemoryFollowsArrivedBytes) {
  Owned in;
  bool first = true;
  ASSERT_TRUE(deliver(*in.m, bodyFragment(3), first));
  ASSERT_TRUE(deliver(*in.m, attachmentFragment(2, 3, 1, 1, 2, 256u << 20, 0, 16), first));
  const AttachmentEntry &entry = *in.m->impl()->attachments.at(0);
  // The piece belongs at the end of the attachment, so it waits apart until the bytes before it
  // arrive, and the assembled data stays empty.
  EXPECT_EQ(entry.data.getLength(), 0u);
  EXPECT_EQ(entry.memoryPieces.waitingBytes(), 16u);

  Owned whole;
  first = true;
  ASSERT_TRUE(deliver(*whole.m, bodyFragment(5), first));
  // Three pieces of 10 bytes and a last one of 7 make the announced 37. The last comes first, so
  // its place must follow from the total: 37 - 7 = 30. Each piece is filled with its own letter,
  // which shows any misplacement.
  for (uint32_t index : {3u, 1u, 0u, 2u}) {
    const uint32_t length = index == 3 ? 7 : 10;
    ASSERT_TRUE(deliver(*whole.m, attachmentFragment(1 + index, 5, 1, index, 4, 37, 0, length,
                                                     static_cast<uint8_t>('a' + index)),
                        first));
  }
  Buffer &data = whole.m->impl()->attachments.at(0)->data;
  EXPECT_EQ(std::string(static_cast<const char *>(data.pullup(SIZE_MAX)), data.getLength()),
            std::string(10, 'a') + std::string(10, 'b') + std::string(10, 'c') + std::string(7, 'd'));
  // Nothing may stay behind once the attachment is whole, as every waiting piece has moved into
  // the data.
  EXPECT_EQ(whole.m->impl()->attachments.at(0)->memoryPieces.waitingBytes(), 0u);
}
