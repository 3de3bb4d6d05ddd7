// Logical chunk headers, fragment headers and the bounded chunk reader.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "pellam_certificates.h"
#include "pellam_networking_private/PumpWire.h"
#include "znutils/core/ByteOrder.h"

namespace Pellam::Networking {

// Encodes and decodes the two header layers of the pump's wire format and gives bounded access to
// a chunk's bytes. IncomingChunk::readHeader accepts a chunk once it is buffered whole, drains its
// header and sets bytesLeft; a ConsumeDataBytes view then hands out pointers within that count,
// and its finish commits what was taken. readFragmentHeader parses through such a view and mirrors
// the layout of writeFragmentHeader, so a change to one needs the same change in the other.
// Malformed fragments end in reportChunkError, which records the error with the bytes remaining
// and returns false.
static const char kPnSourceFile[] = "pellam_networking/pump/wire_format";

using ZnUtils::loadU16;
using ZnUtils::loadU32;
using ZnUtils::loadU64;
using ZnUtils::storeU16;
using ZnUtils::storeU32;
using ZnUtils::storeU64;

void computeBufferMD5(const Buffer &buffer, uint8_t out[16]) {
  // Zeroed first, so an empty buffer yields 16 zero bytes and not the MD5 of empty input.
  std::memset(out, 0, 16);
  if (buffer.isEmpty()) return;
  OpenSSL::HashMD5 md5;
  buffer.readBlocks(
      [](const unsigned char *data, unsigned length, void *user) -> pmbool {
        static_cast<OpenSSL::HashMD5 *>(user)->update(data, length);
        return true;
      },
      &md5, 0);
  md5.getHash(out);
}

// A chunkId of 0 means no id, but a secret session id of 0 is still sent, since its presence goes
// by the pointer. An empty payload gets no digest even when wantMD5 is set.
void LogicalChunkHeader::build(LogicalChunkHeader &out, const Buffer &payload, uint64_t chunkId,
                               const uint64_t *secretSessionId, int wantMD5) {
  out = LogicalChunkHeader();
  out.payloadLength = static_cast<uint32_t>(payload.getLength());
  if (chunkId) {
    out.flags |= LC_HasChunkId;
    out.chunkId = chunkId;
  }
  if (secretSessionId) {
    out.flags |= LC_HasSecret;
    out.secretSessionId = *secretSessionId;
  }
  if (wantMD5 && !payload.isEmpty()) {
    out.flags |= LC_HasMD5;
    computeBufferMD5(payload, out.md5);
  }
}

size_t LogicalChunkHeader::encodedLength() const {
  // Six fixed bytes (magic, flags, 32-bit length) plus the optional fields: a chunk id and a
  // digest give 6 + 8 + 16 = 30, all three fields 38. write and readHeader walk the fields in this
  // same order.
  return 6 + (flags & LC_HasChunkId ? 8 : 0) + (flags & LC_HasSecret ? 8 : 0) +
         (flags & LC_HasMD5 ? 16 : 0);
}

size_t LogicalChunkHeader::write(const LogicalChunkHeader &header, uint8_t *out) {
  out[0] = LC_Magic;
  out[1] = header.flags & (LC_HasMD5 | LC_HasSecret | LC_HasChunkId);
  storeU32(out + 2, header.payloadLength);
  size_t at = 6;
  if (header.flags & LC_HasChunkId) {
    storeU64(out + at, header.chunkId);
    at += 8;
  }
  if (header.flags & LC_HasSecret) {
    storeU64(out + at, header.secretSessionId);
    at += 8;
  }
  if (header.flags & LC_HasMD5) {
    std::memcpy(out + at, header.md5, 16);
    at += 16;
  }
  return at;
}

// Consumes nothing until the header and the whole payload are buffered, so after kNeedMore the
// caller can retry with the same bytes still at the front of rx.
int IncomingChunk::readHeader(Buffer &rx, uint32_t maxPayload) {
  const size_t buffered = rx.getLength();
  if (buffered < 6) return LogicalChunkHeader::kNeedMore;
  const size_t view = buffered < kMaxChunkHeader ? buffered : kMaxChunkHeader;
  const auto *p = static_cast<const uint8_t *>(rx.pullup(view));
  if (!p || p[0] != LC_Magic) return LogicalChunkHeader::kNotAChunk;
  LogicalChunkHeader h;
  h.flags = p[1] & (LC_HasMD5 | LC_HasSecret | LC_HasChunkId);
  h.payloadLength = loadU32(p + 2);
  const size_t headerLength = h.encodedLength();
  if (view < headerLength) return LogicalChunkHeader::kNeedMore;
  // Refused from the header alone, without waiting for a payload that cannot be accepted. The
  // subtraction below cannot wrap, because buffered >= view >= headerLength holds by now.
  if (h.payloadLength > maxPayload) return LogicalChunkHeader::kTooLarge;
  if (buffered - headerLength < h.payloadLength) return LogicalChunkHeader::kNeedMore;
  size_t at = 6;
  if (h.flags & LC_HasChunkId) {
    h.chunkId = loadU64(p + at);
    at += 8;
  }
  if (h.flags & LC_HasSecret) {
    h.secretSessionId = loadU64(p + at);
    at += 8;
  }
  if (h.flags & LC_HasMD5) std::memcpy(h.md5, p + at, 16);
  // Members change only on success. p points into rx and must not be used after the drain.
  header = h;
  receive = &rx;
  rx.drain(headerLength);
  bytesLeft = static_cast<int32_t>(h.payloadLength);
  return LogicalChunkHeader::kComplete;
}

ConsumeDataBytes::ConsumeDataBytes(IncomingChunk &c) : chunk(c) {
  if (chunk.bytesLeft < 1 || !chunk.receive) return;
  const size_t buffered = chunk.receive->getLength();
  // The window is the smaller of bytesLeft and the buffered bytes; pullup makes it contiguous so
  // that take can return plain pointers.
  available_ = static_cast<size_t>(chunk.bytesLeft) < buffered ? chunk.bytesLeft : buffered;
  bytes_ = static_cast<const uint8_t *>(chunk.receive->pullup(available_));
  if (!bytes_) available_ = 0;
  holds_ = bytes_ != nullptr;
}

// A request past the window returns null, moves nothing and records no error; callers add
// setEOChunkError themselves.
const uint8_t *ConsumeDataBytes::take(size_t n) {
  if (!has(n)) return nullptr;
  const uint8_t *p = bytes_ + consumed_;
  consumed_ += n;
  return p;
}

bool ConsumeDataBytes::rewind(size_t n) {
  if (n > consumed_) {
    setBOChunkError();
    return false;
  }
  consumed_ -= n;
  return true;
}

// Until this call neither the buffer nor bytesLeft has moved. Pointers from take are dead after
// the drain, and a second call does nothing.
void ConsumeDataBytes::finish() {
  if (!holds_) return;
  holds_ = false;
  chunk.receive->drain(consumed_);
  chunk.bytesLeft -= static_cast<int32_t>(consumed_);
  bytes_ = nullptr;
  available_ = consumed_ = 0;
}

void ConsumeDataBytes::setBOChunkError() {
  PN_CHUNK_ERROR(chunk, this, "Can't position before beginning of chunk");
}

void ConsumeDataBytes::setEOChunkError() {
  PN_CHUNK_ERROR(chunk, this, "Unexpected end of chunk (not enough bytes)");
}

pmbool reportChunkError(IncomingChunk &chunk, const char *file, int line,
                        const ConsumeDataBytes *reader, const char *format, ...) {
  va_list args;
  va_start(args, format);
  chunk.err.setErrorVA(kErrMalformed, file, line, format, args);
  va_end(args);
  char text[256];
  int n = std::snprintf(text, sizeof text, "%s:%d", file, line);
  // n counts the length snprintf wanted, which can exceed the size of text; add then skips further
  // parts instead of writing past the end.
  auto add = [&](const char *fmt, auto value) {
    if (n >= 0 && static_cast<size_t>(n) < sizeof text)
      n += std::snprintf(text + n, sizeof text - n, fmt, value);
  };
  if (chunk.header.flags & LC_HasChunkId)
    add(" chunkId=%llu", static_cast<unsigned long long>(chunk.header.chunkId));
  add(" bytesToFetch=%u", chunk.header.payloadLength);
  // bytesLeft lags behind an open reader until finish, so the reader's progress is taken off: 100
  // left with 12 consumed reports 88.
  if (chunk.bytesLeft >= 0)
    add(" remaining=%d",
        chunk.bytesLeft - static_cast<int32_t>(reader ? reader->consumed() : 0));
  chunk.context = text;
  return false;
}

// The longest form takes 4 + 8 + 4 + 8 + 4 = 28 bytes (word, id, code, fragment numbers, length),
// and out must have room for it.
size_t writeFragmentHeader(uint8_t *out, uint32_t priority, uint64_t messageId, MessageCode code,
                           uint32_t number, uint32_t total, uint32_t payloadLength) {
  uint32_t header0 = H0_Marker | (priority & H0_PriorityMask);
  // The first 4 bytes are kept free for header0, which is stored last because the optional fields
  // add their flags on the way.
  size_t at = 4;
  if (messageId == 0) {
    header0 |= H0_NoMessageId;
  } else {
    storeU32(out + at, static_cast<uint32_t>(messageId >> 32));
    at += 4;
    // Without the conversation bit only the upper half of the id is sent, and the reader takes the
    // lower half as 0.
    if (messageId & kIdConversationBit) {
      storeU32(out + at, static_cast<uint32_t>(messageId));
      at += 4;
    }
  }
  storeU32(out + at, code);
  at += 4;
  if (total > 1) {
    header0 |= H0_HasFragNumbers;
    storeU32(out + at, number);
    storeU32(out + at + 4, total);
    at += 8;
  }
  switch (lengthFieldWidth(payloadLength)) {
  case 1:
    header0 |= 0x80;
    out[at++] = static_cast<uint8_t>(payloadLength);
    break;
  case 2:
    header0 |= 0x100;
    storeU16(out + at, static_cast<uint16_t>(payloadLength));
    at += 2;
    break;
  case 4:
    header0 |= 0x180;
    storeU32(out + at, payloadLength);
    at += 4;
    break;
  default:
    break;
  }
  storeU32(out, header0);
  return at;
}

pmbool readFragmentHeader(ChunkReader &header) {
  IncomingChunk &chunk = *header.chunk;
  ConsumeDataBytes in(chunk);
  const char *noText = nullptr;
  const uint8_t *p = in.take(4);
  if (!p) return in.setEOChunkError(), false;
  const uint32_t header0 = loadU32(p);
  header.headerWord = header0;
  if (!(header0 & H0_Marker))
    return PN_CHUNK_ERROR(chunk, &in, "header0 high-order bit must always be 1");
  if (header0 & H0_UnknownFlags)
    return PN_CHUNK_ERROR(chunk, &in, "header0 contains unsupported/unrecognized flags");
  header.priority = header0 & H0_PriorityMask;

  header.messageId = 0;
  if (!(header0 & H0_NoMessageId)) {
    // Both forms need 8 bytes: after the upper half comes either the lower half or the 4-byte
    // message code. This one test therefore covers both loads below, which do not check for null.
    if (!in.has(8)) return in.setEOChunkError(), false;
    const uint64_t high = loadU32(in.take(4));
    uint64_t id = high << 32;
    // Tested with just the upper half loaded, so the conversation bit has to lie in the upper 32
    // bits.
    if (id & kIdConversationBit) id |= loadU32(in.take(4));
    if (id != 0 && !(id & kIdValidBit))
      return PN_CHUNK_ERROR(chunk, &in, "Message ID was malformed");
    header.messageId = id;
  }

  if (!(p = in.take(4))) return in.setEOChunkError(), false;
  header.messageCode = loadU32(p);
  if (header.messageCode == 0) return PN_CHUNK_ERROR(chunk, &in, "Unexpected message code 0");

  header.fragmentNumber = 0;
  header.fragmentTotalCount = 1;
  if (header0 & H0_HasFragNumbers) {
    if (!(p = in.take(8))) return in.setEOChunkError(), false;
    header.fragmentNumber = loadU32(p);
    header.fragmentTotalCount = loadU32(p + 4);
    // Numbers start at 0: 2 out of 3 is the last fragment, 3 out of 3 is refused, and so is a
    // total of 0.
    if (header.fragmentNumber >= header.fragmentTotalCount)
      return PN_CHUNK_ERROR(chunk, &in, "Unexpected fragNumber=%u out of fragTotalCount %u",
                            header.fragmentNumber, header.fragmentTotalCount);
    // The receiver counts the fragments still to come in 31 bits.
    if (header.fragmentTotalCount > 0x7FFFFFFFu)
      return PN_CHUNK_ERROR(chunk, &in, "Unexpected fragTotalCount %u (at most %u)", header.fragmentTotalCount,
                            0x7FFFFFFFu);
  }

  uint32_t length = 0;
  size_t width = 0;
  switch (header0 & H0_LenMask) {
  case 0x80: width = 1; break;
  case 0x100: width = 2; break;
  case 0x180: width = 4; break;
  default: break;
  }
  if (width) {
    if (!(p = in.take(width))) return in.setEOChunkError(), false;
    length = width == 1 ? p[0] : width == 2 ? loadU16(p) : loadU32(p);
    // The width must be the one the writer would pick for this value, so each length has a single
    // accepted encoding.
    if (lengthFieldWidth(length) != width) return PN_CHUNK_ERROR(chunk, &in, noText);
  }
  // Lengths are int-sized downstream; a chunk never holds more anyway.
  if (length > static_cast<uint32_t>(INT32_MAX))
    return PN_CHUNK_ERROR(chunk, &in, "Unexpected end of chunk (not enough bytes)");
  header.bodyLength = static_cast<int32_t>(length);

  if ((header0 & H0_EndsConversation) &&
      (!(header0 & H0_BodyFragment) || !(header.messageId & kIdConversationBit)))
    return PN_CHUNK_ERROR(chunk, &in, "Conversation end flag was set on an incompatible fragment");
  return true;
}

size_t encodeBodyFragmentHeader(uint8_t *out, uint64_t messageId, MessageCode code, uint32_t priority,
                                uint32_t bodyBytes, uint64_t *encodedSize) {
  const size_t n = writeFragmentHeader(out, priority, messageId, code, 0, 1, bodyBytes);
  // writeFragmentHeader has no parameter for this flag, so it is added to the header word already
  // stored.
  storeU32(out, loadU32(out) | H0_BodyFragment);
  if (encodedSize) *encodedSize = n + bodyBytes;
  return n;
}

} // namespace Pellam::Networking
