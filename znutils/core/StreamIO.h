#pragma once
// Fixed-width little-endian values on a PStream, with exact counts.

#include <cstdint>
#include <vector>

#include "znutils/core/PStream.h"
#include "znutils/core/ByteOrder.h"

namespace ZnUtils {

inline ErrorCode writeU16(PStream *s, uint16_t v) {
  uint8_t b[2];
  storeU16(b, v);
  return s->WriteBuffer(b, 2);
}
inline ErrorCode writeU32(PStream *s, uint32_t v) {
  uint8_t b[4];
  storeU32(b, v);
  return s->WriteBuffer(b, 4);
}
inline ErrorCode writeU64(PStream *s, uint64_t v) {
  uint8_t b[8];
  storeU64(b, v);
  return s->WriteBuffer(b, 8);
}
inline ErrorCode readU32(PStream *s, uint32_t *v) {
  uint8_t b[4];
  ErrorCode e = s->ReadBuffer(b, 4);
  *v = e ? 0 : loadU32(b);
  return e;
}
inline ErrorCode readU64(PStream *s, uint64_t *v) {
  uint8_t b[8];
  ErrorCode e = s->ReadBuffer(b, 8);
  *v = e ? 0 : loadU64(b);
  return e;
}

/// Bytes between the stream position and its end; -1 when unknown.
inline int64_t streamBytesLeft(PStream *s) {
  int64_t size = s->getSize(), pos = s->getPosition();
  return (size < 0 || pos < 0) ? -1 : (size > pos ? size - pos : 0);
}

/// Every byte from the position to the end of the stream into `bytes`, in
/// chunks of at most 1 GiB (one copy per chunk for a memory stream). The
/// size is taken from the stream and allocated once. An unknown size or a
/// read error gives code 1 "Cannot read file \"<name>\"" (chained onto the
/// stream's error), an allocation failure kOutOfMemoryCode "Out of memory for
/// the <n> bytes of \"<name>\""; a stream that ends early leaves only what was read.
ErrorCode readRemaining(PStream &stream, const char *context, const char *name, std::vector<uint8_t> &bytes);

} // namespace ZnUtils
