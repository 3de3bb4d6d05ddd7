// Feeds arbitrary bytes to the server's upstream handling as one POST body:
// the chunk header checks (chunk ID, secret, checksum) in front of the
// session's receive path, for a session that requires secrets, checksums,
// both or neither. The first byte picks the requirements and whether the
// chunk ID in the query matches 1 or the header's own.
#include <cstddef>
#include <cstdint>
#include <event2/event.h>

#include "FuzzMessage.h"
#include "pellam_networking_private/PumpServerSide.h"

using namespace Pellam;
using namespace Pellam::Networking;
using PumpFuzz::FuzzMessage;

namespace {

constexpr uint64_t kSecret = 0x0102030405060708ull;

struct World {
  HttpServer server; // never started: posted teardowns complete at once
  ServerPumpEndpoint *endpoint = new ServerPumpEndpoint("/p/", nullptr);
  ServerWorker worker;
  ServerConnectionRecord connection;
  World() {
    Err err;
    server.addEndpoint(err, endpoint);
    worker.server = &server;
    worker.base = event_base_new();
    connection.worker = &worker;
  }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static World *world = new World();
  if (size < 1) return 0;
  PumpCallbacks cb;
  cb.MessageFactory = [](const PumpSession *, void *, MessageCode c) -> Message * { return new FuzzMessage(c); };
  uint32_t flags = 0;
  if (data[0] & 1) flags |= IncomingPumpConnectionRequest::PCR_SecretIds;
  if (data[0] & 2) flags |= IncomingPumpConnectionRequest::PCR_PayloadChecksums;
  auto *session = new PumpServerSide(&cb, nullptr, 7, kSecret, flags, world->endpoint, &world->connection, nullptr);
  PumpSessionRef ref;
  ref.set(session);
  Buffer body;
  body.append(data + 1, size - 1);
  uint64_t cid = 1;
  if ((data[0] & 4) && size >= 15 && data[1] == 0xB4 && (data[2] & 4)) {
    cid = 0;
    for (int i = 7; i >= 0; --i) cid = (cid << 8) | data[7 + i];
    if (!cid) cid = 1;
  }
  char text[1024];
  session->processUpstreamBody(body, cid, text, sizeof text);
  ref.reset(); // finalizes and frees the session
  return 0;
}
