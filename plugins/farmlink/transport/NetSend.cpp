// Frame building and sending of ZNNetMan.

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <vector>

#include "plugins/farmlink/transport/Broadcast.h"
#include "plugins/farmlink/transport/IpcChannel.h"
#include "plugins/farmlink/transport/NetManager.h"
#include "plugins/farmlink/util/DebugConsole.h"
#include "plugins/farmlink/util/DebugPrint.h"

namespace Farmlink {

namespace {

// Frames from 512 bytes up to the shared size are built in a buffer of the
// sending thread, kept between frames: no allocation per stream chunk, and
// senders to different peers do not wait for one another.
uint8_t *threadFrameBuffer() {
  // One buffer per thread means the next frame built on this thread overwrites the last one, so a
  // frame must be sent before its builder returns. If the allocation fails, null is returned and
  // the next call tries again.
  thread_local std::unique_ptr<uint8_t[]> buffer;
  if (!buffer)
    buffer.reset(new (std::nothrow) uint8_t[kSharedFrameBuffer]);
  return buffer.get();
}

} // namespace

// Called by both SendNetMessage forms when the broadcast peer has no socket yet. Two threads can
// both miss the socket; the lock with the second lookup makes the later one find it open and
// answer 0 instead of opening another.
int ZNNetMan::openBroadcastSocket() {
  std::lock_guard<std::mutex> guard(broadcastOpenLock_);
  if (connections_.find(Zuno::BROADCAST_PEER).hasSocket())
    return 0;
  Platform::Ipv4 destination = broadcastDestination(broadcastPort_);
  ConnectionId id;
  return openConnection(destination.address, broadcastPort_, Platform::kSocketDatagram, &id, 5000);
}

// Sends a whole frame over the record's channel or its socket. Answers 0 when every byte went out,
// -3 when a channel slice fails or the socket times out, and -1 when the connection has no shared
// state, is closing or fails otherwise.
int ZNNetMan::tsendBuffer(const ConnectionRecord &record, const uint8_t *buffer, uint32_t length) {
  if (!record.shared)
    return -1;
  // Held for the whole loop, not per piece: a frame may take several sends, and pieces of two
  // threads' frames would otherwise mix in the byte stream. The closing flag is tested under the
  // same lock.
  std::lock_guard<std::mutex> guard(record.shared->sendLock);
  if (record.shared->closing.load())
    return -1;
  uint32_t done = 0;
  while (done < length) {
    debugConsole().printLine("tsendBuffer - about to send");
    const uint32_t left = length - done;
    if (record.sendChannel) {
      const uint32_t n = left < IpcChannel::kMaxSlice ? left : IpcChannel::kMaxSlice;
      if (!record.sendChannel->writeSlice(buffer + done, n))
        return -3;
      done += n;
      continue;
    }
    const uint32_t n = left < static_cast<uint32_t>(kTcpSendPiece) ? left : kTcpSendPiece;
    int error = 0;
    // The socket may take fewer bytes than offered, so done grows by what was sent and the loop
    // offers the rest. An interrupted call leaves done as it is and repeats the same piece.
    const int64_t sent = Platform::sendSome(record.socket, buffer + done, n, &error);
    if (sent < 0) {
      if (error == Platform::kErrInterrupted)
        continue;
      // A blocking socket reports its send time-out as would-block here.
      if (error == Platform::kErrTimedOut || error == Platform::kErrWouldBlock)
        return -3;
      return -1;
    }
    done += static_cast<uint32_t>(sent);
  }
  return 0;
}

namespace {

// Picks the memory for one frame by its size: 511 bytes still fit the stack array, 512 go to the
// thread's buffer, and a frame of kSharedFrameBuffer bytes or more gets its own block, freed with
// the builder. Since frame may point into this very object, a builder must stay where it is after
// allocate.
struct FrameBuilder {
  uint8_t stack[512];
  std::unique_ptr<uint8_t[]> own;
  uint8_t *frame = nullptr;

  bool allocate(uint64_t total) {
    if (total < sizeof stack)
      frame = stack;
    else if (total < kSharedFrameBuffer)
      frame = threadFrameBuffer();
    else {
      own.reset(new (std::nothrow) uint8_t[static_cast<size_t>(total)]);
      frame = own.get();
    }
    return frame != nullptr;
  }
};

} // namespace

static int sendBuiltFrame(ZNNetMan *m, ConnectionId peer, const ConnectionRecord &r,
                          const uint8_t *frame, uint32_t total, int broadcastPort);

int ZNNetMan::SendNetMessage(ConnectionId peer, uint32_t transportType, uint32_t parameter,
                             const void *payload, uint32_t length) {
  debugConsole().printLine("SendNetMessage - entering");
  ConnectionRecord r = connections_.find(peer);
  if (!r.hasSocket()) {
    if (!(peer == Zuno::BROADCAST_PEER))
      return -1;
    const int opened = openBroadcastSocket();
    if (opened != 0)
      return opened;
    // The record was fetched before the socket existed, so it has to be looked up again.
    r = connections_.find(peer);
    if (!r.hasSocket())
      return -1;
  }
  const uint64_t total = static_cast<uint64_t>(length) + kFrameOverhead;
  // The sum is made in 64 bits: with a length of 0xFFFFFFFF a 32-bit total would wrap to
  // kFrameOverhead - 1 and the copy below would run past the buffer. A null payload is accepted
  // only with length 0.
  if (total > 0xFFFFFFFFull || (length > 0 && !payload))
    return -1;
  FrameBuilder b;
  if (!b.allocate(total))
    return -1;
  FrameHeader h;
  h.timeStamp = static_cast<uint32_t>(std::time(nullptr));
  // One counter serves all peers, and a number is used up even if the send then fails, so one peer
  // sees gaps in the sequence.
  h.sequence = sequence_.fetch_add(1);
  h.parameter = parameter;
  h.transportType = transportType;
  h.payloadLength = length;
  writeFrameHeader(b.frame, h);
  if (length)
    std::memcpy(b.frame + kFrameHeaderSize, payload, length);
  writeU32(b.frame + kFrameHeaderSize + length, FRAME_TRAILER);
  return sendBuiltFrame(this, peer, r, b.frame, static_cast<uint32_t>(total), broadcastPort_);
}

// Writes the application header straight between frame header and data, so the data is copied once
// instead of first being joined with its header into a payload.
int ZNNetMan::SendNetMessage(ConnectionId peer, const AppHeader &header, const void *data,
                             uint32_t length) {
  debugConsole().printLine("SendNetMessage(1) - entering");
  ConnectionRecord r = connections_.find(peer);
  if (!r.hasSocket()) {
    if (!(peer == Zuno::BROADCAST_PEER))
      return -1;
    const int opened = openBroadcastSocket();
    if (opened != 0)
      return opened;
    r = connections_.find(peer);
    if (!r.hasSocket())
      return -1;
  }
  const uint64_t payload = static_cast<uint64_t>(length) + kAppHeaderSize;
  const uint64_t total = payload + kFrameOverhead;
  if (total > 0xFFFFFFFFull || (length > 0 && !data))
    return -1;
  FrameBuilder b;
  if (!b.allocate(total))
    return -1;
  FrameHeader h;
  h.timeStamp = static_cast<uint32_t>(std::time(nullptr));
  h.sequence = sequence_.fetch_add(1);
  h.transportType = NET_APP_MESSAGE;
  // The payload is smaller than the total, which was just checked to fit 32 bits, so the cast
  // loses nothing.
  h.payloadLength = static_cast<uint32_t>(payload);
  writeFrameHeader(b.frame, h);
  writeAppHeader(b.frame + kFrameHeaderSize, header);
  if (length)
    std::memcpy(b.frame + kFrameHeaderSize + kAppHeaderSize, data, length);
  writeU32(b.frame + kFrameHeaderSize + payload, FRAME_TRAILER);
  return sendBuiltFrame(this, peer, r, b.frame, static_cast<uint32_t>(total), broadcastPort_);
}

// Sends a message without data, in delivery mode 1, to one host or to all. Answers -2 when all are
// asked for and there are none, and -1 when the peer is unknown or at least one send failed; a
// failure does not keep the remaining hosts from getting theirs.
int ZNNetMan::SendMessage(ConnectionId peer, int32_t session, int32_t type, int32_t param1,
                          int32_t param2) {
  std::vector<HostRecord> targets;
  {
    // The targets are copied under the lock and served after it is released, so a slow peer does
    // not block others that need the host list.
    std::lock_guard<std::mutex> guard(hostLock_);
    if (peer == Zuno::ALL_PEERS) {
      if (hosts_.empty())
        return -2;
      targets = hosts_;
    } else {
      // Searched from the back, so the last entry with this id is the one used.
      for (auto it = hosts_.rbegin(); it != hosts_.rend(); ++it)
        if (it->id == peer) {
          targets.push_back(*it);
          break;
        }
      if (targets.empty())
        return -1;
    }
  }
  int result = 0;
  for (const HostRecord &h : targets) {
    AppHeader a;
    a.sessionId = session;
    a.messageType = type;
    a.param1 = param1;
    a.param2 = param2;
    a.deliveryMode = 1;
    const int r = SendNetMessage(h.id, a, nullptr, 0);
    if (r != 0) {
      debugPrint("[ZNNetMan] SendMessage error: %i\n", r);
      result = -1;
    }
  }
  return result;
}

// Works like the shorter form but carries param3 and data and uses delivery mode 0. Only the ids
// are copied out of the host list, as the sends need nothing else.
int ZNNetMan::SendMessage(ConnectionId peer, int32_t session, int32_t type, int32_t param1,
                          int32_t param2, int32_t param3, const void *data, uint32_t length) {
  std::vector<ConnectionId> targets;
  {
    std::lock_guard<std::mutex> guard(hostLock_);
    if (peer == Zuno::ALL_PEERS) {
      if (hosts_.empty())
        return -2;
      for (const HostRecord &h : hosts_)
        targets.push_back(h.id);
    } else {
      for (auto it = hosts_.rbegin(); it != hosts_.rend(); ++it)
        if (it->id == peer) {
          targets.push_back(it->id);
          break;
        }
      if (targets.empty())
        return -1;
    }
  }
  int result = 0;
  for (ConnectionId id : targets) {
    AppHeader a;
    a.sessionId = session;
    a.messageType = type;
    a.param1 = param1;
    a.param2 = param2;
    a.param3 = param3;
    a.deliveryMode = 0;
    const int r = SendNetMessage(id, a, data, length);
    if (r != 0) {
      debugPrint("[ZNNetMan] SendMessage error: %i\n", r);
      result = -1;
    }
  }
  return result;
}

int ZNNetMan::BroadcastMessage(int32_t session, int32_t type, int32_t param1, int32_t param2,
                               int32_t param3) {
  AppHeader a;
  a.sessionId = session;
  a.messageType = type;
  a.param1 = param1;
  a.param2 = param2;
  a.param3 = param3;
  a.deliveryMode = 2;
  // Every failure code of the send, including those from opening the socket, becomes -1 here.
  return SendNetMessage(Zuno::BROADCAST_PEER, a, nullptr, 0) == 0 ? 0 : -1;
}

static int sendBuiltFrame(ZNNetMan *m, ConnectionId peer, const ConnectionRecord &r,
                          const uint8_t *frame, uint32_t total, int broadcastPort) {
  // A broadcast goes out as one datagram, never in pieces, and counts as sent once it is handed
  // over. Other peers go through tsendBuffer, which takes the send lock itself.
  if (peer == Zuno::BROADCAST_PEER) {
    std::lock_guard<std::mutex> guard(r.shared->sendLock);
    Platform::sendDatagram(r.socket, frame, total, broadcastDestination(broadcastPort));
    return 0;
  }
  return m->tsendBuffer(r, frame, total);
}

} // namespace Farmlink
