// Random bytes as they would arrive on one TCP connection of a network
// manager: cut by the chop, checked by the parser, dispatched (streams,
// host names, application messages) and handled by a message handler.
// Bounded: the peer socket is non-blocking and drained, queues are emptied
// after every input.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "plugins/farmlink/dr/Thread.h"
#include "plugins/farmlink/transport/Chop.h"
#include "plugins/farmlink/transport/Parser.h"
#include "zuno/dr/BufferStream.h"

using namespace Farmlink;

namespace {

class FuzzThread final : public Thread {
public:
  ~FuzzThread() override { shutdown(); }
  int handleMessage(ThreadMessage &m) override { return m.type == TM_END_RENDER ? 1 : 0; }
  ZnUtils::PStream *getStream(ConnectionId, uint32_t, uint32_t, const uint8_t *, int32_t length,
                              bool asSink) override {
    if (asSink)
      return new Zuno::BufferStream;
    return new Zuno::BufferStream(std::vector<uint8_t>(static_cast<size_t>(length > 0 ? length % 3000000 : 10), 7));
  }
  using Thread::onStreamDone;
  void onStreamDone(ThreadMessage *record, uint32_t, ZnUtils::PStream *stream, int) override {
    delete static_cast<Zuno::BufferStream *>(stream);
    if (record)
      record->data = nullptr;
  }
};

struct Harness {
  FuzzThread thread;
  PParser *parser = nullptr;
  ConnectionId connection;
  int peer = -1;

  Harness() {
    thread.InitNM(&thread, 0, 0, 0, 0);
    int pair[2];
    socketpair(AF_UNIX, SOCK_STREAM, 0, pair);
    fcntl(pair[0], F_SETFL, O_NONBLOCK);
    fcntl(pair[1], F_SETFL, O_NONBLOCK);
    ConnectionRecord r;
    r.socket = pair[0];
    r.socketType = Platform::kSocketStream;
    r.remoteAddress[0] = 127;
    r.remoteAddress[3] = 1;
    r.shared = std::make_shared<ConnectionShared>();
    connection = thread.registerConnection(r);
    thread.parserConnected(connection);
    peer = pair[1];
    parser = thread.createParser();
  }

  void drain() {
    uint8_t buffer[65536];
    while (recv(peer, buffer, sizeof buffer, 0) > 0) {
    }
  }
};

Harness &harness() {
  static Harness *h = new Harness; // lives for the process
  return *h;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Harness &h = harness();
  // A sink in slot 0 for chunks and ends to land in.
  h.thread.RequestStream(h.connection, 0, 0x1000, nullptr, 0, nullptr);
  PChop *chop = h.parser->createChop();
  const uint8_t peer[4] = {127, 0, 0, 1};
  // The first byte picks the receive size, so frames split at many places.
  const size_t piece = size ? 1 + data[0] % 97 : 1;
  for (size_t at = size ? 1 : 0; at < size; at += piece) {
    const size_t n = size - at < piece ? size - at : piece;
    if (chop->feed(data + at, static_cast<int32_t>(n), h.connection, peer) == kFeedHostile)
      break;
    h.drain();
  }
  chop->feed(nullptr, 0, h.connection, peer);
  h.parser->destroyChop(chop);
  h.drain();
  h.thread.CloseAllStreams();
  h.thread.processQueued();
  return 0;
}
