/*
 * Checks each received frame against its own header and hands it to the network manager as a
 * message. A frame arrives either whole or as its headers plus a separately received body, and
 * both forms end in the manager's dispatch. The manager pointer is atomic and may be cleared by
 * detach while frames still come in, so each method loads it once and works with that copy.
 */
#include "plugins/farmlink/transport/Parser.h"

#include <cstring>

#include "plugins/farmlink/transport/Chop.h"
#include "plugins/farmlink/transport/Frame.h"
#include "plugins/farmlink/transport/NetManager.h"

namespace Farmlink {
namespace {

// The message a frame's header announces, its payload starting at `payload`.
NetMessage messageOf(const FrameHeader &h, ConnectionId id, const uint8_t *peer, const uint8_t *payload) {
  // The payload is not copied, so the message is valid only as long as the caller's frame bytes.
  NetMessage message;
  message.sequence = h.sequence;
  message.connection = id;
  std::memcpy(message.peer, peer, 4);
  message.transportType = h.transportType;
  message.parameter = h.parameter;
  message.payload = payload;
  message.length = h.payloadLength;
  return message;
}

} // namespace

// The base hooks refuse with -1. ZNNetParser overrides them but keeps the creation and destruction
// of chops below.
int PParser::onConnected(ConnectionId, int, PChop *) { return -1; }
int PParser::onDisconnected(ConnectionId, int, PChop *) { return -1; }
int PParser::onFrame(const uint8_t *, int64_t, ConnectionId, PChop *, const uint8_t *) { return -1; }
int PParser::onBody(const uint8_t *, int64_t, MessageData, ConnectionId, PChop *, const uint8_t *) {
  return -1;
}
void PParser::onBadData(const uint8_t *, int64_t, ConnectionId, PChop *) {}
PChop *PParser::createChop() { return new PQueueChop(this); }
void PParser::destroyChop(PChop *chop) { delete chop; }

int ZNNetParser::onConnected(ConnectionId id, int flag, PChop *) {
  ZNNetMan *m = manager_.load();
  // Only flag 0 reaches the manager; other flags and a detached parser count as handled.
  if (flag != 0 || !m)
    return 0;
  return m->parserConnected(id);
}

int ZNNetParser::onDisconnected(ConnectionId id, int flag, PChop *) {
  ZNNetMan *m = manager_.load();
  if (flag != 0 || !m)
    return 0;
  return m->parserDisconnected(id);
}

int ZNNetParser::onFrame(const uint8_t *frame, int64_t lengthToTrailer, ConnectionId id, PChop *,
                         const uint8_t peer[4]) {
  // The header is read from these bytes, so a shorter frame must be turned away first.
  if (lengthToTrailer < static_cast<int64_t>(kFrameHeaderSize))
    return 0;
  const FrameHeader h = readFrameHeader(frame);
  if (h.magic != FRAME_MAGIC || h.format != FRAME_FORMAT)
    return 0;
  ZNNetMan *m = manager_.load();
  if (!m)
    return -3;
  // The length must match exactly: with 100 bytes between header and trailer, a payloadLength of
  // 99 or 101 gets the frame ignored.
  if (lengthToTrailer - static_cast<int64_t>(kFrameHeaderSize) != static_cast<int64_t>(h.payloadLength))
    return 0;
  NetMessage message = messageOf(h, id, peer, frame + kFrameHeaderSize);
  return m->dispatch(message) == 1 ? 1 : 0;
}

int ZNNetParser::onBody(const uint8_t *prefix, int64_t prefixLength, MessageData body, ConnectionId id,
                        PChop *, const uint8_t peer[4]) {
  constexpr int64_t kHeaders = kFrameHeaderSize + kAppHeaderSize;
  // The prefix must be exactly both headers, as the application header is read from it later.
  if (prefixLength != kHeaders)
    return 0;
  const FrameHeader h = readFrameHeader(prefix);
  if (h.magic != FRAME_MAGIC || h.format != FRAME_FORMAT || h.transportType != NET_APP_MESSAGE)
    return 0;
  ZNNetMan *m = manager_.load();
  if (!m)
    return -3;
  if (kAppHeaderSize + body.length() != static_cast<int64_t>(h.payloadLength))
    return 0;
  // Only the application header lies at this address although the length counts the whole payload;
  // the rest must be taken from the body.
  NetMessage message = messageOf(h, id, peer, prefix + kFrameHeaderSize);
  // Points to this call's parameter, so the body has to be taken before dispatch returns.
  message.body = &body;
  return m->dispatch(message) == 1 ? 1 : 0;
}

} // namespace Farmlink
