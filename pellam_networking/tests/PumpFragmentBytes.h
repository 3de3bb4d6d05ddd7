#pragma once
// Fragments and chunks built byte by byte, for tests that feed a receiver
// what a peer (honest or not) could send.

#include <cstdint>
#include <string>
#include <vector>

#include "pellam_buffer.h"
#include "pellam_networking_private/PumpFragments.h"
#include "pellam_pump_session.h"

namespace PnTest {

using Bytes = std::vector<uint8_t>;

/// An attachment fragment of message id (code 64, priority 1): header,
/// prefix, for flags 0x80 a descriptor (size totalSize, count blocks of
/// length bytes from startBlock, the path), then length bytes of fill.
inline Bytes attachmentFragment(uint32_t number, uint32_t total, uint32_t id, uint32_t index, uint32_t count,
                                uint64_t totalSize, uint8_t flags, uint32_t length, uint8_t fill = 0x5A,
                                uint64_t messageId = 0xA000000100000000ull, const std::string &path = "f",
                                uint32_t startBlock = 0) {
  uint8_t h[Pellam::Networking::kMaxFragmentHeader];
  const size_t n = Pellam::Networking::writeFragmentHeader(h, 1, messageId, 64, number, total, length);
  Bytes b(h, h + n);
  auto put = [&](uint64_t v, int width) {
    for (int i = 0; i < width; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  put(id, 4);
  put(index, 4);
  put(count, 4);
  put(totalSize, 8);
  put(flags, 1);
  put(0, 3);
  if (flags & 0x80) {
    put(totalSize, 8);
    put(0, 8);
    put(startBlock, 4);
    put(count, 4);
    put(0, 4);
    put(length, 4);
    put(0, 1);
    put(path.size(), 1);
    put(0, 2);
    b.insert(b.end(), path.begin(), path.end());
  }
  b.resize(b.size() + length, fill);
  return b;
}

/// The body fragment of message id (code 64, priority 1) with total fragments.
inline Bytes bodyFragment(uint32_t total, const std::string &body = "", uint64_t messageId = 0xA000000100000000ull) {
  Pellam::Networking::OutgoingFragment0 f;
  f.messageId = messageId;
  f.code = 64;
  f.priority = 1;
  f.total = total;
  f.body.append(body.data(), body.size());
  Pellam::Buffer out;
  int failed = 0;
  f.write(out, nullptr, &failed);
  const size_t n = out.getLength();
  const auto *p = static_cast<const uint8_t *>(out.pullup(SIZE_MAX));
  return n ? Bytes(p, p + n) : Bytes();
}

/// One logical chunk (chunk ID given) holding the fragments back to back.
inline void appendChunk(Pellam::Buffer &wire, const std::vector<Bytes> &fragments, uint64_t chunkId) {
  using namespace Pellam::Networking;
  Pellam::Buffer payload;
  for (const Bytes &f : fragments) payload.append(f.data(), f.size());
  LogicalChunkHeader lc;
  LogicalChunkHeader::build(lc, payload, chunkId, nullptr, 0);
  uint8_t hb[kMaxChunkHeader];
  wire.append(hb, LogicalChunkHeader::write(lc, hb));
  wire.appendBuf(payload);
}

/// An in-process end whose callback table cuts memory attachments in pieces
/// of fragmentSize, for encoding messages as that end would send them.
struct EncodingSession {
  Pellam::Networking::PumpCallbacks callbacks;
  Pellam::Networking::PumpSessionRef cli, srv;
  explicit EncodingSession(uint32_t fragmentSize = 0x10000) {
    callbacks.attachmentFragmentSize = fragmentSize;
    Pellam::Networking::PumpSession::NewLocalPumpInfo info;
    info.cliToServerCallbacks = &callbacks;
    info.srvToClientCallbacks = &callbacks;
    Pellam::Err err;
    Pellam::Networking::PumpSession::NewInProcessLocal(err, info, cli, srv, nullptr);
  }
  const Pellam::Networking::PumpSession *get() const { return cli.get(); }
};

} // namespace PnTest
