// The shared-memory channel between local processes (ZUNO_RT_USE_IPC=1):
// which connections take it, and large frames sent through it in slices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "plugins/farmlink/transport/IpcChannel.h"
#include "support/Recorder.h"

using namespace Farmlink;
using namespace Farmlink::Test;

namespace {

// Read once per process: set before any connection is made.
const bool ipcEnabled = [] { return setenv("ZUNO_RT_USE_IPC", "1", 1) == 0; }();

TEST(IpcEndpoint, PortsAndAddresses) {
  ASSERT_TRUE(ipcEnabled);
  EXPECT_TRUE(isIpcEndpoint(0x7F000001u, 20207));
  EXPECT_TRUE(isIpcEndpoint(0u, 20214));
  EXPECT_FALSE(isIpcEndpoint(0x7F000001u, 20204));
  EXPECT_FALSE(isIpcEndpoint(0xC0A80002u, 20207));
}

struct Pair {
  Recorder serverSide, clientSide;
  ZNNetMan server, client;
  ConnectionId toServer;

  bool open(int port) {
    server.InitNM(&serverSide, 5000, 0, 0, 0);
    client.InitNM(&clientSide, 5000, 0, 0, 0);
    ConnectionId listener;
    int result = -1;
    server.AcceptHosts(&listener, port, false, &result);
    if (result != 0)
      return false;
    DrAddress a;
    a.octets[0] = 127;
    a.octets[3] = 1;
    client.ConnectHost(&toServer, a, port, false, &result);
    return result == 0 && eventually([&] { return server.hostCount() == 1; });
  }
};

TEST(IpcChannel, LargeFramesGoThroughSharedMemoryInSlices) {
  if (!privateNetwork())
    GTEST_SKIP() << "no network namespace here";
  Pair p;
  ASSERT_TRUE(p.open(20207));
  const ConnectionId toClient = p.server.getHostRecord(0).id;
  EXPECT_TRUE(p.client.usesSharedMemory(p.toServer));
  EXPECT_TRUE(p.server.usesSharedMemory(toClient));
  // 1,048,573 bytes of frame: two transfers (1,048,572 and 1).
  const std::vector<uint8_t> exact = patternBytes(1048573 - 64);
  const std::vector<uint8_t> large = patternBytes(5u * 1024 * 1024 + 3, 7);
  ASSERT_EQ(p.client.SendMessage(p.toServer, 1, 0x1001, 0, 0, 0, exact.data(), static_cast<uint32_t>(exact.size())), 0);
  ASSERT_EQ(p.client.SendMessage(p.toServer, 1, 0x1001, 1, 0, 0, large.data(), static_cast<uint32_t>(large.size())), 0);
  ASSERT_EQ(p.server.SendMessage(toClient, 1, 0x2000, 2, 0, 0, large.data(), static_cast<uint32_t>(large.size())), 0);
  ASSERT_TRUE(p.serverSide.waitFor([&] { return p.serverSide.messages.size() == 2; }));
  EXPECT_TRUE(p.serverSide.messages[0].data == exact);
  EXPECT_TRUE(p.serverSide.messages[1].data == large);
  ASSERT_TRUE(p.clientSide.waitFor([&] { return p.clientSide.messages.size() == 1; }));
  EXPECT_TRUE(p.clientSide.messages[0].data == large);
  p.client.DoneNM();
  EXPECT_TRUE(eventually([&] { return p.server.hostCount() == 0; })); // the end is seen through the socket
  p.server.DoneNM();
}

TEST(IpcChannel, OtherPortsUseTheSocket) {
  if (!privateNetwork())
    GTEST_SKIP() << "no network namespace here";
  Pair p;
  ASSERT_TRUE(p.open(20204));
  EXPECT_FALSE(p.client.usesSharedMemory(p.toServer));
  const char text[] = "plain";
  ASSERT_EQ(p.client.SendMessage(p.toServer, 0, 0x1008, 0, 0, 0, text, sizeof text), 0);
  EXPECT_TRUE(p.serverSide.waitFor([&] { return p.serverSide.messages.size() == 1; }));
}

// Two connections on one port have channels of their own.
TEST(IpcChannel, TwoConnectionsOnOnePortDoNotShare) {
  if (!privateNetwork())
    GTEST_SKIP() << "no network namespace here";
  Pair p;
  ASSERT_TRUE(p.open(20214));
  Recorder secondSide;
  ZNNetMan second;
  second.InitNM(&secondSide, 5000, 0, 0, 0);
  DrAddress a;
  a.octets[0] = 127;
  a.octets[3] = 1;
  ConnectionId id;
  int result = -1;
  second.ConnectHost(&id, a, 20214, false, &result);
  ASSERT_EQ(result, 0);
  ASSERT_TRUE(eventually([&] { return p.server.hostCount() == 2; }));
  EXPECT_TRUE(second.usesSharedMemory(id));
  const char one[] = "one", two[] = "two";
  p.client.SendMessage(p.toServer, 0, 0x1008, 1, 0, 0, one, sizeof one);
  second.SendMessage(id, 0, 0x1008, 2, 0, 0, two, sizeof two);
  ASSERT_TRUE(p.serverSide.waitFor([&] { return p.serverSide.messages.size() == 2; }));
  for (const Received &r : p.serverSide.messages)
    EXPECT_STREQ(reinterpret_cast<const char *>(r.data.data()), r.message.param1 == 1 ? "one" : "two");
  EXPECT_FALSE(p.serverSide.messages[0].message.connection == p.serverSide.messages[1].message.connection);
  second.DoneNM();
}

// A peer that never opens the connector's objects (run by another user, so
// its objects have other names, or a process that only speaks TCP): the
// connector sees no answer on the channel and sends on the socket.
TEST(IpcChannel, APeerThatDoesNotOpenTheChannelGetsTheSocket) {
  if (!privateNetwork())
    GTEST_SKIP() << "no network namespace here";
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(20206);
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&at), sizeof at), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  Recorder side;
  ZNNetMan client;
  client.InitNM(&side, 5000, 0, 0, 0);
  DrAddress a;
  a.octets[0] = 127;
  a.octets[3] = 1;
  ConnectionId id;
  int result = -1;
  client.ConnectHost(&id, a, 20206, false, &result);
  ASSERT_EQ(result, 0);
  EXPECT_FALSE(client.usesSharedMemory(id));
  const char text[] = "over the socket";
  EXPECT_EQ(client.SendMessage(id, 0, 0x1008, 0, 0, 0, text, sizeof text), 0);
  const int peer = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  std::string got;
  for (int round = 0; round < 50 && got.find(text) == std::string::npos; ++round) {
    pollfd p{peer, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0)
      continue;
    char buffer[4096];
    const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
    if (n <= 0)
      break;
    got.append(buffer, static_cast<size_t>(n));
  }
  EXPECT_NE(got.find(text), std::string::npos) << got.size() << " bytes came on the socket";
  client.DoneNM();
  ::close(peer);
  ::close(listener);
}

} // namespace

// The buffer of one direction as both processes lay it out: a 4-byte
// little-endian length at offset 0, the slice from offset 4. Every slice
// length the writer may put (none, one byte, the largest) reads back with
// its bytes; a longer one the writer refuses, and a length word above
// 0xFFFFC that another process wrote is read as 0xFFFFC.
TEST(IpcChannel, TheBufferLayoutReadsBackAndALongLengthIsCut) {
  IpcChannel channel(0, 29999, 1, true);
  ASSERT_TRUE(channel.isOpen());
  Platform::SharedChannel other; // the other process's view of the same buffer
  ASSERT_TRUE(other.open("TNetIPC0_29999_1", IpcChannel::kBufferSize, false));
  ASSERT_EQ(other.size(), IpcChannel::kBufferSize);
  for (uint32_t length : {0u, 1u, 4096u, IpcChannel::kMaxSlice}) {
    SCOPED_TRACE(length);
    const std::vector<uint8_t> bytes = patternBytes(length, 3);
    ASSERT_TRUE(channel.writeSlice(bytes.data(), length));
    const uint8_t *view = other.view();
    EXPECT_EQ(uint32_t(view[0]) | uint32_t(view[1]) << 8 | uint32_t(view[2]) << 16 |
                  uint32_t(view[3]) << 24,
              length);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), view + 4));
    const uint8_t *data = nullptr;
    uint32_t got = 99;
    ASSERT_TRUE(channel.waitSlice(100, &data, &got));
    EXPECT_EQ(got, length);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), data));
    channel.release();
  }
  const std::vector<uint8_t> tooLong(IpcChannel::kMaxSlice + 1, 1);
  EXPECT_FALSE(channel.writeSlice(tooLong.data(), IpcChannel::kMaxSlice + 1));
  for (uint32_t word : {IpcChannel::kMaxSlice + 1, 0xFFFFFFFFu}) {
    ASSERT_TRUE(other.waitBufferFree(100));
    for (int i = 0; i < 4; ++i)
      other.view()[i] = static_cast<uint8_t>(word >> (8 * i));
    other.signalDataReady();
    const uint8_t *data = nullptr;
    uint32_t got = 0;
    ASSERT_TRUE(channel.waitSlice(100, &data, &got));
    EXPECT_EQ(got, IpcChannel::kMaxSlice) << word;
    channel.release();
  }
  const uint8_t *data = nullptr;
  uint32_t got = 0;
  EXPECT_FALSE(channel.waitSlice(50, &data, &got)); // nothing more came
}
