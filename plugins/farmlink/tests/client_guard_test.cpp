// A raw render server talking to a real render client: the client serves
// files, hashes and file lists only for the assets of its running session.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <dirent.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "plugins/farmlink/dr/DrApi.h"
#include "plugins/farmlink/dr/Messages.h"
#include "plugins/farmlink/transport/Frame.h"
#include "support/TestSupport.h"
#include "zuno/dr/ScriptedRenderer.h"

using namespace Farmlink;
using namespace Farmlink::Test;

namespace {

// A frame on the wire is a 32-byte header, the payload and a 4-byte trailer, 36 bytes besides the
// payload. The header holds the type at offset 20 and the payload length at 24.
struct RawFrame {
  uint32_t type;
  std::vector<uint8_t> payload;
};

// Reads whole frames from a socket, with a deadline.
class RawPeer {
public:
  explicit RawPeer(int s) : s_(s) {
    // Each recv gives up after 200 ms, the step by which next() counts its waiting time.
    timeval tv{0, 200000};
    setsockopt(s_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  bool next(RawFrame *out, int ms = 5000) {
    // Each pass counts as 200 ms even if data came sooner, so the default 5000 allows 25 passes.
    // Bytes beyond the first whole frame stay in buffer_ for the next call.
    for (int waited = 0; waited < ms; waited += 200) {
      if (buffer_.size() >= 36) {
        const uint32_t n = readU32(buffer_.data() + 24);
        if (buffer_.size() >= 36 + static_cast<size_t>(n)) {
          out->type = readU32(buffer_.data() + 20);
          out->payload.assign(buffer_.begin() + 32, buffer_.begin() + 32 + n);
          buffer_.erase(buffer_.begin(), buffer_.begin() + 36 + n);
          return true;
        }
      }
      uint8_t chunk[65536];
      const ssize_t got = recv(s_, chunk, sizeof chunk, 0);
      if (got > 0)
        buffer_.insert(buffer_.end(), chunk, chunk + got);
      else if (got == 0)
        return false;
    }
    return false;
  }
  void send(uint32_t type, uint32_t parameter, const std::vector<uint8_t> &payload) {
    // A 10-byte payload makes a 46-byte frame with its trailer at offset 42.
    std::vector<uint8_t> f(36 + payload.size());
    FrameHeader h;
    h.transportType = type;
    h.parameter = parameter;
    h.payloadLength = static_cast<uint32_t>(payload.size());
    writeFrameHeader(f.data(), h);
    std::memcpy(f.data() + 32, payload.data(), payload.size());
    writeU32(f.data() + 32 + payload.size(), FRAME_TRAILER);
    ::send(s_, f.data(), f.size(), 0);
  }
  // Application messages are nested: a 28-byte header with session and type, then the data, all as
  // the payload of one NET_APP_MESSAGE frame.
  void sendApp(int32_t session, int32_t type, const std::vector<uint8_t> &data) {
    std::vector<uint8_t> p(28 + data.size());
    AppHeader a;
    a.sessionId = session;
    a.messageType = type;
    writeAppHeader(p.data(), a);
    std::memcpy(p.data() + 28, data.data(), data.size());
    send(NET_APP_MESSAGE, 0, p);
  }

private:
  int s_;
  std::vector<uint8_t> buffer_;
};

// Builds the payload that asks for a file as a stream: 24 bytes of stream header, the length of
// the request, then the request. For the path "/a" the request is 12 + 3 + 2 = 17 bytes and the
// payload 45; the last two bytes stay zero.
std::vector<uint8_t> assetStart(int32_t session, const std::string &path) {
  std::vector<uint8_t> request(12 + path.size() + 1 + 2);
  writeU32(request.data(), 1);
  writeU32(request.data() + 4, static_cast<uint32_t>(path.size() + 1));
  writeU32(request.data() + 8, 2);
  std::memcpy(request.data() + 12, path.c_str(), path.size() + 1);
  std::vector<uint8_t> payload(28 + request.size());
  StreamHeader h;
  h.streamId = static_cast<uint32_t>(session);
  h.streamType = kStreamAsset;
  writeStreamHeader(payload.data(), h);
  writeU32(payload.data() + 24, static_cast<uint32_t>(request.size()));
  std::memcpy(payload.data() + 28, request.data(), request.size());
  return payload;
}

std::vector<uint8_t> hashRequest(const std::string &path) {
  std::vector<uint8_t> q(12 + path.size() + 1);
  writeU32(q.data(), static_cast<uint32_t>(path.size() + 14));
  writeU32(q.data() + 4, 1);
  writeU32(q.data() + 8, static_cast<uint32_t>(path.size() + 1));
  std::memcpy(q.data() + 12, path.c_str(), path.size() + 1);
  return q;
}

// Plays the server by hand: it accepts the client's connection, learns the session id from the
// start message, sends permitted and forbidden requests, and checks each answer. A second part
// floods the client with stream starts to check the limit on open streams.
TEST(ClientGuard, ServesOnlyTheAssetsOfItsSession) {
  // The fixed port 20204 can't clash with other programs inside a network namespace of the test's
  // own.
  if (!privateNetwork())
    GTEST_SKIP() << "no network namespace here";
  char dir[] = "/tmp/farmlink_guard_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string work = dir;
  const std::string asset = work + "/tex.bin", secret = work + "/secret.txt";
  std::ofstream(asset) << "asset-bytes";
  std::ofstream(secret) << "secret";
  // The scene names tex.bin alone; secret.txt lies beside it in the same directory, so being near
  // an asset must not be enough to be served.
  std::ofstream(work + "/scene.txt") << "frames 1\nasset " << asset << "\n";

  FILE *sinkFile = std::fopen("/dev/null", "w");
  Zuno::JsonLog log(sinkFile, "client");
  Zuno::ScriptedRenderer renderer(Zuno::ScriptedRenderer::Role::Client, log);
  std::string error;
  ASSERT_TRUE(renderer.loadScene(work + "/scene.txt", &error));

  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(20204);
  at.sin_addr.s_addr = htonl(0x7F000001);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&at), sizeof at), 0);
  ASSERT_EQ(listen(listener, 4), 0);

  Zuno::ZunoDR1API *api = nullptr;
  initClient(&renderer, &renderer, &api, 20204, &log, nullptr, 0, 0, nullptr);
  Zuno::DrHostTable hosts;
  Zuno::DrHost h;
  h.address.octets[0] = 127;
  h.address.octets[3] = 1;
  h.port = 20204;
  hosts.append(h);
  // Started on a second thread so that this one can wait in accept meanwhile.
  std::thread start([&] { api->startDR(&renderer, hosts, 1, &log); });
  const int s = accept(listener, nullptr, nullptr);
  ASSERT_GE(s, 0);
  start.join();
  RawPeer peer(s);
  int32_t session = 0;
  RawFrame f;
  // Frames ahead of the start message are dropped. The session id is the first word of the
  // application header and the message type the second.
  while (session == 0 && peer.next(&f))
    if (f.type == NET_APP_MESSAGE && static_cast<int32_t>(readU32(f.payload.data() + 4)) == TM_START_RENDER)
      session = static_cast<int32_t>(readU32(f.payload.data()));
  ASSERT_NE(session, 0);

  // Not an asset of the scene, a path of another session, then the asset.
  peer.send(NET_STREAM_START, 1, assetStart(session, secret));
  peer.send(NET_STREAM_START, 1, assetStart(session + 2, asset));
  peer.send(NET_STREAM_START, 1, assetStart(session, asset));
  peer.sendApp(session, TM_GET_ASSET_HASH, hashRequest(secret));
  peer.sendApp(session, TM_GET_ASSET_HASH, hashRequest(asset));
  const std::string pattern = work + "/*";
  peer.sendApp(session, TM_GET_FILE_LIST_IN_DIR_WILDCARD,
               std::vector<uint8_t>(pattern.c_str(), pattern.c_str() + pattern.size() + 1));
  int errors = 0;
  std::string chunk;
  std::vector<std::pair<uint32_t, uint32_t>> hashes; // result, length
  std::string list;
  // Answers of different kinds may arrive in any order, so each kind is gathered by itself. The
  // loop ends once two errors, a chunk, two hashes and a list are there, or when next() gives up;
  // the checks below then show what is missing.
  while ((errors < 2 || chunk.empty() || hashes.size() < 2 || list.empty()) && peer.next(&f)) {
    if (f.type == NET_STREAM_ERROR)
      ++errors;
    else if (f.type == NET_STREAM_CHUNK)
      chunk.assign(f.payload.begin() + 24, f.payload.end());
    else if (f.type == NET_APP_MESSAGE) {
      const int32_t type = static_cast<int32_t>(readU32(f.payload.data() + 4));
      // The answer's data starts at 28, after the application header; the result is its second
      // word, at 32, and the hash length its third, at 36. The size check keeps both reads inside
      // the payload.
      if (type == TM_GET_ASSET_HASH && f.payload.size() >= 40)
        hashes.push_back({readU32(f.payload.data() + 32), readU32(f.payload.data() + 36)});
      if (type == TM_GET_FILE_LIST_IN_DIR_WILDCARD)
        list.assign(f.payload.begin() + 28, f.payload.end());
    }
  }
  EXPECT_EQ(errors, 2);
  EXPECT_EQ(chunk, "asset-bytes");
  ASSERT_EQ(hashes.size(), 2u);
  // Hash answers are expected in the order of the requests: first secret.txt, with a non-zero
  // result and no hash, then the asset, with result 0 and 8 bytes.
  EXPECT_NE(hashes[0].first, 0u);
  EXPECT_EQ(hashes[0].second, 0u);
  EXPECT_EQ(hashes[1].first, 0u);
  EXPECT_EQ(hashes[1].second, 8u);
  // The pattern matches all three files in the directory, yet only the scene's asset may be
  // listed.
  EXPECT_EQ(list, asset + ";");

  // Streams started and never read hold an open file each: beyond 1024 at
  // once they are refused, and the client's open descriptors stay bounded.
  auto openFiles = [] {
    // The count includes the two dot entries and the descriptor of opendir itself; they appear in
    // both counts and cancel out in the difference.
    int n = 0;
    if (DIR *d = opendir("/proc/self/fd")) {
      while (readdir(d))
        ++n;
      closedir(d);
    }
    return n;
  };
  const int before = openFiles();
  const std::vector<uint8_t> started = assetStart(session, asset);
  for (int i = 0; i < 1100; ++i)
    peer.send(NET_STREAM_START, 1, started);
  int chunks = 0, refused = 0;
  // Each start is answered by one frame, a chunk or an error, so the two counts together reach
  // 1100.
  while (chunks + refused < 1100 && peer.next(&f))
    if (f.type == NET_STREAM_CHUNK)
      ++chunks;
    else if (f.type == NET_STREAM_ERROR)
      ++refused;
  // The first asset stream plus 1023 new ones fill the 1024 slots, which leaves 1100 - 1023 = 77
  // refusals.
  EXPECT_EQ(chunks, 1024 - 1) << "one slot is still held by the asset above";
  EXPECT_EQ(refused, 1100 - 1023);
  // The client runs in this process, so its files show up in the count; one left open per request
  // would add at least 1100.
  EXPECT_LT(openFiles() - before, 1100);

  api->endDR(&renderer);
  doneClient(&renderer, &api, nullptr);
  close(s);
  close(listener);
  // The log handed to the client writes to this file, so it is closed only after doneClient.
  std::fclose(sinkFile);
  std::system(("rm -rf " + work).c_str());
}

} // namespace
