// The network sides' common code without a transport: two sides hand
// each other the chunks they build. Priorities and fragmenting across
// chunks, in-flight records, cancels in transit, end of session with its
// acknowledgement, malformed chunks, unknown codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "PumpLoopLink.h"
#include "PumpTestSupport.h"
#include "pellam_networking_private/PumpMessageImpl.h"
#include "pellam_networking_private/PumpRegularCommon.h"

using namespace Pellam;
using namespace Pellam::Networking;

namespace {

using namespace PnTest;

TEST(PumpRegular, PrioritiesFragmentsAndInFlight) {
  Link link;
  link.cb.maxChunkPayload = 0x40000;
  Blob *big = new Blob(100, "big", 1);
  std::vector<uint8_t> data(300000);
  std::mt19937 rng(5);
  for (auto &b : data) b = static_cast<uint8_t>(rng());
  Buffer attachment;
  attachment.append(data.data(), data.size());
  Err err;
  ASSERT_TRUE(big->addMemAttachment(err, 1, attachment));
  send(link.client, big);
  send(link.client, new Blob(100, "urgent", 5));
  EXPECT_EQ(link.flush(link.client, link.server), 2); // 300000 bytes need two chunks
  EXPECT_EQ(link.client->inFlightCount(), 2u);
  link.client->chunkAcknowledged(1);
  EXPECT_EQ(link.client->inFlightCount(), 1u);

  Blob *first = take(link.server);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->text, "urgent");
  EXPECT_EQ(first->id, 0xA000000200000000ull);
  first->release();
  Blob *second = take(link.server);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->text, "big");
  Buffer got;
  ASSERT_TRUE(second->getMemAttachment(err, 1, got, false));
  ASSERT_EQ(got.getLength(), data.size());
  EXPECT_EQ(std::memcmp(got.pullup(SIZE_MAX), data.data(), data.size()), 0);
  second->release();

  Buffer empty;
  int left = 0;
  EXPECT_FALSE(link.client->buildOutgoingChunk(empty, 99, link.client->out, &left));
  EXPECT_EQ(link.client->inFlightCount(), 1u);
}

TEST(PumpRegular, CancelInTransitAndBarrier) {
  Link link;
  const MessageFullID gone = send(link.client, new Blob(100, "gone", 2));
  link.flush(link.client, link.server);
  // Already sent completely: the notice travels and removes it at the peer.
  Err err;
  ASSERT_TRUE(link.client->cancelFreestandingMessage(err, gone));
  ASSERT_NE(link.client->out.lists[3].first, nullptr); // priority 4 notice
  link.flush(link.client, link.server);
  EXPECT_EQ(take(link.server), nullptr);
  EXPECT_TRUE(link.server->cancelledIds->contains(gone));

  // A message older than the only cancel kept was not cancelled (its
  // fragments came after the notice) and arrives; once the full ring let
  // go of a cancel above it, it may have been, and is skipped.
  link.server->cancelledIds = std::make_unique<CancelledIdRing>();
  link.server->cancelledIds->insert(0xA000100000000000ull);
  send(link.client, new Blob(100, "late", 2));
  link.flush(link.client, link.server);
  Blob *late = take(link.server);
  ASSERT_NE(late, nullptr);
  EXPECT_EQ(late->text, "late");
  late->release();
  for (uint64_t s = 0x1001; s <= 0x1000 + CancelledIdRing::kSlots; ++s)
    link.server->cancelledIds->insert(0xA000000000000000ull | (s << 32));
  send(link.client, new Blob(100, "forgotten", 2));
  link.flush(link.client, link.server);
  EXPECT_EQ(take(link.server), nullptr);

  // A barrier names the messages still in flight.
  SendMessageOptions o;
  ASSERT_TRUE(o.becomeBarrierMessage(err));
  const MessageFullID barrier = send(link.client, new Blob(100, "barrier", 5), &o);
  EXPECT_NE(barrier, 0u);
  Fragment *f = link.client->out.lists[4].first;
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(static_cast<OutgoingFragment0 *>(f)->notBefore.empty());
}

TEST(PumpRegular, BarrierWaitsForAMessageWhoseAttachmentIsStillOnItsWay) {
  Link link;
  link.cb.maxChunkPayload = 0x10000;
  link.client->callbacks.maxChunkPayload = 0x10000;
  auto *big = new Blob(100, "big", 1);
  std::vector<uint8_t> data(300000, 7);
  Buffer attachment;
  attachment.append(data.data(), data.size());
  Err err;
  ASSERT_TRUE(big->addMemAttachment(err, 1, attachment));
  const MessageFullID bigId = send(link.client, big);
  // The body and the first pieces go and are acknowledged; the rest waits.
  Buffer wire;
  ASSERT_TRUE(link.client->buildOutgoingChunk(wire, 1, link.client->out, nullptr));
  link.client->chunkAcknowledged(1);
  ASSERT_FALSE(link.client->out.empty());
  SendMessageOptions o;
  ASSERT_TRUE(o.becomeBarrierMessage(err));
  send(link.client, new Blob(100, "barrier", 5), &o);
  auto *barrier = static_cast<OutgoingFragment0 *>(link.client->out.lists[4].first);
  ASSERT_NE(barrier, nullptr);
  const std::vector<uint32_t> &notBefore = barrier->notBefore;
  EXPECT_NE(std::find(notBefore.begin(), notBefore.end(), sequenceOf(bigId)), notBefore.end());
}

// A barrier names the messages it waits for in the order they were found:
// the outgoing lists from priority 5 down, then the chunks in flight.
TEST(PumpRegular, ABarrierNamesWaitingMessagesInTheOrderFound) {
  Link link;
  const MessageFullID inFlight = send(link.client, new Blob(100, "in flight", 1));
  link.flush(link.client, link.server); // sent, not acknowledged
  const MessageFullID low = send(link.client, new Blob(100, "low", 2));
  const MessageFullID high = send(link.client, new Blob(100, "high", 4));
  SendMessageOptions o;
  Err err;
  ASSERT_TRUE(o.becomeBarrierMessage(err));
  const MessageFullID barrierId = send(link.client, new Blob(100, "barrier", 5), &o);
  const OutgoingFragment0 *barrier = nullptr;
  for (Fragment *f = link.client->out.lists[4].first; f && !barrier; f = f->next)
    if (f->messageId == barrierId) barrier = static_cast<OutgoingFragment0 *>(f);
  ASSERT_NE(barrier, nullptr);
  EXPECT_EQ(barrier->notBefore, (std::vector<uint32_t>{sequenceOf(high), sequenceOf(low), sequenceOf(inFlight)}));
}

TEST(PumpRegular, EndOfSessionAndAcknowledgement) {
  Link link;
  Err err;
  SendMessageOptions o;
  ASSERT_TRUE(o.becomeEndOfSessionMessage(err, 30));
  send(link.client, new Blob(100, "bye", 3), &o);
  EXPECT_EQ(link.client->endOfSessionValue, 30u);
  SendMessageOptions after;
  after.message = new Blob;
  EXPECT_FALSE(link.client->send(err, after));
  EXPECT_STREQ(err.getErrMsg(), "End of session state: no more messages can be sent or received");
  after.message->release();
  after.message = nullptr;
  link.flush(link.client, link.server);
  Blob *bye = take(link.server);
  ASSERT_NE(bye, nullptr);
  EXPECT_TRUE(bye->flags & Message::MF_EndOfSession);
  bye->release();
  // The acknowledgement ends the client's chunk processing.
  ASSERT_NE(link.server->out.lists[4].first, nullptr);
  EXPECT_EQ(link.server->out.lists[4].first->code, PNetMsg_EndOfSessionAcknowledged);
  Buffer wire;
  int left = 0;
  ASSERT_TRUE(link.server->buildOutgoingChunk(wire, 1, link.server->out, &left));
  IncomingChunk chunk;
  ASSERT_EQ(chunk.readHeader(wire), LogicalChunkHeader::kComplete);
  EXPECT_EQ(link.clientRecord.endsAcknowledged, 0);
  EXPECT_FALSE(link.client->processChunkPayload(chunk));
  EXPECT_TRUE(link.clientRecord.errors.empty());
  EXPECT_EQ(link.clientRecord.endsAcknowledged, 1);
  EXPECT_EQ(link.serverRecord.endsAcknowledged, 0);
}

TEST(PumpRegular, AReceiverCanHoldTheAcknowledgementOfTheEndOfSession) {
  Link link;
  Err err;
  EXPECT_FALSE(link.server->acknowledgeEndOfSession(err)); // nothing taken yet
  EXPECT_EQ(err.code, kErrNotAllowed);
  EXPECT_STREQ(err.getErrMsg(), "No end of session was received to acknowledge");
  err.clear();
  SendMessageOptions o;
  ASSERT_TRUE(o.becomeEndOfSessionMessage(err, 0));
  send(link.client, new Blob(100, "bye", 3), &o);
  link.flush(link.client, link.server);
  ReceiveMessageOptions r;
  r.inputBits = ReceiveMessageOptions::RI_HoldEndOfSessionAck;
  Blob *bye = take(link.server, r);
  ASSERT_NE(bye, nullptr);
  EXPECT_TRUE(bye->flags & Message::MF_EndOfSession);
  bye->release();
  // Taken, but not acknowledged: the session has ended for receives and
  // sends, and a message that begins now is refused.
  EXPECT_TRUE(link.server->out.empty());
  ReceiveMessageOptions again;
  EXPECT_EQ(take(link.server, again), nullptr);
  // The receiver acknowledges once it may, and only once.
  ASSERT_TRUE(link.server->acknowledgeEndOfSession(err)) << err.getErrMsg();
  ASSERT_NE(link.server->out.lists[4].first, nullptr);
  EXPECT_EQ(link.server->out.lists[4].first->code, PNetMsg_EndOfSessionAcknowledged);
  EXPECT_FALSE(link.server->acknowledgeEndOfSession(err));
  EXPECT_STREQ(err.getErrMsg(), "The end of session was already acknowledged");
  err.clear();
  Buffer wire;
  ASSERT_TRUE(link.server->buildOutgoingChunk(wire, 1, link.server->out, nullptr));
  IncomingChunk chunk;
  ASSERT_EQ(chunk.readHeader(wire), LogicalChunkHeader::kComplete);
  EXPECT_FALSE(link.client->processChunkPayload(chunk));
  EXPECT_EQ(link.clientRecord.endsAcknowledged, 1);

  // A session that ends first cannot acknowledge any more.
  Link ending;
  SendMessageOptions o2;
  ASSERT_TRUE(o2.becomeEndOfSessionMessage(err, 0));
  send(ending.client, new Blob(100, "bye", 3), &o2);
  ending.flush(ending.client, ending.server);
  ReceiveMessageOptions r2;
  r2.inputBits = ReceiveMessageOptions::RI_HoldEndOfSessionAck;
  Blob *bye2 = take(ending.server, r2);
  ASSERT_NE(bye2, nullptr);
  bye2->release();
  ending.server->abort();
  Err late;
  EXPECT_FALSE(ending.server->acknowledgeEndOfSession(late));
  EXPECT_EQ(late.code, kErrShutdown);
}

// Moves one chunk of at most one fragment from the client to the server.
std::string oneChunk(Link &link) {
  Buffer wire;
  if (!link.client->buildOutgoingChunk(wire, link.nextChunk++, link.client->out, nullptr)) return {};
  return std::string(static_cast<const char *>(wire.pullup(SIZE_MAX)), wire.getLength());
}
bool deliver(Link &link, const std::string &bytes) {
  Buffer wire;
  wire.append(bytes.data(), bytes.size());
  IncomingChunk chunk;
  if (chunk.readHeader(wire) != LogicalChunkHeader::kComplete) return false;
  return link.server->processChunkPayload(chunk);
}

TEST(PumpRegular, EndOfSessionWaitsForMessagesThatArriveOutOfOrder) {
  Link link;
  link.client->callbacks.maxChunkPayload = 1; // one fragment a chunk
  send(link.client, new Blob(100, "one", 2));
  send(link.client, new Blob(100, "two", 2));
  const std::string first = oneChunk(link), second = oneChunk(link);
  Err err;
  SendMessageOptions o;
  ASSERT_TRUE(o.becomeEndOfSessionMessage(err, 0));
  send(link.client, new Blob(100, "bye", 1), &o);
  const std::string end = oneChunk(link);
  ASSERT_FALSE(first.empty() || second.empty() || end.empty());

  // Two upstreams: the second message and the end overtake the first.
  ASSERT_TRUE(deliver(link, second));
  ASSERT_TRUE(deliver(link, end));
  Blob *m = take(link.server);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->text, "two");
  m->release();
  EXPECT_EQ(take(link.server), nullptr); // the end waits for "one"
  EXPECT_TRUE(link.server->out.empty()); // and nothing is acknowledged
  ASSERT_TRUE(deliver(link, first));
  for (const char *expected : {"one", "bye"}) {
    m = take(link.server);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->text, expected);
    m->release();
  }
  ASSERT_NE(link.server->out.lists[4].first, nullptr);
  EXPECT_EQ(link.server->out.lists[4].first->code, PNetMsg_EndOfSessionAcknowledged);

  // A message that begins after the end was delivered is refused.
  Link other;
  other.client->nextFreestandingId = link.client->nextFreestandingId;
  send(other.client, new Blob(100, "after", 2));
  const std::string after = oneChunk(other);
  EXPECT_FALSE(deliver(link, after));
  ASSERT_EQ(link.serverRecord.errors.size(), 1u);
  EXPECT_NE(std::string(link.serverRecord.errors[0].err.getErrMsg()).find("received after the end of session"),
            std::string::npos);
}

TEST(PumpRegular, AnEndOfSessionDoesNotWaitForACancelledMessage) {
  Link link;
  link.client->callbacks.maxChunkPayload = 1; // one fragment a chunk
  send(link.client, new Blob(100, "one", 2));
  const MessageFullID gone = send(link.client, new Blob(100, "gone", 2));
  const std::string first = oneChunk(link);
  ASSERT_FALSE(oneChunk(link).empty()); // "gone" leaves, and is lost on the way
  Err err;
  ASSERT_TRUE(link.client->cancelFreestandingMessage(err, gone)); // it left: a notice goes
  SendMessageOptions o;
  ASSERT_TRUE(o.becomeEndOfSessionMessage(err, 0));
  send(link.client, new Blob(100, "bye", 1), &o);
  const std::string notice = oneChunk(link), end = oneChunk(link);
  ASSERT_FALSE(notice.empty() || end.empty());
  // The notice overtakes the cancelled message, which then never arrives.
  ASSERT_TRUE(deliver(link, notice));
  ASSERT_TRUE(deliver(link, first));
  ASSERT_TRUE(deliver(link, end));
  for (const char *expected : {"one", "bye"}) {
    Blob *m = take(link.server);
    ASSERT_NE(m, nullptr) << expected;
    EXPECT_EQ(m->text, expected);
    m->release();
  }
}

TEST(PumpRegular, MalformedChunkEndsSessionOnce) {
  Link link;
  const uint8_t bad[] = {0xB4, 0x04, 8, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0,
                         0x25, 0x02, 0x00, 0x00, 2, 0, 0, 0}; // header0 without its high bit
  Buffer wire;
  wire.append(bad, sizeof bad);
  IncomingChunk chunk;
  ASSERT_EQ(chunk.readHeader(wire), LogicalChunkHeader::kComplete);
  EXPECT_FALSE(link.server->processChunkPayload(chunk));
  EXPECT_TRUE(wire.isEmpty());
  ASSERT_EQ(link.serverRecord.errors.size(), 1u);
  const PumpCallbacks::ErrorInfo &e = link.serverRecord.errors[0];
  EXPECT_EQ(e.type, 5);
  EXPECT_EQ(e.err.code, kErrMalformed);
  EXPECT_STREQ(e.err.getErrMsg(), "header0 high-order bit must always be 1");
  EXPECT_NE(std::string(e.context.c_str()).find(" chunkId=9 bytesToFetch=8"), std::string::npos);

  // An attachment fragment outside its total fails the session, reported once.
  uint8_t h[kMaxFragmentHeader];
  const size_t n = writeFragmentHeader(h, 1, 0xA000000100000000ull, 100, 1, 2, 10);
  Buffer payload;
  payload.append(h, n);
  uint8_t prefix[24] = {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 5};
  payload.append(prefix, sizeof prefix);
  payload.append("0123456789", 10);
  LogicalChunkHeader lc;
  LogicalChunkHeader::build(lc, payload, 10, nullptr, 0);
  uint8_t hb[kMaxChunkHeader];
  Buffer wire2;
  wire2.append(hb, LogicalChunkHeader::write(lc, hb));
  wire2.appendBuf(payload);
  IncomingChunk chunk2;
  ASSERT_EQ(chunk2.readHeader(wire2), LogicalChunkHeader::kComplete);
  EXPECT_FALSE(link.client->processChunkPayload(chunk2));
  ASSERT_EQ(link.clientRecord.errors.size(), 1u);
  EXPECT_STREQ(link.clientRecord.errors[0].err.getErrMsg(), "Attachment 1: fragment outside its total size");
  EXPECT_TRUE(link.client->isInAbortState());
  EXPECT_EQ(link.clientRecord.finis, 1);
}

TEST(PumpRegular, UnknownCodesAndSystemCodes) {
  Link link;
  send(link.client, new Blob(999, "nobody", 3));
  send(link.client, new Blob(100, "known", 3));
  link.flush(link.client, link.server);
  EXPECT_EQ(link.serverRecord.dropped, (std::vector<MessageCode>{999}));
  Blob *known = take(link.server);
  ASSERT_NE(known, nullptr);
  EXPECT_EQ(known->text, "known");
  known->release();

  // Keep-alives vanish; an unknown system code is delivered as a message.
  link.server->queueOutgoingFragment(makeKeepAlive());
  auto *odd = makeKeepAlive();
  odd->code = 9;
  link.server->queueOutgoingFragment(odd);
  link.flush(link.server, link.client);
  Message *m = nullptr;
  ReceiveMessageOptions r;
  r.inputBits = ReceiveMessageOptions::RI_KeepSerialized;
  Err err;
  ASSERT_TRUE(link.client->receive(err, r));
  m = r.message;
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->code, 9u);
  m->release();
}

} // namespace

namespace {

// A body that fails to deserialize on receipt: the message is dropped and
// the next one delivered when its deserializer says so, else the session
// ends (the default).
class Unreadable : public Message {
public:
  explicit Unreadable(MessageCode c) { code = c; }
  void release() override { delete this; }
  void serialize(SerializeInfo &, Buffer &out) override { out.append("?", 1); }
  Err deserializeBody(DeserializeInfo &info, Buffer &) override {
    if (code == 777) info.abortSessionOnFailure = 0;
    return Err::Make(kErrApplication, "test", 1, "unreadable body");
  }
};

TEST(PumpRegular, BodyThatFailsToDeserializeOnReceipt) {
  for (const bool keepSession : {true, false}) {
    Link link;
    link.server->callbacks.MessageFactory = [](const PumpSession *, void *, MessageCode c) -> Message * {
      return c >= 777 ? static_cast<Message *>(new Unreadable(c)) : new Blob(c);
    };
    send(link.client, new Blob(keepSession ? 777 : 778, "x", 1));
    send(link.client, new Blob(100, "after", 1));
    link.flush(link.client, link.server);
    ReceiveMessageOptions r;
    Blob *got = take(link.server, r);
    if (keepSession) {
      ASSERT_NE(got, nullptr);
      EXPECT_EQ(got->code, 100u);
      EXPECT_EQ(got->text, "after");
      got->release();
      EXPECT_FALSE(link.server->isInAbortState());
    } else {
      EXPECT_EQ(got, nullptr);
      EXPECT_TRUE(link.server->isInAbortState());
    }
  }
}

} // namespace
