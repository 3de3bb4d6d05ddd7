// Dispatch of received frames, the stream tables and the stream protocol.

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "plugins/farmlink/platform/HostName.h"
#include "plugins/farmlink/transport/NetManager.h"
#include "znutils/core/PStream.h"

namespace Farmlink {

namespace {

// More open streams than this on one side are refused.
constexpr size_t kMaxStreamSlots = 1024;

// Kept apart from the buffer frames are built in: SendNetMessage copies the chunk from here into
// its frame on the same thread, and with one shared buffer the frame header would overwrite the
// chunk. Null when the allocation failed.
uint8_t *chunkBuffer() {
  thread_local std::unique_ptr<uint8_t[]> buffer;
  if (!buffer)
    buffer.reset(new (std::nothrow) uint8_t[kStreamHeaderSize + kMaxChunk]);
  return buffer.get();
}

// The slot at `index` when it is in the table, in use and opened by
// `connection`; else null.
template <class Slot>
Slot *ownedSlot(std::vector<Slot> &table, int index, const ConnectionId &connection) {
  // Slot numbers arrive from the peer, and -1 stands for a slot not yet assigned, so the sign is
  // tested before the cast to size_t.
  if (index < 0 || index >= static_cast<int>(table.size()))
    return nullptr;
  Slot &slot = table[static_cast<size_t>(index)];
  return slot.used && slot.connection == connection ? &slot : nullptr;
}

} // namespace

// Stores a copy in the first free slot, or appends one. Slots are freed in place and not erased,
// because the index travels to the peer in the stream header and must keep meaning the same
// stream. Callers hold streamLock_; appending can move the table, so slot pointers taken before
// the call are no longer valid.
int ZNNetMan::putSlot(std::vector<StreamSlot> &table, const StreamSlot &slot) {
  for (size_t i = 0; i < table.size(); ++i)
    if (!table[i].used) {
      table[i] = slot;
      table[i].used = true;
      return static_cast<int>(i);
    }
  // Reached only when no slot is free, so the table size equals the number of open streams here.
  if (table.size() >= kMaxStreamSlots)
    return -1;
  table.push_back(slot);
  table.back().used = true;
  return static_cast<int>(table.size() - 1);
}

// Routes one received message by its transport type. The answer is 1 only when the callback
// answered 1 to an application message; everything else, dropped messages included, gives 0. Each
// case checks that the payload holds its fixed header, because the handlers read that header
// without testing again.
int ZNNetMan::dispatch(const NetMessage &m) {
  NMCallback *cb = callback();
  if (!cb)
    return 0;
  const bool datagram = m.connection == Zuno::BROADCAST_PEER;
  uint8_t peer[4];
  std::memcpy(peer, m.peer, 4);
  if (!datagram) {
    const ConnectionRecord r = connections_.find(m.connection);
    if (!r.hasSocket())
      return 0; // frames of unknown connections are dropped
    // TCP messages carry their peer's address like datagrams do.
    std::memcpy(peer, r.remoteAddress, 4);
  } else if (m.transportType != NET_APP_MESSAGE) {
    return 0; // datagrams carry announcements only
  }
  int result = 0;
  switch (m.transportType) {
  case NET_APP_MESSAGE:
    if (m.length >= kAppHeaderSize)
      dispatchApp(m, peer, &result);
    break;
  case NET_STREAM_START:
    if (m.length >= kStreamHeaderSize)
      dispatchStreamStart(m);
    break;
  case NET_STREAM_NEXT:
    if (m.length >= kStreamHeaderSize)
      dispatchStreamNext(m, readStreamHeader(m.payload));
    break;
  case NET_STREAM_CHUNK:
    if (m.length >= kStreamHeaderSize)
      dispatchStreamChunk(m);
    break;
  case NET_STREAM_END:
  case NET_STREAM_ERROR:
    if (m.length >= kStreamHeaderSize)
      dispatchStreamEnd(m, m.transportType == NET_STREAM_ERROR);
    break;
  case NET_HOST_NAME_REQUEST: {
    char name[513];
    uint32_t size = 512;
    // If the name cannot be read, size becomes 0 and a single zero byte is sent, which
    // dispatchHostName on the other side ignores. The array has one byte more than the size
    // offered, for the terminator.
    if (Platform::readComputerName(name, &size) != 0)
      size = 0;
    name[size] = 0;
    SendNetMessage(m.connection, NET_HOST_NAME, 0, name, size + 1);
    break;
  }
  case NET_HOST_NAME:
    dispatchHostName(m);
    break;
  default:
    break;
  }
  return result;
}

void ZNNetMan::dispatchApp(const NetMessage &m, const uint8_t peer[4], int *result) {
  const AppHeader h = readAppHeader(m.payload);
  AppMessage a;
  a.connection = m.connection;
  std::memcpy(a.peer, peer, 4);
  a.sessionId = h.sessionId;
  a.messageType = h.messageType;
  a.deliveryMode = h.deliveryMode;
  a.param1 = h.param1;
  a.param2 = h.param2;
  a.param3 = h.param3;
  // Cannot go below zero: dispatch has checked that the payload holds the application header.
  const uint32_t length = m.length - kAppHeaderSize;
  if (m.body) {
    // Received into a block of its own: handed up as it is.
    a.data = m.body->take(&a.charge);
    a.length = static_cast<int32_t>(length);
  } else if (length > 0) {
    // The payload belongs to the receiver's buffer, so the callback gets a copy of its own.
    // Without data, neither branch runs and no block is made.
    a.data = std::malloc(length);
    if (!a.data)
      return;
    std::memcpy(a.data, m.payload + kAppHeaderSize, length);
    a.length = static_cast<int32_t>(length);
  }
  NMCallback *cb = callback();
  if (cb && cb->onAppMessage(a) == 1)
    *result = 1;
  a.charge.release(a.data);
}

void ZNNetMan::dispatchHostName(const NetMessage &m) {
  if (m.length == 0 || m.payload[0] == 0)
    return;
  char name[64];
  uint32_t n = 0;
  // The name need not be terminated by the sender: the message length bounds the loop too. A name
  // of 80 characters is cut to its first 63 plus the terminator.
  while (n < 63 && n < m.length && m.payload[n] != 0) {
    name[n] = static_cast<char>(m.payload[n]);
    ++n;
  }
  name[n] = 0;
  std::lock_guard<std::mutex> guard(hostLock_);
  for (auto it = hosts_.rbegin(); it != hosts_.rend(); ++it)
    if (it->id == m.connection) {
      std::memcpy(it->name, name, n + 1);
      return;
    }
}

// Opens the source for a peer's request, gives it a slot and sends the first chunk at once. With
// parameter 1 the stream header is followed by a 4-byte length and that many request bytes; a
// request of 10 bytes thus needs a payload of at least kStreamHeaderSize + 14.
void ZNNetMan::dispatchStreamStart(const NetMessage &m) {
  StreamHeader h = readStreamHeader(m.payload);
  const uint8_t *request = nullptr;
  uint32_t requestLength = 0;
  if (m.parameter == 1) {
    if (m.length < kStreamHeaderSize + 4)
      return;
    requestLength = readU32(m.payload + kStreamHeaderSize);
    // The request must lie inside the payload (checked in 64 bits).
    if (static_cast<uint64_t>(requestLength) + kStreamHeaderSize + 4 > m.length)
      return;
    request = m.payload + kStreamHeaderSize + 4;
  }
  NMCallback *cb = callback();
  // The last argument tells the callback the direction: false here for a source to read from, true
  // in RequestStream for a sink to write to.
  ZnUtils::PStream *stream =
      cb ? cb->openStream(m.connection, h.streamId, h.streamType, request,
                     static_cast<int32_t>(requestLength), false)
         : nullptr;
  std::unique_lock<std::recursive_mutex> lock(streamLock_);
  StreamSlot slot;
  slot.stream = stream;
  slot.type = h.streamType;
  slot.id = h.streamId;
  slot.connection = m.connection;
  // A null stream gets a slot as well; dispatchStreamNext then finds no stream in it, answers the
  // peer and frees the slot again.
  const int index = putSlot(sources_, slot);
  if (index < 0) {
    lock.unlock();
    if (stream && cb)
      cb->onStreamDone({m.connection, h.streamId, h.streamType}, stream, 1);
    // The peer's own header is echoed, since its sinkSlot is what lets the requester find and end
    // the waiting sink.
    SendNetMessage(m.connection, NET_STREAM_ERROR, 0, m.payload, kStreamHeaderSize);
    return;
  }
  if (stream)
    stream->Open();
  h.sourceSlot = index;
  // The lock is still held and is taken a second time inside, which works only because the mutex
  // is recursive. The index put into the header returns with each NEXT and leads back to this
  // slot.
  dispatchStreamNext(m, h);
}

// Answers one request with one chunk, or ends the stream when nothing is left. The sink asks again
// only after writing a chunk, so the receiver sets the pace. A source of two and a half times
// kMaxChunk, if its reads come back full, gives two full chunks and a half one; the fourth request
// finds nothing left and sends NET_STREAM_END.
void ZNNetMan::dispatchStreamNext(const NetMessage &m, const StreamHeader &header) {
  StreamHeader h = header;
  std::unique_lock<std::recursive_mutex> lock(streamLock_);
  const int index = h.sourceSlot;
  // A slot outside the table, a free one, or one that another connection
  // opened is a slot without stream: only the peer that started a stream
  // may read it.
  StreamSlot *slot = ownedSlot(sources_, index, m.connection);
  ZnUtils::PStream *stream = slot ? slot->stream : nullptr;
  bool failed = stream == nullptr;
  if (stream) {
    const int64_t left = stream->getSize() - stream->getPosition();
    if (left > 0) {
      uint8_t *buffer = chunkBuffer();
      const int32_t want = static_cast<int32_t>(left < kMaxChunk ? left : kMaxChunk);
      int32_t got = 0;
      if (buffer) {
        ZnUtils::ErrorCode e = stream->Read(buffer + kStreamHeaderSize, want, &got);
        (void)e;
      }
      // The byte count decides, not the error code: a short read is sent as it is, and the next
      // request continues from the stream's own position.
      if (got > 0) {
        // Kept in 32 bits, so it wraps for sources past 4 GiB; reading does not depend on it, as
        // the position sent back is not used here.
        h.sourcePosition = static_cast<uint32_t>(stream->getPosition());
        writeStreamHeader(buffer, h);
        lock.unlock();
        SendNetMessage(m.connection, NET_STREAM_CHUNK, 0, buffer,
                       kStreamHeaderSize + static_cast<uint32_t>(got));
        return;
      }
      failed = true; // a source that stops giving bytes ends the stream
    }
  }
  uint8_t echo[kStreamHeaderSize];
  writeStreamHeader(echo, h);
  // A read that gave nothing is reported as an error. With no stream at all, only type 0x2000 gets
  // the error and other types get a plain end, while the local callback is told of a failure in
  // both cases.
  const bool error = failed && (stream != nullptr || h.streamType == 0x2000);
  SendNetMessage(m.connection, error ? NET_STREAM_ERROR : NET_STREAM_END, 0, echo, kStreamHeaderSize);
  if (stream)
    stream->Close();
  if (slot)
    *slot = StreamSlot{};
  lock.unlock();
  // The stream can be null here, when none was opened or the slot was not this peer's.
  if (NMCallback *cb = callback())
    cb->onStreamDone({m.connection, h.streamId, h.streamType}, stream, failed ? 1 : 0);
}

// Writes a chunk to its sink and asks for the next by echoing the header, which carries the
// sourceSlot the other side needs. A failed or partial write ends the stream as failed.
void ZNNetMan::dispatchStreamChunk(const NetMessage &m) {
  const StreamHeader h = readStreamHeader(m.payload);
  std::unique_lock<std::recursive_mutex> lock(streamLock_);
  StreamSlot *slot = ownedSlot(sinks_, h.sinkSlot, m.connection);
  if (!slot || !slot->stream)
    return;
  const int32_t length = static_cast<int32_t>(m.length - kStreamHeaderSize);
  int32_t written = 0;
  ZnUtils::ErrorCode e = slot->stream->Write(m.payload + kStreamHeaderSize, length, &written);
  if (!e && written == length) {
    slot->bytes += static_cast<uint64_t>(length);
    SendNetMessage(m.connection, NET_STREAM_NEXT, 0, m.payload, kStreamHeaderSize);
    return;
  }
  lock.unlock();
  // The slot is looked up again there, because it may have been freed once the lock was released.
  dispatchStreamEnd(m, true);
}

void ZNNetMan::dispatchStreamEnd(const NetMessage &m, bool failed) {
  const StreamHeader h = readStreamHeader(m.payload);
  std::unique_lock<std::recursive_mutex> lock(streamLock_);
  // A slot outside the table, a free one, or another connection's is left
  // alone and told nobody: its notice would end a wait for another stream
  // as if that stream had arrived.
  StreamSlot *owned = ownedSlot(sinks_, h.sinkSlot, m.connection);
  if (!owned)
    return;
  StreamSlot &slot = *owned;
  ZnUtils::PStream *stream = slot.stream;
  if (stream)
    stream->Close();
  // Copied out before the reset wipes the slot; the reference must not be used after the unlock
  // either.
  const StreamNotice notice{slot.connection, slot.id, slot.type};
  slot = StreamSlot{};
  lock.unlock();
  if (NMCallback *cb = callback())
    cb->onStreamDone(notice, stream, failed ? 1 : 0);
}

// Registers a sink and sends the start request. Answers 0 once the request is out; the outcome
// then comes through onStreamDone.
int ZNNetMan::RequestStream(ConnectionId peer, uint32_t streamId, uint32_t streamType,
                            const void *request, uint32_t requestLength, ZnUtils::PStream *sink) {
  // This return gives no notice, so a sink passed in stays with the caller. Failures after the
  // slot is requested hand it to onStreamDone instead.
  if (findHost(peer) < 0)
    return -1;
  NMCallback *cb = callback();
  if (!sink) {
    sink = cb ? cb->openStream(peer, streamId, streamType, static_cast<const uint8_t *>(request),
                               static_cast<int32_t>(requestLength), true)
              : nullptr;
    if (!sink)
      return -1;
  }
  std::vector<uint8_t> payload(kStreamHeaderSize + (request ? 4 + requestLength : 0));
  std::unique_lock<std::recursive_mutex> lock(streamLock_);
  StreamSlot slot;
  slot.stream = sink;
  slot.type = streamType;
  slot.id = streamId;
  slot.connection = peer;
  // The slot must exist before the request leaves: its index is part of the header, and the first
  // chunk may arrive on another thread at once. The lock is kept over the send for the same
  // reason.
  const int index = putSlot(sinks_, slot);
  bool ok = index >= 0;
  // A sink passed in may already be open and is then not opened again.
  if (ok && !sink->isOpen()) {
    ZnUtils::ErrorCode e = sink->Open();
    ok = !e;
  }
  int result = -1;
  if (ok) {
    StreamHeader h;
    h.streamId = streamId;
    h.streamType = streamType;
    // No source slot exists yet; the peer overwrites this with its own index when it handles the
    // start.
    h.sourceSlot = -1;
    h.sinkSlot = index;
    writeStreamHeader(payload.data(), h);
    if (request) {
      writeU32(payload.data() + kStreamHeaderSize, requestLength);
      if (requestLength)
        std::memcpy(payload.data() + kStreamHeaderSize + 4, request, requestLength);
    }
    result = SendNetMessage(peer, NET_STREAM_START, request ? 1 : 0, payload.data(),
                            static_cast<uint32_t>(payload.size()));
    if (result == 0)
      return 0;
  }
  // Not started: the slot is freed and the sink handed back as failed.
  if (index >= 0)
    sinks_[static_cast<size_t>(index)] = StreamSlot{};
  lock.unlock();
  if (cb)
    cb->onStreamDone({peer, streamId, streamType}, sink, 1);
  return result;
}

// Ends the streams of one connection, or all of them for a null id. Streams are closed and slots
// freed under the lock, and the notices are collected and given afterwards, so a callback that
// starts or cancels streams cannot change a table while it is being walked.
void ZNNetMan::closeStreamsOf(ConnectionId id) {
  struct Done {
    StreamNotice notice;
    ZnUtils::PStream *stream;
  };
  std::vector<Done> done;
  {
    std::lock_guard<std::recursive_mutex> lock(streamLock_);
    // A lost connection fails its sinks first, then its sources; closing
    // everything goes the other way round, sources first.
    std::vector<StreamSlot> *const tables[2] = {id.isNull() ? &sources_ : &sinks_,
                                                id.isNull() ? &sinks_ : &sources_};
    for (std::vector<StreamSlot> *table : tables)
      for (StreamSlot &s : *table)
        if (s.used && (id.isNull() || s.connection == id)) {
          if (s.stream)
            s.stream->Close();
          done.push_back({{s.connection, s.id, s.type}, s.stream});
          s = StreamSlot{};
        }
    if (id.isNull()) {
      sinks_.clear();
      sources_.clear();
    }
  }
  NMCallback *cb = callback();
  for (const Done &d : done)
    if (cb && d.stream)
      cb->onStreamDone(d.notice, d.stream, 1);
}

int ZNNetMan::CloseAllStreams() {
  closeStreamsOf(ConnectionId{});
  return 0;
}

// Sums over all sinks with this id and type, whichever connection they belong to. A finished sink
// no longer counts, because freeing its slot drops its bytes.
uint64_t ZNNetMan::streamBytesArrived(uint32_t streamId, uint32_t streamType) {
  std::lock_guard<std::recursive_mutex> lock(streamLock_);
  uint64_t bytes = 0;
  for (const StreamSlot &s : sinks_)
    if (s.used && s.id == streamId && s.type == streamType)
      bytes += s.bytes;
  return bytes;
}

// Ends every sink with this id and type, on any connection, and reports each as failed after the
// lock is released. Sources are not touched.
void ZNNetMan::cancelStream(uint32_t streamId, uint32_t streamType) {
  std::vector<std::pair<StreamNotice, ZnUtils::PStream *>> done;
  {
    std::lock_guard<std::recursive_mutex> lock(streamLock_);
    for (StreamSlot &s : sinks_)
      if (s.used && s.id == streamId && s.type == streamType) {
        if (s.stream)
          s.stream->Close();
        done.push_back({{s.connection, s.id, s.type}, s.stream});
        s = StreamSlot{};
      }
  }
  NMCallback *cb = callback();
  for (auto &d : done)
    if (cb)
      cb->onStreamDone(d.first, d.second, 1);
}

} // namespace Farmlink
