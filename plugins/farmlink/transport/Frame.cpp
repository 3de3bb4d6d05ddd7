/*
 * Converts the three header structs to and from their wire bytes, one 32-bit little-endian field
 * after another. The functions keep no state and check nothing: the caller provides 32, 28 or 24
 * bytes and judges the magic and lengths it reads back. Each reader must use the same offsets as
 * its writer.
 */
#include "plugins/farmlink/transport/Frame.h"

namespace Farmlink {

void writeFrameHeader(uint8_t *p, const FrameHeader &h) {
  // The array order is the wire order: entry i lands at byte 4 * i, so payloadLength, entry 6, is
  // at 24, where readFrameHeader looks for it.
  const uint32_t w[8] = {h.magic,         h.timeStamp,     h.format,        h.sequence,
                         h.parameter,     h.transportType, h.payloadLength, h.reserved};
  for (int i = 0; i < 8; ++i)
    writeU32(p + 4 * i, w[i]);
}

FrameHeader readFrameHeader(const uint8_t *p) {
  FrameHeader h;
  h.magic = readU32(p);
  h.timeStamp = readU32(p + 4);
  h.format = readU32(p + 8);
  h.sequence = readU32(p + 12);
  h.parameter = readU32(p + 16);
  h.transportType = readU32(p + 20);
  h.payloadLength = readU32(p + 24);
  h.reserved = readU32(p + 28);
  return h;
}

void writeAppHeader(uint8_t *p, const AppHeader &h) {
  // Signed fields keep their bit pattern: -1 is written as FF FF FF FF and readAppHeader casts it
  // back to -1.
  const int32_t w[7] = {h.sessionId, h.messageType, h.param1,      h.param2,
                        h.param3,    h.reserved,    h.deliveryMode};
  for (int i = 0; i < 7; ++i)
    writeU32(p + 4 * i, static_cast<uint32_t>(w[i]));
}

AppHeader readAppHeader(const uint8_t *p) {
  AppHeader h;
  h.sessionId = static_cast<int32_t>(readU32(p));
  h.messageType = static_cast<int32_t>(readU32(p + 4));
  h.param1 = static_cast<int32_t>(readU32(p + 8));
  h.param2 = static_cast<int32_t>(readU32(p + 12));
  h.param3 = static_cast<int32_t>(readU32(p + 16));
  h.reserved = static_cast<int32_t>(readU32(p + 20));
  h.deliveryMode = static_cast<int32_t>(readU32(p + 24));
  return h;
}

void writeStreamHeader(uint8_t *p, const StreamHeader &h) {
  writeU32(p, h.streamId);
  writeU32(p + 4, h.streamType);
  // The default sourceSlot of -1 travels as 0xFFFFFFFF.
  writeU32(p + 8, static_cast<uint32_t>(h.sourceSlot));
  writeU32(p + 12, static_cast<uint32_t>(h.sinkSlot));
  writeU32(p + 16, h.reserved);
  writeU32(p + 20, h.sourcePosition);
}

StreamHeader readStreamHeader(const uint8_t *p) {
  StreamHeader h;
  h.streamId = readU32(p);
  h.streamType = readU32(p + 4);
  h.sourceSlot = static_cast<int32_t>(readU32(p + 8));
  h.sinkSlot = static_cast<int32_t>(readU32(p + 12));
  h.reserved = readU32(p + 16);
  h.sourcePosition = readU32(p + 20);
  return h;
}

} // namespace Farmlink
