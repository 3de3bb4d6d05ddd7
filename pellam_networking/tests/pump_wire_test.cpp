// Pump wire format: golden bytes of chunk and fragment headers, chunk
// reading, and the malformed-header table with its texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pellam_networking_private/PumpSessionImpl.h"
#include "pellam_networking_private/PumpWire.h"
#include "pellam_pump_session.h"

using namespace Pellam;
using namespace Pellam::Networking;

namespace {

using Bytes = std::vector<uint8_t>;

// Encodes one fragment header through writeFragmentHeader into a stack buffer of the largest size
// and returns just the bytes written, so that the size of the result can be checked too. The body
// flag is not set here: a caller that needs it ORs H0_BodyFragment into byte 0.
Bytes header(uint32_t priority, uint64_t id, MessageCode code, uint32_t number, uint32_t total,
             uint32_t length) {
  uint8_t out[kMaxFragmentHeader];
  const size_t n = writeFragmentHeader(out, priority, id, code, number, total, length);
  return Bytes(out, out + n);
}

// Appends the word low byte first, as the header writer lays it out: 0x80000225 becomes 25 02 00
// 80.
void putU32(Bytes &b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

TEST(PumpWire, FragmentHeaderGoldenBytes) {
  // Priority 5 with ID 0 gives marker 0x80000000, no-ID flag 0x200 and priority 5; the body flag
  // 0x20 added by hand makes 0x80000225. Only the code word 2 follows: a zero length writes no
  // length field, so the header ends after 8 bytes.
  Bytes keepAlive = header(5, 0, PumpKeepAlive, 0, 1, 0);
  keepAlive[0] |= H0_BodyFragment;
  EXPECT_EQ(keepAlive, (Bytes{0x25, 0x02, 0x00, 0x80, 0x02, 0x00, 0x00, 0x00}));

  // Without the conversation bit only the high word of the ID, 0xA0000005, is sent. Length 300
  // needs two bytes, which sets 0x100 in the first word and puts 2C 01 (0x012C) at the end.
  Bytes freeStanding = header(3, 0xA000000500000000ull, 100, 0, 1, 300);
  freeStanding[0] |= H0_BodyFragment;
  EXPECT_EQ(freeStanding, (Bytes{0x23, 0x01, 0x00, 0x80, 0x05, 0x00, 0x00, 0xA0, 100, 0, 0, 0,
                                 0x2C, 0x01}));

  // The longest form: first word, two ID words, code, number and total, and a four-byte length, 4
  // + 8 + 4 + 8 + 4 = 28 bytes. 70000 is 0x00011170, hence 70 11 01 00, and both length bits
  // (0x180) plus the numbering bit 0x10 stand in the first word 0x80000192.
  const uint64_t conversation = 0xE000000500000007ull;
  Bytes conv = header(2, conversation, 64, 1, 3, 70000);
  EXPECT_EQ(conv, (Bytes{0x92, 0x01, 0x00, 0x80, 0x05, 0x00, 0x00, 0xE0, 0x07, 0, 0, 0, 64, 0, 0, 0,
                         1, 0, 0, 0, 3, 0, 0, 0, 0x70, 0x11, 0x01, 0x00}));
  // With bit 62 cleared the low ID word is left out, although it still holds 7: the bit decides
  // the form, not the word's value.
  EXPECT_EQ(header(2, conversation & ~kIdConversationBit, 64, 1, 3, 70000).size(), conv.size() - 4);
}

TEST(PumpWire, ChunkHeaderWriteAndRead) {
  Buffer payload;
  payload.append("fragment bytes", 14);
  LogicalChunkHeader h;
  const uint64_t secret = 0x1122334455667788ull;
  // All three optional fields are asked for, so the flags are 1 + 2 + 4 = 7 and the header has 6 +
  // 8 + 8 + 16 = 38 bytes. The payload length starts at byte 2, the chunk ID at 6, the secret at
  // 14 and the MD5 at 22.
  LogicalChunkHeader::build(h, payload, 0x0102030405060708ull, &secret, 1);
  EXPECT_EQ(h.flags, 7);
  uint8_t bytes[kMaxChunkHeader];
  ASSERT_EQ(LogicalChunkHeader::write(h, bytes), 38u);
  EXPECT_EQ(bytes[0], 0xB4);
  EXPECT_EQ(bytes[2], 14);
  // The low byte of the chunk ID comes first; the secret's low byte 0x88 at offset 14 shows the
  // same order.
  EXPECT_EQ(bytes[6], 0x08);
  EXPECT_EQ(bytes[14], 0x88);

  LogicalChunkHeader bare;
  // A zero chunk ID, a null secret and no MD5 each leave their field out, which leaves magic,
  // flags and length: 1 + 1 + 4 bytes.
  LogicalChunkHeader::build(bare, payload, 0, nullptr, 0);
  EXPECT_EQ(LogicalChunkHeader::write(bare, bytes), 6u);

  // Whole chunk short by one byte: wait, drain nothing; then complete.
  LogicalChunkHeader::write(h, bytes);
  Buffer rx;
  rx.append(bytes, 38);
  rx.append("fragment byte", 13);
  IncomingChunk chunk;
  // The header is complete here, but 13 of 14 payload bytes are not enough. The buffer keeps all
  // 38 + 13 = 51 bytes, so the next call can parse the header again from its start.
  EXPECT_EQ(chunk.readHeader(rx), LogicalChunkHeader::kNeedMore);
  EXPECT_EQ(rx.getLength(), 51u);
  rx.append("s", 1);
  ASSERT_EQ(chunk.readHeader(rx), LogicalChunkHeader::kComplete);
  // On success only the header is drained; the 14 payload bytes stay in the buffer and bytesLeft
  // counts them for the fragment reader.
  EXPECT_EQ(rx.getLength(), 14u);
  EXPECT_EQ(chunk.bytesLeft, 14);
  EXPECT_EQ(chunk.header.chunkId, 0x0102030405060708ull);
  EXPECT_EQ(chunk.header.secretSessionId, secret);
  EXPECT_EQ(std::memcmp(chunk.header.md5, h.md5, 16), 0);

  Buffer empty;
  uint8_t md5[16];
  // An empty buffer gives a zeroed digest rather than the standard MD5 of no data, which begins
  // with d4 and ends with 7e.
  computeBufferMD5(empty, md5);
  EXPECT_EQ(md5[0] | md5[15], 0);
}

TEST(PumpWire, ChunkHeaderRefusals) {
  Buffer rx;
  const uint8_t junk[6] = {0xB5, 0, 0, 0, 0, 0};
  rx.append(junk, 6);
  IncomingChunk chunk;
  // Six bytes are enough for the fixed part, and the first one differs from the magic 0xB4, so the
  // answer is a refusal and not a request for more data.
  EXPECT_EQ(chunk.readHeader(rx), LogicalChunkHeader::kNotAChunk);

  // Flag bits 3-7 are ignored; a gigabyte announcement is refused at once.
  Buffer big;
  // The last four bytes are the length 0x40000000, low byte first. None of the low three flag bits
  // is set in 0xF8, so the header is treated as the bare six-byte form.
  const uint8_t huge[6] = {0xB4, 0xF8, 0x00, 0x00, 0x00, 0x40};
  big.append(huge, 6);
  EXPECT_EQ(chunk.readHeader(big), LogicalChunkHeader::kTooLarge);
  EXPECT_EQ(big.getLength(), 6u);
  // The second argument raises the limit to exactly the announced length, which is still allowed.
  // The same six bytes, left in place by the refusal, now merely lack their payload.
  EXPECT_EQ(chunk.readHeader(big, 0x40000000u), LogicalChunkHeader::kNeedMore);
}

// One row of the refusal table: the raw fragment header, without a chunk header before it, and the
// error text the reader must leave behind.
struct MalformedCase {
  // Becomes the suffix of the generated test name, so it must be unique in the table and made of
  // characters GoogleTest accepts there.
  const char *name;
  Bytes bytes;
  const char *text; ///< null: the default text
};

class PumpWireMalformed : public ::testing::TestWithParam<MalformedCase> {};

// Hands each table row to readFragmentHeader as the whole payload of a chunk. A refusal must
// return false, set kErrMalformed with the expected text, and leave a context string that
// describes the wire state for diagnosis.
TEST_P(PumpWireMalformed, RefusedWithText) {
  const MalformedCase &c = GetParam();
  Buffer rx;
  rx.append(c.bytes.data(), c.bytes.size());
  IncomingChunk chunk;
  // These three assignments stand in for IncomingChunk::readHeader: they give the reader its
  // buffer and tell it how many payload bytes the chunk still has.
  chunk.receive = &rx;
  chunk.bytesLeft = static_cast<int32_t>(c.bytes.size());
  chunk.header.payloadLength = static_cast<uint32_t>(c.bytes.size());
  ChunkReader reader(&chunk);
  EXPECT_FALSE(readFragmentHeader(reader));
  EXPECT_EQ(chunk.err.code, kErrMalformed);
  EXPECT_STREQ(chunk.err.getErrMsg(), c.text ? c.text : "unspecified error");
  EXPECT_NE(chunk.context.find("wire_format:"), std::string::npos);
  EXPECT_NE(chunk.context.find(" bytesToFetch="), std::string::npos);
  // A refused header may have been consumed in part, but the count must not have grown beyond what
  // the chunk held.
  EXPECT_LT(chunk.bytesLeft, static_cast<int32_t>(c.bytes.size()) + 1);
}

// Builds a header from whole 32-bit words plus loose tail bytes, since a length field may be one
// or two bytes wide or cut short.
Bytes words(std::initializer_list<uint32_t> ws, Bytes tail = {}) {
  Bytes b;
  for (uint32_t w : ws) putU32(b, w);
  b.insert(b.end(), tail.begin(), tail.end());
  return b;
}

// Each row breaks one rule. In 0x80000A25 bit 0x800 is unknown; 0x80000005 as an ID word lacks bit
// 61 of the full ID. Fragment numbers start at 0, so 3 of 3 is out of range. A length must use its
// smallest width: 0 needs no field, 255 fits one byte, 65535 fits two. The end flag 0x40 needs
// both a conversation ID and the body flag: 0x80000065 has the body flag but a free-standing ID,
// 0x80000055 has the ID but no body flag.
INSTANTIATE_TEST_SUITE_P(
    Table, PumpWireMalformed,
    ::testing::Values(
        MalformedCase{"HighBitClear", words({0x00000225u, 2}), "header0 high-order bit must always be 1"},
        MalformedCase{"UnknownFlag", words({0x80000A25u, 2}), "header0 contains unsupported/unrecognized flags"},
        MalformedCase{"ShortHeader0", Bytes{0x25, 0x02}, "Unexpected end of chunk (not enough bytes)"},
        MalformedCase{"IdWithoutBit61", words({0x80000023u, 0x80000005u, 100}), "Message ID was malformed"},
        MalformedCase{"CodeZero", words({0x80000225u, 0}), "Unexpected message code 0"},
        MalformedCase{"NumberEqualsTotal", words({0x80000235u, 2, 3, 3}),
                      "Unexpected fragNumber=3 out of fragTotalCount 3"},
        MalformedCase{"TotalAbove31Bits", words({0x80000235u, 2, 0, 0x80000000u}),
                      "Unexpected fragTotalCount 2147483648 (at most 2147483647)"},
        MalformedCase{"OneByteZero", words({0x800002A5u, 2}, {0}), nullptr},
        MalformedCase{"TwoByte255", words({0x80000325u, 2}, {0xFF, 0}), nullptr},
        MalformedCase{"FourByte65535", words({0x800003A5u, 2}, {0xFF, 0xFF, 0, 0}), nullptr},
        MalformedCase{"LengthPastChunk", words({0x800003A5u, 2}, {0xFF, 0xFF}),
                      "Unexpected end of chunk (not enough bytes)"},
        MalformedCase{"EndsConversationOnFreeStanding", words({0x80000065u, 0xA0000001u, 64}),
                      "Conversation end flag was set on an incompatible fragment"},
        MalformedCase{"EndsConversationOnAttachment", words({0x80000055u, 0xE0000001u, 9, 64, 1, 2}),
                      "Conversation end flag was set on an incompatible fragment"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PumpWire, HeaderReadBackAndConsumed) {
  // The header takes 4 + 8 + 4 + 8 + 2 = 26 bytes, and 300 filler bytes after it act as the body,
  // so the chunk holds 326.
  Bytes b = header(4, 0xE000000900000003ull, 77, 2, 5, 300);
  b.resize(b.size() + 300, 0xAB);
  Buffer rx;
  rx.append(b.data(), b.size());
  IncomingChunk chunk;
  chunk.receive = &rx;
  chunk.bytesLeft = static_cast<int32_t>(b.size());
  ChunkReader reader(&chunk);
  ASSERT_TRUE(readFragmentHeader(reader));
  EXPECT_EQ(reader.priority, 4u);
  EXPECT_EQ(reader.messageId, 0xE000000900000003ull);
  EXPECT_EQ(reader.messageCode, 77u);
  EXPECT_EQ(reader.fragmentNumber, 2u);
  EXPECT_EQ(reader.fragmentTotalCount, 5u);
  EXPECT_EQ(reader.bodyLength, 300);
  // The count and the buffer must shrink together by the 26 header bytes; a difference would make
  // the body reader start or stop in the wrong place.
  EXPECT_EQ(chunk.bytesLeft, 300);
  EXPECT_EQ(rx.getLength(), 300u);
}

// The pump's constants as the wire and the session records fix them, row
// by row: chunk and fragment header flags, system message codes, state
// flags, message flags, receive bits and the callback table's defaults.
TEST(PumpTables, ConstantsRowByRow) {
  // Both columns are uint64_t so that enumerators, sizes and full 64-bit masks fit one table. The
  // two largest sizes are sums of their fields: 4 + 8 + 4 + 8 + 4 = 28 for a fragment header and 6
  // + 8 + 8 + 16 = 38 for a chunk header.
  const struct {
    const char *name;
    uint64_t value, expected;
  } rows[] = {
      {"LC_Magic", LC_Magic, 0xB4},
      {"LC_HasMD5", LC_HasMD5, 1},
      {"LC_HasSecret", LC_HasSecret, 2},
      {"LC_HasChunkId", LC_HasChunkId, 4},
      {"H0_Marker", H0_Marker, 0x80000000u},
      {"H0_PriorityMask", H0_PriorityMask, 0xF},
      {"H0_HasFragNumbers", H0_HasFragNumbers, 0x10},
      {"H0_BodyFragment", H0_BodyFragment, 0x20},
      {"H0_EndsConversation", H0_EndsConversation, 0x40},
      {"H0_LenMask", H0_LenMask, 0x180},
      {"H0_NoMessageId", H0_NoMessageId, 0x200},
      {"H0_HasBarrier", H0_HasBarrier, 0x400},
      {"PNetMsg_ConnectionAccepted", PNetMsg_ConnectionAccepted, 1},
      {"PumpKeepAlive", PumpKeepAlive, 2},
      {"PNetMsg_CancelFreestandingInTransit", PNetMsg_CancelFreestandingInTransit, 3},
      {"PNetMsg_EndOfSessionAcknowledged", PNetMsg_EndOfSessionAcknowledged, 4},
      {"SF_FiniPending", SF_FiniPending, 0x1},
      {"SF_Finalizing", SF_Finalizing, 0x2},
      {"SF_EndOfSession", SF_EndOfSession, 0x4},
      {"SF_AbortRequested", SF_AbortRequested, 0x8},
      {"SF_ConnectionLost", SF_ConnectionLost, 0x10},
      {"SF_Finished", SF_Finished, 0x20},
      {"SF_TransportHoldsUse", SF_TransportHoldsUse, 0x40},
      {"SF_WorkerTeardown", SF_WorkerTeardown, 0x80},
      {"MF_EndsTheConversation", Message::MF_EndsTheConversation, 1},
      {"MF_Barrier", Message::MF_Barrier, 2},
      {"MF_Deserialized", Message::MF_Deserialized, 4},
      {"MF_EndOfSession", Message::MF_EndOfSession, 8},
      {"offered to MessageReceived", Message::MF_OfferedToCallback, 0x10},
      {"RI_Wait", ReceiveMessageOptions::RI_Wait, 0x10000},
      {"RI_KeepSerialized", ReceiveMessageOptions::RI_KeepSerialized, 0x20000},
      {"RI_StallAfter", ReceiveMessageOptions::RI_StallAfter, 0x40000},
      {"RO_SessionEnded", ReceiveMessageOptions::RO_SessionEnded, 1},
      {"RO_EndsConversation", ReceiveMessageOptions::RO_EndsConversation, 2},
      {"RO_NextAlreadyQueued", ReceiveMessageOptions::RO_NextAlreadyQueued, 4},
      {"RO_ConversationStalled", ReceiveMessageOptions::RO_ConversationStalled, 8},
      {"ReceiveMessageOptions::size", ReceiveMessageOptions().size, 48},
      {"PumpCallbacks::size", PumpCallbacks().size, 96},
      {"keepAliveIntervalMs", PumpCallbacks().keepAliveIntervalMs, 5000},
      {"maxChunkPayload", PumpCallbacks().maxChunkPayload, 0x40000},
      {"attachmentFragmentSize", PumpCallbacks().attachmentFragmentSize, 0x10000},
      {"largest fragment header", kMaxFragmentHeader, 28},
      {"largest chunk header", kMaxChunkHeader, 38},
  };
  // EXPECT_EQ does not end the test, so one run lists each differing row by name.
  for (const auto &r : rows) EXPECT_EQ(r.value, r.expected) << r.name;
}

// The message and send records' values as applications see them, and the
// cancelled-ID ring's size, row by row.
TEST(PumpTables, MessageAndSendValuesRowByRow) {
  // The ID values fit together: the three flag bits 61 to 63 leave 29 bits of the high word for
  // the sequence, hence 0x1FFFFFFF. Drawn conversation IDs end at 0x7FFFFFFD, well below the
  // special values 0xFFFFFFFE and 0xFFFFFFFF, so a drawn ID can't be mistaken for either.
  const struct {
    const char *name;
    uint64_t value, expected;
  } rows[] = {
      {"AT_None", Message::AT_None, 0},
      {"AT_Memory", Message::AT_Memory, 1},
      {"AT_File", Message::AT_File, 2},
      {"FAOpt_None", Message::FAOpt_None, 0},
      {"FAOpt_Keep", Message::FAOpt_Keep, 1},
      {"CO_KeepSerialized", Message::CO_KeepSerialized, 0},
      {"CO_Deserialize", Message::CO_Deserialize, 1},
      {"TR_Absent", MessageCodeSet::TR_Absent, 0},
      {"TR_Included", MessageCodeSet::TR_Included, 1},
      {"TR_Excluded", MessageCodeSet::TR_Excluded, 2},
      {"only excluded", MessageCodeSet::kOnlyExcluded, 1},
      {"SO_OwnsMessage", SendMessageOptions::SO_OwnsMessage, 1},
      {"SO_FixedConversationStarter", SendMessageOptions::SO_FixedConversationStarter, 2},
      {"ConvID_Start", ConvID_Start, 0xFFFFFFFFu},
      {"not initialised", kConvUninitialised, 0xFFFFFFFEu},
      {"cancelled IDs kept", CancelledIdRing::kSlots, 512},
      {"delivered sequences kept", DeliveredIdRing::kSlots, 8192},
      {"first drawn conversation ID", kFirstDrawnConversation, 3072},
      {"last drawn conversation ID", kLastDrawnConversation, 0x7FFFFFFD},
      {"largest sequence", kMaxSequence, 0x1FFFFFFF},
      {"ID bit: client side", kIdClientSideBit, 1ull << 63},
      {"ID bit: conversation", kIdConversationBit, 1ull << 62},
      {"ID bit: assigned", kIdValidBit, 1ull << 61},
  };
  for (const auto &r : rows) EXPECT_EQ(r.value, r.expected) << r.name;
}

// Every form a fragment header takes (no ID, a free-standing ID as one
// word, a conversation ID as two; numbered or not; each length width and
// its edges; every priority) reads back as written, in its smallest width,
// and consumes exactly its own bytes.
TEST(PumpWire, FragmentHeaderRoundTripEveryForm) {
  // The expected size is 4 for the first word, 0, 4 or 8 for the ID, 4 for the code, 8 if the
  // total is not 1, and 0, 1, 2 or 4 for the length. The numbered free-standing form with length
  // 100 thus takes 4 + 4 + 4 + 8 + 1 = 21 bytes.
  struct Form {
    uint32_t priority;
    uint64_t id;
    MessageCode code;
    uint32_t number, total, length;
    size_t bytes; ///< the encoded header's length
  } forms[] = {
      {5, 0, PumpKeepAlive, 0, 1, 0, 8},                           // system: no ID, no length
      {5, 0, PNetMsg_ConnectionAccepted, 0, 1, 12, 9},             // one-byte length
      {1, 0xA000000100000000ull, 64, 0, 1, 1, 13},                 // free-standing: one ID word
      {2, 0xA000000200000000ull, 65, 0, 1, 255, 13},
      {3, 0xA000000300000000ull, 66, 0, 1, 256, 14},               // two-byte length edges
      {4, 0xA000000400000000ull, 67, 0, 1, 65535, 14},
      {5, 0xA000000500000000ull, 68, 0, 1, 65536, 16},             // four-byte length
      {3, 0xA000000600000000ull, 0x7FFFFFFF, 0, 1, 0x7FFFFFFF, 16},
      {3, 0xE000000700000009ull, 69, 0, 1, 10, 17},                // conversation: two ID words
      {2, 0x6000000800000009ull, 70, 0, 1, 10, 17},                // server side's conversation ID
      {1, 0xA000000900000000ull, 71, 0, 2, 100, 21},               // numbered: body of two
      {4, 0xE000000A0000000Bull, 72, 1, 3, 65536, 28},              // numbered conversation piece
      {5, 0xA000000B00000000ull, 73, 0x7FFFFFFE, 0x7FFFFFFF, 0, 20}, // the largest total read
  };
  for (const Form &f : forms) {
    // Labels each failure with the form's ID and length, because all forms share one loop.
    const std::string what = "id " + std::to_string(f.id) + " length " + std::to_string(f.length);
    uint8_t out[kMaxFragmentHeader];
    const size_t n = writeFragmentHeader(out, f.priority, f.id, f.code, f.number, f.total, f.length);
    EXPECT_EQ(n, f.bytes) << what;
    Buffer rx;
    rx.append(out, n);
    const std::string tail(8, 'T'); // bytes after the header stay unread
    rx.append(tail.data(), tail.size());
    IncomingChunk chunk;
    chunk.receive = &rx;
    // Only 8 bytes follow the header even where the form announces a far longer body. Reading the
    // header must still succeed: a body may be announced before its bytes are there.
    chunk.bytesLeft = static_cast<int32_t>(n + tail.size());
    chunk.header.payloadLength = static_cast<uint32_t>(n + tail.size());
    ChunkReader reader(&chunk);
    // A null error text is replaced by an empty string before it is streamed.
    ASSERT_TRUE(readFragmentHeader(reader)) << what << ": " << (chunk.err.getErrMsg() ? chunk.err.getErrMsg() : "");
    EXPECT_EQ(reader.priority, f.priority) << what;
    EXPECT_EQ(reader.messageId, f.id) << what;
    EXPECT_EQ(reader.messageCode, f.code) << what;
    EXPECT_EQ(reader.fragmentNumber, f.number) << what;
    EXPECT_EQ(reader.fragmentTotalCount, f.total) << what;
    // The reader keeps the length signed, which is why the largest form stops at 0x7FFFFFFF.
    EXPECT_EQ(reader.bodyLength, static_cast<int32_t>(f.length)) << what;
    EXPECT_EQ(chunk.bytesLeft, static_cast<int32_t>(tail.size())) << what;
    EXPECT_EQ(rx.getLength(), tail.size()) << what;
  }
}

// Every combination of the chunk header's optional fields reads back as
// built, with the payload left in place.
TEST(PumpWire, ChunkHeaderRoundTripEveryFlagSet) {
  Buffer payload;
  payload.append("0123456789", 10);
  // The loop variable is the flag set itself: 0 asks for the bare header and 7 for all three
  // fields.
  for (int flags = 0; flags < 8; ++flags) {
    // Zero stands for no chunk ID, so build derives the flag from the value; the secret is
    // switched by its pointer and the MD5 by its own argument.
    const uint64_t chunkId = (flags & LC_HasChunkId) ? 0x8877665544332211ull : 0;
    const uint64_t secret = 0x0102030405060708ull;
    LogicalChunkHeader h;
    LogicalChunkHeader::build(h, payload, chunkId, (flags & LC_HasSecret) ? &secret : nullptr, flags & LC_HasMD5);
    EXPECT_EQ(h.flags, flags);
    uint8_t bytes[kMaxChunkHeader];
    const size_t n = LogicalChunkHeader::write(h, bytes);
    // For flags 5, chunk ID and MD5, this is 6 + 8 + 16 = 30 bytes.
    EXPECT_EQ(n, 6u + ((flags & LC_HasChunkId) ? 8 : 0) + ((flags & LC_HasSecret) ? 8 : 0) + ((flags & LC_HasMD5) ? 16 : 0));
    Buffer rx;
    rx.append(bytes, n);
    rx.append("0123456789", 10);
    IncomingChunk chunk;
    ASSERT_EQ(chunk.readHeader(rx), LogicalChunkHeader::kComplete) << flags;
    EXPECT_EQ(chunk.header.flags, flags);
    EXPECT_EQ(chunk.header.payloadLength, 10u);
    EXPECT_EQ(chunk.header.chunkId, chunkId);
    // A field that was not sent must read as zero, here and for the MD5 below, so a reader of the
    // header sees no leftover bytes.
    EXPECT_EQ(chunk.header.secretSessionId, (flags & LC_HasSecret) ? secret : 0);
    uint8_t md5[16] = {};
    if (flags & LC_HasMD5) computeBufferMD5(payload, md5);
    EXPECT_EQ(std::memcmp(chunk.header.md5, md5, 16), 0) << flags;
    EXPECT_EQ(rx.getLength(), 10u);
  }
  // An empty payload carries no MD5 even when one is asked for.
  Buffer none;
  LogicalChunkHeader h;
  // The last argument asks for an MD5, yet only the chunk ID flag 4 results.
  LogicalChunkHeader::build(h, none, 1, nullptr, 1);
  EXPECT_EQ(h.flags, LC_HasChunkId);
}

} // namespace
