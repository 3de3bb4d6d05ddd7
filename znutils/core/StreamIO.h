#pragma once
// Fixed-width little-endian values on a PStream, with exact counts.

#include <cstdint>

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

} // namespace ZnUtils
