#pragma once
// The pump's wire format: logical chunk headers, fragment headers, the
// bounded reader over one chunk's unread bytes, and the -821 reports of
// malformed input. Little-endian and unaligned throughout.
//
// A logical chunk is a header (6 to 38 bytes) and a payload of whole
// fragments. A fragment header is header0, the message ID (one word for a
// free-standing ID, two for a conversation ID, none with H0_NoMessageId),
// the code, the numbering (only with H0_HasFragNumbers) and the payload
// length in its smallest width.

#include <cstddef>
#include <cstdint>
#include <string>

#include "pellam_buffer.h"
#include "pellam_err.h"
#include "pellam_pump_helpers.h"

namespace Pellam::Networking {

enum : uint8_t { LC_Magic = 0xB4, LC_HasMD5 = 1, LC_HasSecret = 2, LC_HasChunkId = 4 };

enum : uint32_t {
  H0_Marker = 0x80000000u,
  H0_PriorityMask = 0xFu,
  H0_HasFragNumbers = 0x10u,
  H0_BodyFragment = 0x20u,
  H0_EndsConversation = 0x40u,
  H0_LenMask = 0x180u,
  H0_NoMessageId = 0x200u,
  H0_HasBarrier = 0x400u,
  H0_UnknownFlags = 0x7FFFF800u, ///< bits 11-30, never set
};

constexpr uint64_t kIdValidBit = 1ull << 61;
constexpr uint64_t kIdConversationBit = 1ull << 62;
constexpr uint32_t kMaxSequence = 0x1FFFFFFFu;
constexpr size_t kMaxChunkHeader = 38;
constexpr size_t kMaxFragmentHeader = 28;
/// Largest chunk payload a reader buffers; a bigger announcement is refused
/// before its bytes are awaited.
constexpr uint32_t kDefaultMaxChunkPayload = 64u << 20;

/// System message codes.
enum : MessageCode {
  PNetMsg_ConnectionAccepted = 1,
  PumpKeepAlive = 2,
  PNetMsg_CancelFreestandingInTransit = 3,
  PNetMsg_EndOfSessionAcknowledged = 4,
};

struct LogicalChunkHeader {
  uint8_t flags = 0;
  uint32_t payloadLength = 0;
  uint64_t chunkId = 0;
  uint64_t secretSessionId = 0;
  uint8_t md5[16] = {};

  enum ReadResult { kNeedMore = 1, kNotAChunk = 2, kComplete = 3, kTooLarge = 4 };

  static void build(LogicalChunkHeader &out, const Buffer &payload, uint64_t chunkId,
                    const uint64_t *secretSessionId, int wantMD5);
  /// Writes the header into out (at least 38 bytes); returns its length.
  static size_t write(const LogicalChunkHeader &header, uint8_t *out);
  /// Size of the header as write would produce it.
  size_t encodedLength() const;
};

/// The chunk being parsed on one receiving stream.
struct IncomingChunk {
  LogicalChunkHeader header;
  Buffer *receive = nullptr;
  int32_t bytesLeft = -1; ///< -1 before a header was read
  Err err;
  std::string context;    ///< where and in which chunk the last error was found
  bool stop = false;      ///< a system message handler ended the session after this chunk

  /// Reads a chunk header off receive. kComplete only when the whole chunk
  /// is buffered; the header is then drained and bytesLeft is set. A
  /// payload above maxPayload is kTooLarge (nothing drained).
  int readHeader(Buffer &receive, uint32_t maxPayload = kDefaultMaxChunkPayload);
};

/// Bounded reader over the unread bytes of one chunk. Consumed bytes are
/// drained from the receive buffer and subtracted from bytesLeft by finish
/// (also called by the destructor).
class ConsumeDataBytes {
public:
  explicit ConsumeDataBytes(IncomingChunk &chunk);
  ~ConsumeDataBytes() { finish(); }
  ConsumeDataBytes(const ConsumeDataBytes &) = delete;
  ConsumeDataBytes &operator=(const ConsumeDataBytes &) = delete;

  bool has(size_t n) const { return n <= available_ - consumed_; }
  /// Pointer to the next n bytes, advancing; null when they run past the chunk.
  const uint8_t *take(size_t n);
  /// Steps back n bytes; false past the beginning.
  bool rewind(size_t n);
  size_t consumed() const { return consumed_; }
  void finish();

  void setBOChunkError();
  void setEOChunkError();
  IncomingChunk &chunk;

private:
  const uint8_t *bytes_ = nullptr;
  size_t available_ = 0;
  size_t consumed_ = 0;
  bool holds_ = false;
};

/// Sets -821 on the chunk with the text (null: the default text) and its
/// context "file:line chunkId=… bytesToFetch=… remaining=…". Always false.
pmbool reportChunkError(IncomingChunk &chunk, const char *file, int line,
                        const ConsumeDataBytes *reader, const char *format, ...)
    PELLAM_PRINTF(5, 6);
#define PN_CHUNK_ERROR(chunk, reader, ...)                                                     \
  reportChunkError((chunk), kPnSourceFile, __LINE__, (reader), __VA_ARGS__)

/// Encodes a fragment header into out (at least 28 bytes); returns its
/// length. The caller ORs further header0 flags into the first word.
size_t writeFragmentHeader(uint8_t *out, uint32_t priority, uint64_t messageId, MessageCode code,
                           uint32_t number, uint32_t total, uint32_t payloadLength);
/// Width of the payload length field for a length: 0, 1, 2 or 4.
inline size_t lengthFieldWidth(uint64_t length) {
  return length == 0 ? 0 : length < 256 ? 1 : length < 65536 ? 2 : 4;
}

/// Parses and checks one fragment header of header.chunk into header.
pmbool readFragmentHeader(ChunkReader &header);

/// MD5 of every byte of the buffer; 16 zero bytes for an empty one.
void computeBufferMD5(const Buffer &buffer, uint8_t out[16]);

} // namespace Pellam::Networking
