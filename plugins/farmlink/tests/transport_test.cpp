// Two network managers in a private network namespace: connecting, host
// names, application messages, streams, broadcasts and hostile peers.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <signal.h>
#include <sys/syscall.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "plugins/farmlink/platform/HostName.h"
#include "plugins/farmlink/transport/Broadcast.h"
#include "plugins/farmlink/transport/Frame.h"
#include "plugins/farmlink/transport/FrameBudget.h"
#include "support/Recorder.h"

using namespace Farmlink;
using namespace Farmlink::Test;

namespace {

DrAddress loopback() {
  DrAddress a;
  a.octets[0] = 127;
  a.octets[3] = 1;
  return a;
}

// Reads exactly n bytes within 5 s; fewer when the peer stops.
std::vector<uint8_t> readExactly(int s, size_t n) {
  timeval tv{5, 0};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::vector<uint8_t> bytes(n);
  size_t have = 0;
  while (have < n) {
    const ssize_t got = recv(s, bytes.data() + have, n - have, 0);
    if (got <= 0)
      break;
    have += static_cast<size_t>(got);
  }
  bytes.resize(have);
  return bytes;
}

class TransportTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!privateNetwork())
      GTEST_SKIP() << "no network namespace here";
    ASSERT_EQ(server.InitNM(&serverSide, 5000, 0, 0, 0), 0);
    ASSERT_EQ(client.InitNM(&clientSide, 5000, 0, 0, 0), 0);
    int result = -1;
    server.AcceptHosts(&listener, 20204, false, &result);
    ASSERT_EQ(result, 0);
  }
  void TearDown() override {
    client.DoneNM();
    server.DoneNM();
  }
  ConnectionId connect() {
    ConnectionId id;
    int result = -1;
    client.ConnectHost(&id, loopback(), 20204, false, &result);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(eventually([&] { return server.hostCount() == 1 && client.hostCount() == 1; }));
    return id;
  }
  ConnectionId serverPeer() { return server.getHostRecord(0).id; }

  Recorder serverSide, clientSide;
  ZNNetMan server, client;
  ConnectionId listener;
};

// Connected sides see each other's host names and messages in order.
TEST_F(TransportTest, ExchangesHostNamesAndApplicationMessages) {
  const ConnectionId id = connect();
  // The connecting side asks for the name; the accepting side keeps the
  // dotted address.
  char expected[512];
  uint32_t size = sizeof expected;
  ASSERT_EQ(Platform::readComputerName(expected, &size), 0);
  char name[64] = {};
  EXPECT_TRUE(eventually([&] {
    client.getHostName(id, name, sizeof name);
    return std::strcmp(name, expected) == 0;
  }));
  server.getHostName(serverPeer(), name, sizeof name);
  EXPECT_STREQ(name, "127.0.0.1");

  const char text[] = "hello";
  EXPECT_EQ(client.SendMessage(id, 42, 0x1008, 1, 2, 3, text, sizeof text), 0);
  EXPECT_EQ(client.SendMessage(id, 42, 0x100, 4, 5), 0);
  ASSERT_TRUE(serverSide.waitFor([&] { return serverSide.messages.size() == 2; }));
  const Received &first = serverSide.messages[0];
  EXPECT_EQ(first.message.messageType, 0x1008);
  EXPECT_EQ(first.message.sessionId, 42);
  EXPECT_EQ(first.message.deliveryMode, 0);
  EXPECT_EQ(first.message.param3, 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(first.data.data())), "hello");
  EXPECT_EQ(first.message.peer[0], 127); // TCP messages carry the peer's address
  const Received &second = serverSide.messages[1];
  EXPECT_EQ(second.message.deliveryMode, 1);
  EXPECT_EQ(second.message.length, 0);
  EXPECT_TRUE(second.data.empty());
  EXPECT_EQ(server.SendMessage(Zuno::ALL_PEERS, 0, 0x1012, 7, 8), 0);
  ASSERT_TRUE(clientSide.waitFor([&] { return clientSide.messages.size() == 1; }));
  EXPECT_EQ(clientSide.messages[0].message.param1, 7);
}

// Every form an application message takes on the wire reads back as it was
// sent: each way of sending (with data: delivery 0; without: 1; broadcast:
// 2), no data, one byte, a chunk-sized body and a body received apart (4 MiB
// and more), parameters over the whole 32-bit range; and every form of a
// stream start's request (none, empty, short, long) reaches the data owner
// byte for byte, with the stream id and type it was sent with.
TEST_F(TransportTest, EveryMessageFormReadsBackAsSent) {
  const ConnectionId id = connect();
  enum Way { WithData, WithoutData, Broadcast };
  const struct Row {
    Way way;
    int32_t session, type, p1, p2, p3;
    size_t length;
    int mode;
  } rows[] = {
      {WithData, 0, 0x1008, 1, 0, 0, 0, 0},
      {WithData, 42, 0x1001, -1, 0x7FFFFFFF, INT32_MIN, 1, 0},
      {WithData, -1, 0x2000, 0x1001, 7, 9, 1000000, 0},
      {WithData, 0x12345679, 0x100A, 0, 0, -5, (4u << 20) + 3, 0},
      {WithoutData, 43, 0x100, 4, 5, 0, 0, 1},
      {WithoutData, INT32_MIN, 0x1015, 0x105, 0x3F800000, 0, 0, 1},
      {WithoutData, 0, -16, -15, INT32_MAX, 0, 0, 1},
  };
  for (const Row &r : rows) {
    const size_t before = serverSide.messageCount();
    const std::vector<uint8_t> data = patternBytes(r.length, static_cast<uint32_t>(r.length + 1));
    if (r.way == WithData)
      ASSERT_EQ(client.SendMessage(id, r.session, r.type, r.p1, r.p2, r.p3, data.empty() ? static_cast<const void *>("") : data.data(),
                                   static_cast<uint32_t>(data.size())),
                0);
    else
      ASSERT_EQ(client.SendMessage(id, r.session, r.type, r.p1, r.p2), 0);
    ASSERT_TRUE(serverSide.waitFor([&] { return serverSide.messages.size() == before + 1; })) << r.type;
    const Received got = serverSide.lastMessage();
    EXPECT_EQ(got.message.sessionId, r.session) << r.type;
    EXPECT_EQ(got.message.messageType, r.type);
    EXPECT_EQ(got.message.param1, r.p1) << r.type;
    EXPECT_EQ(got.message.param2, r.p2) << r.type;
    EXPECT_EQ(got.message.param3, r.p3) << r.type;
    EXPECT_EQ(got.message.deliveryMode, r.mode) << r.type;
    EXPECT_EQ(got.message.length, static_cast<int32_t>(r.length)) << r.type;
    EXPECT_TRUE(got.data == data) << r.type;
  }

  setenv("ZUNO_DR_SUBNET", "127.255.255.255", 1);
  ConnectionId udp;
  int result = -1;
  client.AcceptBCHosts(&udp, &result);
  ASSERT_EQ(result, 0);
  const Row broadcasts[] = {{Broadcast, 0, 0x1009, 0x1235, 20204, 0, 0, 2},
                            {Broadcast, -7, 0x301, INT32_MIN, -1, INT32_MAX, 0, 2}};
  for (const Row &r : broadcasts) {
    const size_t before = clientSide.messageCount();
    ASSERT_EQ(server.BroadcastMessage(r.session, r.type, r.p1, r.p2, r.p3), 0);
    ASSERT_TRUE(clientSide.waitFor([&] { return clientSide.messages.size() == before + 1; })) << r.type;
    const Received got = clientSide.lastMessage();
    EXPECT_EQ(got.message.connection, Zuno::BROADCAST_PEER);
    EXPECT_EQ(got.message.sessionId, r.session);
    EXPECT_EQ(got.message.messageType, r.type);
    EXPECT_EQ(got.message.param1, r.p1);
    EXPECT_EQ(got.message.param2, r.p2);
    EXPECT_EQ(got.message.param3, r.p3);
    EXPECT_EQ(got.message.deliveryMode, 2);
    EXPECT_EQ(got.message.length, 0);
  }
  unsetenv("ZUNO_DR_SUBNET");

  const struct {
    bool present;
    size_t length;
    uint32_t streamId, type;
  } requests[] = {{false, 0, 1, 0x1000}, {true, 0, 0xFFFFFFFFu, 0x2000}, {true, 12, 7, 0x3000},
                  {true, 70000, 0x80000001u, 0x1000}};
  for (const auto &q : requests) {
    const size_t before = serverSide.requests.size(), done = clientSide.finished.size();
    const std::vector<uint8_t> bytes = patternBytes(q.length, 3);
    MemoryStream sink;
    ASSERT_EQ(client.RequestStream(id, q.streamId, q.type, q.present ? (bytes.empty() ? static_cast<const void *>("") : bytes.data()) : nullptr,
                                   static_cast<uint32_t>(bytes.size()), &sink),
              0);
    ASSERT_TRUE(clientSide.waitFor([&] { return clientSide.finished.size() == done + 1; })) << q.length;
    ASSERT_EQ(serverSide.requests.size(), before + 1);
    EXPECT_EQ(serverSide.requests.back().first, q.present) << q.length;
    EXPECT_TRUE(serverSide.requests.back().second == bytes) << q.length;
    const Finished f = clientSide.finished.back();
    EXPECT_EQ(f.notice.streamId, q.streamId);
    EXPECT_EQ(f.notice.streamType, q.type);
  }
}

TEST_F(TransportTest, SendResultsAndSequenceNumbers) {
  ZNNetMan fresh;
  EXPECT_EQ(fresh.nextSequence(), 7000u);
  EXPECT_EQ(client.SendMessage(Zuno::ALL_PEERS, 0, 0x100, 0, 0), -2);
  EXPECT_EQ(client.SendMessage(ConnectionId{5, 6}, 0, 0x100, 0, 0), -1);
  EXPECT_EQ(client.CloseConnection(ConnectionId{5, 6}), -1);
  char text[64];
  ZNNetMan::getNetErrorText(-65533, text, sizeof text);
  EXPECT_STREQ(text, "Connection timeout");
  ZNNetMan::getNetErrorText(-65533, text, 4);
  EXPECT_STREQ(text, "Con");
  EXPECT_EQ(client.getHostName(ConnectionId{9, 9}, text, 4), -1);
  EXPECT_STREQ(text, "unk");
}

// Streams of several sizes arrive whole and end with a success notice.
TEST_F(TransportTest, StreamsMoveChunkByChunk) {
  const ConnectionId id = connect();
  const size_t sizes[] = {0, 1000000, 1000001, 100u * 1000 * 1000};
  uint32_t streamId = 1;
  for (size_t size : sizes) {
    serverSide.sources[0x1000] = std::make_unique<MemoryStream>(patternBytes(size, static_cast<uint32_t>(size)));
    auto sink = std::make_unique<MemoryStream>();
    const size_t before = clientSide.finished.size();
    ASSERT_EQ(client.RequestStream(id, streamId, 0x1000, "req", 3, sink.get()), 0);
    ASSERT_TRUE(clientSide.waitFor([&] { return clientSide.finished.size() == before + 1; }, 60000)) << size;
    const Finished done = clientSide.finished.back();
    EXPECT_EQ(done.failed, 0) << size;
    EXPECT_EQ(done.notice.streamId, streamId);
    EXPECT_EQ(done.stream, sink.get());
    EXPECT_TRUE(sink->bytes() == serverSide.sources[0x1000]->bytes()) << size;
    ASSERT_TRUE(serverSide.waitFor([&] { return serverSide.finished.size() == static_cast<size_t>(streamId); }));
    EXPECT_EQ(serverSide.finished.back().failed, 0);
    ++streamId;
  }
}

TEST_F(TransportTest, MissingSourcesEndOrFailByStreamType) {
  const ConnectionId id = connect();
  MemoryStream sceneSink, assetSink;
  ASSERT_EQ(client.RequestStream(id, 1, 0x1000, nullptr, 0, &sceneSink), 0);
  ASSERT_EQ(client.RequestStream(id, 2, 0x2000, nullptr, 0, &assetSink), 0);
  ASSERT_TRUE(clientSide.waitFor([&] { return clientSide.finished.size() == 2; }));
  for (const Finished &f : clientSide.finished)
    EXPECT_EQ(f.failed, f.notice.streamType == 0x2000 ? 1 : 0) << f.notice.streamType;
  ASSERT_TRUE(serverSide.waitFor([&] { return serverSide.finished.size() == 2; }));
  for (const Finished &f : serverSide.finished)
    EXPECT_EQ(f.failed, 1); // the owner had nothing to send
}

// A sink that cannot be opened is handed back with a failure notice at
// once, its slot freed, and nothing is sent.
TEST_F(TransportTest, ASinkThatCannotOpenIsHandedBackAtOnce) {
  const ConnectionId id = connect();
  MemoryStream sink;
  sink.refuseOpen = true;
  EXPECT_EQ(client.RequestStream(id, 5, 0x1000, nullptr, 0, &sink), -1);
  std::vector<Finished> finished;
  {
    std::lock_guard<std::mutex> g(clientSide.lock);
    finished = clientSide.finished;
  }
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0].stream, &sink);
  EXPECT_EQ(finished[0].failed, 1);
  EXPECT_EQ(finished[0].notice.streamId, 5u);
  client.DoneNM(); // the table holds nothing more of it
  EXPECT_EQ(clientSide.finished.size(), 1u);
  EXPECT_TRUE(serverSide.requests.empty());
}

// A peer that goes away fails the streams open with it, on both sides, and
// loses its host record.
TEST_F(TransportTest, PeerLossFailsOpenStreams) {
  const ConnectionId id = connect();
  serverSide.sources[0x1000] = std::make_unique<MemoryStream>(patternBytes(200u * 1000 * 1000));
  MemoryStream sink;
  ASSERT_EQ(client.RequestStream(id, 9, 0x1000, nullptr, 0, &sink), 0);
  ASSERT_TRUE(eventually([&] { return sink.getPosition() > 0; }));
  server.DoneNM();
  ASSERT_TRUE(clientSide.waitFor([&] { return !clientSide.finished.empty(); }));
  EXPECT_EQ(clientSide.finished.back().failed, 1);
  EXPECT_LT(sink.bytes().size(), 200u * 1000 * 1000);
  ASSERT_EQ(serverSide.finished.size(), 1u);
  EXPECT_EQ(serverSide.finished.back().failed, 1);
  EXPECT_TRUE(eventually([&] { return client.hostCount() == 0; }));
}

// Datagram listeners get announcements, and only announcements.
// Closing every stream of a side ends its sources first, then its sinks,
// each with a failure notice.
TEST_F(TransportTest, CloseAllStreamsEndsSourcesBeforeSinks) {
  const ConnectionId id = connect();
  serverSide.sources[0x1000] = std::make_unique<MemoryStream>(patternBytes(100u * 1000 * 1000));
  clientSide.sources[0x3000] = std::make_unique<MemoryStream>(patternBytes(100u * 1000 * 1000));
  MemoryStream clientSink, serverSink;
  ASSERT_EQ(client.RequestStream(id, 1, 0x1000, nullptr, 0, &clientSink), 0);
  ASSERT_EQ(server.RequestStream(serverPeer(), 2, 0x3000, nullptr, 0, &serverSink), 0);
  ASSERT_TRUE(eventually([&] { return clientSink.getPosition() > 0 && serverSink.getPosition() > 0; }));
  EXPECT_EQ(client.CloseAllStreams(), 0);
  std::vector<Finished> finished;
  {
    std::lock_guard<std::mutex> g(clientSide.lock);
    finished = clientSide.finished;
  }
  // The server's sink is still in its table: both sides stop before the
  // sinks go.
  client.DoneNM();
  server.DoneNM();
  ASSERT_EQ(finished.size(), 2u);
  EXPECT_EQ(finished[0].notice.streamType, 0x3000u); // the source
  EXPECT_EQ(finished[0].failed, 1);
  EXPECT_EQ(finished[1].notice.streamType, 0x1000u); // the sink
  EXPECT_EQ(finished[1].stream, &clientSink);
  EXPECT_EQ(finished[1].failed, 1);
}

TEST_F(TransportTest, BroadcastAnnouncementsReachTheDatagramListener) {
  setenv("ZUNO_DR_SUBNET", "127.255.255.255", 1);
  ConnectionId udp;
  int result = -1;
  client.AcceptBCHosts(&udp, &result);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(udp, Zuno::BROADCAST_PEER);
  ASSERT_EQ(server.BroadcastMessage(0, 0x1009, 0x1235, 20204, 0), 0);
  ASSERT_TRUE(clientSide.waitFor([&] { return !clientSide.messages.empty(); }));
  const Received &r = clientSide.messages[0];
  EXPECT_EQ(r.message.connection, Zuno::BROADCAST_PEER);
  EXPECT_EQ(r.message.messageType, 0x1009);
  EXPECT_EQ(r.message.deliveryMode, 2);
  EXPECT_EQ(r.message.length, 0);
  EXPECT_EQ(r.message.param2, 20204);
  EXPECT_EQ(r.message.peer[0], 127);
  // The sending socket is connected to the destination it was opened for.
  sockaddr_in connectedTo{};
  socklen_t size = sizeof connectedTo;
  ASSERT_EQ(getpeername(server.connectionSocket(Zuno::BROADCAST_PEER),
                        reinterpret_cast<sockaddr *>(&connectedTo), &size),
            0);
  EXPECT_EQ(ntohl(connectedTo.sin_addr.s_addr), 0x7FFFFFFFu);
  EXPECT_EQ(ntohs(connectedTo.sin_port), 20203);

  // A raw 64-byte announcement, an empty datagram and a stream frame by
  // datagram: the first is delivered, the others are dropped and the
  // listener lives on.
  const int s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(20203);
  to.sin_addr.s_addr = htonl(0x7F000001);
  uint8_t frame[64];
  FrameHeader h;
  h.transportType = NET_APP_MESSAGE;
  h.payloadLength = 28;
  writeFrameHeader(frame, h);
  AppHeader a;
  a.messageType = 0x1009;
  a.deliveryMode = 2;
  writeAppHeader(frame + 32, a);
  writeU32(frame + 60, FRAME_TRAILER);
  uint8_t streamFrame[60];
  h.transportType = NET_STREAM_START;
  h.payloadLength = 24;
  writeFrameHeader(streamFrame, h);
  std::memset(streamFrame + 32, 0, 24);
  writeU32(streamFrame + 56, FRAME_TRAILER);
  sendto(s, streamFrame, sizeof streamFrame, 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
  sendto(s, frame, 0, 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
  sendto(s, frame, sizeof frame, 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
  close(s);
  ASSERT_TRUE(clientSide.waitFor([&] { return clientSide.messages.size() >= 2; }));
  Platform::sleepMs(100);
  EXPECT_EQ(clientSide.messages.size(), 2u);
  EXPECT_TRUE(clientSide.finished.empty());
  unsetenv("ZUNO_DR_SUBNET");
}

// The broadcast destination takes every form of the classic dotted-address
// reader; a text it cannot read leaves the address unset.
TEST(BroadcastAddress, DottedFormsAndRefusals) {
  const struct {
    const char *text;
    int result;
    uint32_t address;
  } rows[] = {
      {"192.168.1.255", 0, 0xC0A801FFu}, {"255.255.255.255", 0, 0xFFFFFFFFu},
      {"10.1", 0, 0x0A000001u},          {"0x0a.1.2.3", 0, 0x0A010203u},
      {"012.0.0.1", 0, 0x0A000001u},     {"167772161", 0, 0x0A000001u},
      {"", 10022, 0x12345678u},          {"10.1.2.3.4", 10022, 0x12345678u},
      {"host", 10022, 0x12345678u},      {nullptr, 0, 0u},
  };
  for (const auto &row : rows) {
    Platform::Ipv4 a{0x12345678u, 0};
    EXPECT_EQ(makeBroadcastAddr(row.text, 20203, &a), row.result) << (row.text ? row.text : "(none)");
    EXPECT_EQ(a.address, row.address) << (row.text ? row.text : "(none)");
  }
  setenv("ZUNO_DR_SUBNET", "192.168.1.255", 1);
  EXPECT_EQ(broadcastDestination(20203).address, 0xC0A801FFu);
  setenv("ZUNO_DR_SUBNET", "10.1", 1);
  EXPECT_EQ(broadcastDestination(20203).address, 0x0A000001u);
  setenv("ZUNO_DR_SUBNET", "not an address", 1);
  EXPECT_EQ(broadcastDestination(20203).address, 0xFFFFFFFFu);
  unsetenv("ZUNO_DR_SUBNET");
  EXPECT_EQ(broadcastDestination(20204).address, 0xFFFFFFFFu);
  EXPECT_EQ(broadcastDestination(20204).port, 20204);
}

// parseAddress reads dotted text as the classic reader does, and leaves the
// record as it was for a text it cannot read.
TEST(AddressText, ParseTakesEveryClassicDottedForm) {
  const struct {
    const char *text;
    int32_t octets[4];
  } rows[] = {{"192.168.1.20", {192, 168, 1, 20}}, {"10.1", {10, 0, 0, 1}},
              {"0x0a.1.2.3", {10, 1, 2, 3}},      {"012.0.0.1", {10, 0, 0, 1}},
              {"host", {9, 8, 7, 6}},             {"", {9, 8, 7, 6}},
              {"1.2.3.4.5", {9, 8, 7, 6}}};
  for (const auto &r : rows) {
    DrAddress a;
    const int32_t before[4] = {9, 8, 7, 6};
    std::memcpy(a.octets, before, sizeof before);
    ZNNetMan::parseAddress(a, r.text);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(a.octets[i], r.octets[i]) << r.text << " octet " << i;
  }
  DrAddress a;
  a.octets[0] = 10;
  a.octets[3] = 5;
  ZNNetMan::formatAddress(a);
  EXPECT_STREQ(a.text, "10.0.0.5");
}

// A raw TCP peer: frames that fail the checks are ignored; a hostile length
// drops the connection.
TEST_F(TransportTest, RawPeerPassesFrameChecks) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(20204);
  to.sin_addr.s_addr = htonl(0x7F000001);
  ASSERT_EQ(::connect(s, reinterpret_cast<sockaddr *>(&to), sizeof to), 0);
  auto build = [](uint32_t type, uint32_t param, const std::vector<uint8_t> &payload, uint32_t claimed) {
    std::vector<uint8_t> f(36 + payload.size());
    FrameHeader h;
    h.transportType = type;
    h.parameter = param;
    h.payloadLength = claimed;
    writeFrameHeader(f.data(), h);
    std::memcpy(f.data() + 32, payload.data(), payload.size());
    writeU32(f.data() + 32 + payload.size(), FRAME_TRAILER);
    return f;
  };
  std::vector<uint8_t> bytes = {9, 9, 9};
  auto append = [&](const std::vector<uint8_t> &f) { bytes.insert(bytes.end(), f.begin(), f.end()); };
  std::vector<uint8_t> start(28, 0);
  writeU32(start.data() + 24, 0x7FFFFFFF); // request length beyond the payload
  append(build(NET_STREAM_START, 1, start, 28));
  std::vector<uint8_t> next(24, 0);
  writeU32(next.data() + 8, 12345); // no such source slot
  append(build(NET_STREAM_NEXT, 0, next, 24));
  append(build(NET_STREAM_CHUNK, 0, next, 24));
  append(build(NET_STREAM_END, 0, next, 24));
  append(build(NET_APP_MESSAGE, 0, std::vector<uint8_t>(10), 10)); // too short
  std::vector<uint8_t> app(28 + 4, 0);
  writeU32(app.data() + 4, 0x1010);
  append(build(NET_APP_MESSAGE, 0, app, 32));
  ASSERT_EQ(send(s, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  ASSERT_TRUE(serverSide.waitFor([&] { return !serverSide.messages.empty(); }));
  EXPECT_EQ(serverSide.messages.size(), 1u);
  EXPECT_EQ(serverSide.messages[0].message.messageType, 0x1010);
  EXPECT_EQ(serverSide.messages[0].data.size(), 4u);
  // The step for a slot that is not there ends a stream without source;
  // the chunk and the end for a sink that is not there are dropped.
  ASSERT_EQ(serverSide.finished.size(), 1u);
  EXPECT_EQ(serverSide.finished[0].stream, nullptr);
  EXPECT_EQ(serverSide.finished[0].failed, 1);

  std::vector<uint8_t> hostile(32);
  FrameHeader h;
  h.transportType = NET_APP_MESSAGE;
  h.payloadLength = 0xFFFFFF00u;
  writeFrameHeader(hostile.data(), h);
  send(s, hostile.data(), hostile.size(), 0);
  timeval tv{5, 0};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  uint8_t sink[256];
  ssize_t n;
  while ((n = recv(s, sink, sizeof sink, 0)) > 0) {
  } // the host-name request may come first; then the close
  EXPECT_EQ(n, 0);
  close(s);
  EXPECT_TRUE(serverSide.waitFor([&] { return server.hostCount() == 0; }) || server.hostCount() == 0);
}

// A peer that stops reading holds only the sends to itself: while a large
// frame to it waits for room, a message to another peer goes out and
// arrives.
TEST_F(TransportTest, APeerThatStopsReadingHoldsOnlyItsOwnSends) {
  const ConnectionId toServer = connect();
  const int stuck = loopbackListen(20950);
  ASSERT_GE(stuck, 0);
  ConnectionId toStuck;
  int result = -1;
  client.ConnectHost(&toStuck, loopback(), 20950, false, &result);
  ASSERT_EQ(result, 0);
  const int accepted = accept(stuck, nullptr, nullptr); // and never read
  ASSERT_GE(accepted, 0);
  std::atomic<bool> inside{true};
  std::atomic<int> stuckResult{1};
  std::thread big([&] {
    const std::vector<uint8_t> data(48u << 20, 7);
    stuckResult.store(client.SendMessage(toStuck, 0, 0x1008, 0, 0, 0, data.data(),
                                         static_cast<uint32_t>(data.size())));
    inside.store(false);
  });
  Platform::sleepMs(300); // the big frame fills the socket buffers
  ASSERT_TRUE(inside.load());
  EXPECT_EQ(client.SendMessage(toServer, 0, 0x100, 1, 2), 0);
  EXPECT_TRUE(serverSide.waitFor([&] { return !serverSide.messages.empty(); }, 4000));
  EXPECT_TRUE(inside.load()) << "the stuck send was still waiting";
  close(accepted); // the stuck send fails now
  big.join();
  EXPECT_EQ(stuckResult.load(), -1);
  close(stuck);
}

// Signals to the host's threads while messages pass: a receive or send a
// signal interrupts (EINTR) is tried again, so the connection and what it
// carries survive. Taking EINTR as an error ended the reader, and with it
// the connection, at the first signal.
TEST_F(TransportTest, ASignalToTheHostEndsNoConnection) {
  const ConnectionId id = connect();
  struct sigaction quiet {};
  quiet.sa_handler = [](int) {};
  sigemptyset(&quiet.sa_mask);
  quiet.sa_flags = 0; // no SA_RESTART: blocked socket calls return EINTR
  struct sigaction before {};
  ASSERT_EQ(sigaction(SIGUSR2, &quiet, &before), 0);
  std::atomic<bool> signalling{true};
  std::thread signaller([&] {
    const pid_t self = static_cast<pid_t>(syscall(SYS_gettid));
    while (signalling.load()) {
      if (DIR *tasks = opendir("/proc/self/task")) {
        while (dirent *e = readdir(tasks)) {
          const pid_t tid = static_cast<pid_t>(std::atoi(e->d_name));
          if (tid > 0 && tid != self)
            syscall(SYS_tgkill, getpid(), tid, SIGUSR2);
        }
        closedir(tasks);
      }
      Platform::sleepMs(5);
    }
  });
  const std::vector<uint8_t> data(3u << 20, 9); // long enough to be interrupted
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(client.SendMessage(id, 0, 0x1008, i, 0, 0, data.data(),
                                 static_cast<uint32_t>(data.size())), 0);
    EXPECT_EQ(server.SendMessage(serverPeer(), 0, 0x1012, i, 0), 0);
    Platform::sleepMs(20);
  }
  for (int i = 0; i < 5; ++i) { // connects meanwhile are made
    ConnectionId more;
    int result = -1;
    client.ConnectHost(&more, loopback(), 20204, false, &result);
    EXPECT_EQ(result, 0);
    client.CloseConnection(more);
  }
  signalling.store(false);
  signaller.join();
  // A signal still pending on some thread is discarded first: restored to
  // its default at once, it would end the test process.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGUSR2, &ignore, nullptr);
  sigaction(SIGUSR2, &before, nullptr);
  EXPECT_TRUE(serverSide.waitFor([&] { return serverSide.messages.size() == 20; }))
      << serverSide.messages.size();
  EXPECT_TRUE(clientSide.waitFor([&] { return clientSide.messages.size() == 20; }))
      << clientSide.messages.size();
  EXPECT_TRUE(eventually([&] { return server.hostCount() == 1; })) << server.hostCount();
  EXPECT_TRUE(eventually([&] { return client.hostCount() == 1; })) << client.hostCount();
}

// A source whose size says bytes are left but which gives none ends its
// stream as failed on both sides, not with an empty chunk each way.
TEST_F(TransportTest, ASourceThatGivesNoBytesFailsItsStream) {
  class Dry final : public ZnUtils::PStream {
  public:
    ZnUtils::ErrorCode Open() override { return {}; }
    ZnUtils::ErrorCode Close() override { return {}; }
    ZnUtils::ErrorCode Flush() override { return {}; }
    ZnUtils::ErrorCode Write(const void *, int32_t, int32_t *w) override {
      *w = 0;
      return {};
    }
    ZnUtils::ErrorCode WriteString(const char *) override { return {}; }
    ZnUtils::ErrorCode Read(void *, int32_t, int32_t *r) override {
      *r = 0;
      ++reads;
      return {};
    }
    ZnUtils::ErrorCode Seek(int64_t) override { return {}; }
    ZnUtils::ErrorCode SeekOff(int64_t) override { return {}; }
    ZnUtils::ErrorCode SeekEnd(int64_t) override { return {}; }
    int64_t getSize() override { return 10; }
    int64_t getPosition() override { return 0; }
    int isEof() override { return 0; }
    int isOpen() override { return 1; }
    std::atomic<int> reads{0};
  };
  const ConnectionId id = connect();
  Dry dry;
  Dry *source = &dry;
  serverSide.otherSources[0x3000] = source;
  MemoryStream sink;
  ASSERT_EQ(client.RequestStream(id, 4, 0x3000, nullptr, 0, &sink), 0);
  ASSERT_TRUE(clientSide.waitFor([&] { return !clientSide.finished.empty(); }));
  ASSERT_TRUE(serverSide.waitFor([&] { return !serverSide.finished.empty(); }));
  Platform::sleepMs(100);
  EXPECT_EQ(clientSide.finished.size(), 1u);
  EXPECT_EQ(clientSide.finished[0].failed, 1);
  EXPECT_EQ(serverSide.finished.size(), 1u);
  EXPECT_EQ(serverSide.finished[0].failed, 1);
  EXPECT_EQ(source->reads.load(), 1);
}

// A source slot is read only by the connection that started its stream:
// another peer's step naming it is answered as a slot without stream, and
// the stream goes on for its own peer. A peer's end or error naming a sink
// slot that is not its own ends nothing and is told nobody.
TEST_F(TransportTest, AStreamIsReadOnlyByThePeerThatStartedIt) {
  serverSide.sources[0x1000] = std::make_unique<MemoryStream>(patternBytes(2500000, 9));
  auto raw = [] {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(20204);
    to.sin_addr.s_addr = htonl(0x7F000001);
    EXPECT_EQ(::connect(s, reinterpret_cast<sockaddr *>(&to), sizeof to), 0);
    return s;
  };
  auto send = [](int s, uint32_t type, const StreamHeader &sh) {
    uint8_t f[36 + 24];
    FrameHeader h;
    h.transportType = type;
    h.payloadLength = 24;
    writeFrameHeader(f, h);
    writeStreamHeader(f + 32, sh);
    writeU32(f + 56, FRAME_TRAILER);
    ASSERT_EQ(::send(s, f, sizeof f, 0), static_cast<ssize_t>(sizeof f));
  };
  // The next frame of a stream type, skipping the host-name request.
  auto next = [](int s, uint32_t *type, StreamHeader *sh) {
    for (;;) {
      const std::vector<uint8_t> head = readExactly(s, 32);
      if (head.size() < 32)
        return false;
      const std::vector<uint8_t> rest = readExactly(s, readU32(head.data() + 24) + 4);
      *type = readU32(head.data() + 20);
      if (*type != NET_HOST_NAME_REQUEST && rest.size() >= 24) {
        *sh = readStreamHeader(rest.data());
        return true;
      }
    }
  };
  const int a = raw();
  ASSERT_TRUE(eventually([&] { return server.hostCount() == 1; }));
  const ConnectionId aId = server.getHostRecord(0).id;
  const int b = raw();
  ASSERT_TRUE(eventually([&] { return server.hostCount() == 2; }));
  // The server asks a for a stream: its sink slot 0 belongs to a.
  MemoryStream sink;
  ASSERT_EQ(server.RequestStream(aId, 9, 0x3000, nullptr, 0, &sink), 0);
  StreamHeader start;
  start.streamId = 5;
  start.streamType = 0x1000;
  start.sourceSlot = -1;
  start.sinkSlot = 3;
  send(a, NET_STREAM_START, start);
  uint32_t type = 0;
  StreamHeader got;
  ASSERT_TRUE(next(a, &type, &got));
  EXPECT_EQ(type, static_cast<uint32_t>(NET_STREAM_START)); // the server's request
  ASSERT_TRUE(next(a, &type, &got));
  EXPECT_EQ(type, static_cast<uint32_t>(NET_STREAM_CHUNK));
  ASSERT_EQ(got.sourceSlot, 0);
  // b names a's slot: no data for b, a's stream stays.
  send(b, NET_STREAM_NEXT, got);
  ASSERT_TRUE(next(b, &type, &got));
  EXPECT_EQ(type, static_cast<uint32_t>(NET_STREAM_END));
  // b ends the server's sink slot that belongs to a: nothing happens.
  StreamHeader stray;
  stray.streamId = 9;
  stray.streamType = 0x3000;
  stray.sinkSlot = 0;
  send(b, NET_STREAM_END, stray);
  send(b, NET_STREAM_ERROR, stray);
  got.sourceSlot = 0;
  send(a, NET_STREAM_NEXT, got);
  ASSERT_TRUE(next(a, &type, &got));
  EXPECT_EQ(type, static_cast<uint32_t>(NET_STREAM_CHUNK));
  EXPECT_EQ(got.sourcePosition, 2000000u);
  // b goes first, so that its notice comes before a's: each connection's
  // loss is taken on its own thread.
  close(b);
  ASSERT_TRUE(eventually([&] { return server.hostCount() == 1; }));
  close(a);
  ASSERT_TRUE(eventually([&] { return server.hostCount() == 0; }));
  std::lock_guard<std::mutex> g(serverSide.lock);
  // b's step without stream, then a's sink and source on a's loss.
  ASSERT_EQ(serverSide.finished.size(), 3u);
  EXPECT_EQ(serverSide.finished[0].stream, nullptr);
  EXPECT_EQ(serverSide.finished[1].stream, &sink);
  EXPECT_EQ(serverSide.finished[1].failed, 1);
  EXPECT_EQ(serverSide.finished[2].stream, serverSide.sources[0x1000].get());
  EXPECT_EQ(serverSide.finished[2].failed, 1);
}

// What a manager puts on the wire, byte by byte as peers read it: magic at
// 0, format at 8, the sequence from 7000 at 12, transport type at 20,
// payload length at 24, the payload, the trailer.
// A frame that lacks only its trailer when the peer closes is taken by the
// connecting side, which feeds the end of its connection to the chop, and
// not by the accepting side.
TEST_F(TransportTest, AFrameWithoutTrailerCountsOnlyOnTheConnectingSide) {
  std::vector<uint8_t> frame(32 + 28);
  FrameHeader h;
  h.transportType = NET_APP_MESSAGE;
  h.payloadLength = 28;
  writeFrameHeader(frame.data(), h);
  AppHeader a;
  a.messageType = 0x1010;
  writeAppHeader(frame.data() + 32, a);

  // Accepting side: a raw peer sends the frame and closes.
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(20204);
  to.sin_addr.s_addr = htonl(0x7F000001);
  ASSERT_EQ(::connect(s, reinterpret_cast<sockaddr *>(&to), sizeof to), 0);
  ASSERT_TRUE(eventually([&] { return server.hostCount() == 1; }));
  ASSERT_EQ(send(s, frame.data(), frame.size(), 0), static_cast<ssize_t>(frame.size()));
  Platform::sleepMs(100);
  close(s);
  ASSERT_TRUE(eventually([&] { return server.hostCount() == 0; }));
  {
    std::lock_guard<std::mutex> g(serverSide.lock);
    EXPECT_TRUE(serverSide.messages.empty());
  }

  // Connecting side: a raw listener accepts the client, sends the frame and
  // closes.
  const int l = socket(AF_INET, SOCK_STREAM, 0);
  const int one = 1;
  setsockopt(l, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(20205);
  at.sin_addr.s_addr = htonl(0x7F000001);
  ASSERT_EQ(bind(l, reinterpret_cast<sockaddr *>(&at), sizeof at), 0);
  ASSERT_EQ(listen(l, 1), 0);
  ConnectionId id;
  int result = -1;
  client.ConnectHost(&id, loopback(), 20205, false, &result);
  ASSERT_EQ(result, 0);
  const int c = accept(l, nullptr, nullptr);
  ASSERT_GE(c, 0);
  ASSERT_EQ(send(c, frame.data(), frame.size(), 0), static_cast<ssize_t>(frame.size()));
  // The client's host-name request is read first, so that the close is an
  // orderly one, not a reset.
  EXPECT_EQ(readExactly(c, 36).size(), 36u);
  close(c);
  close(l);
  ASSERT_TRUE(clientSide.waitFor([&] { return !clientSide.messages.empty(); }));
  EXPECT_EQ(clientSide.messages[0].message.messageType, 0x1010);
}

TEST_F(TransportTest, FramesOnTheWireFollowTheLayout) {
  const int listening = loopbackListen(20900);
  ASSERT_GE(listening, 0);
  ZNNetMan fresh;
  Recorder freshSide;
  ASSERT_EQ(fresh.InitNM(&freshSide, 5000, 0, 0, 0), 0);
  ConnectionId id;
  int result = -1;
  fresh.ConnectHost(&id, loopback(), 20900, false, &result);
  ASSERT_EQ(result, 0);
  const int peer = accept(listening, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  EXPECT_EQ(fresh.SendMessage(id, 42, 0x1008, 1, 2, 3, "hi", 3), 0);
  EXPECT_EQ(fresh.SendMessage(id, 43, 0x100, 4, 5), 0);
  using Bytes = std::vector<uint8_t>;
  const Bytes magic = {0x00, 0x09, 0x27, 0x63}, format = {0x23, 0x01, 0x00, 0x00},
              trailer = {0x01, 0x09, 0x27, 0x63}, zero = {0, 0, 0, 0};
  struct Expected {
    const char *what;
    Bytes sequence, type, length, payload;
  };
  const Expected frames[] = {
      {"host-name request on connecting", {0x58, 0x1B, 0, 0}, {0xF0, 0x03, 0, 0}, {0, 0, 0, 0}, {}},
      {"message with data", {0x59, 0x1B, 0, 0}, {0xEA, 0x03, 0, 0}, {31, 0, 0, 0},
       {42, 0, 0, 0, 0x08, 0x10, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'h', 'i', 0}},
      {"message without data", {0x5A, 0x1B, 0, 0}, {0xEA, 0x03, 0, 0}, {28, 0, 0, 0},
       {43, 0, 0, 0, 0x00, 0x01, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}},
  };
  auto at = [](const Bytes &b, size_t offset, size_t n) { return Bytes(b.begin() + offset, b.begin() + offset + n); };
  for (const Expected &e : frames) {
    const Bytes b = readExactly(peer, 36 + e.payload.size());
    ASSERT_EQ(b.size(), 36 + e.payload.size()) << e.what;
    EXPECT_EQ(at(b, 0, 4), magic) << e.what;
    EXPECT_EQ(at(b, 8, 4), format) << e.what;
    EXPECT_EQ(at(b, 12, 4), e.sequence) << e.what;
    EXPECT_EQ(at(b, 16, 4), zero) << e.what << ": parameter";
    EXPECT_EQ(at(b, 20, 4), e.type) << e.what;
    EXPECT_EQ(at(b, 24, 4), e.length) << e.what;
    EXPECT_EQ(at(b, 28, 4), zero) << e.what << ": reserved";
    EXPECT_EQ(at(b, 32, e.payload.size()), e.payload) << e.what;
    EXPECT_EQ(at(b, 32 + e.payload.size(), 4), trailer) << e.what;
  }
  close(peer);
  close(listening);
  fresh.DoneNM();
}

// A message large enough to be received into a block of its own arrives
// whole, in order with the small one behind it, and hands its budget bytes
// back once the callback is done with it.
TEST_F(TransportTest, ALargeMessageArrivesWholeAndGivesItsBudgetBack) {
  const ConnectionId id = connect();
  FrameBudget &budget = FrameBudget::process();
  const int64_t before = budget.inUse();
  std::vector<uint8_t> data(12 * 1024 * 1024 + 3);
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<uint8_t>(i * 13 + (i >> 16));
  EXPECT_EQ(client.SendMessage(id, 42, 0x2000, 0x1001, 0, 0, data.data(),
                               static_cast<uint32_t>(data.size())), 0);
  const char text[] = "after";
  EXPECT_EQ(client.SendMessage(id, 42, 0x1008, 0, 0, 0, text, sizeof text), 0);
  ASSERT_TRUE(serverSide.waitFor([&] { return serverSide.messages.size() == 2; }, 30000));
  EXPECT_EQ(serverSide.messages[0].message.messageType, 0x2000);
  EXPECT_EQ(serverSide.messages[0].message.length, static_cast<int32_t>(data.size()));
  EXPECT_TRUE(serverSide.messages[0].data == data);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(serverSide.messages[1].data.data())), "after");
  // What stays is the connections' own buffers, a few steps, not the message.
  const int64_t message = static_cast<int64_t>(data.size());
  EXPECT_TRUE(eventually([&] { return budget.inUse() - before < message / 2; }))
      << budget.inUse() - before;
}

// Six peers announce 250 MiB frames each and send their bytes: the server's
// chops stay within the process's frame budget, the frames that would pass
// it are refused with their connections, and everything goes back after.
TEST_F(TransportTest, SixLargeFramesStayWithinTheBudget) {
  FrameBudget &budget = FrameBudget::process();
  const int64_t before = budget.inUse();
  constexpr uint32_t kPayload = 250u * 1024 * 1024;
  constexpr size_t kPiece = 1024 * 1024;
  struct Peer {
    int socket = -1;
    uint64_t sent = 0;
    bool closed = false;
    bool refused = false; ///< the server dropped the connection
  };
  std::vector<Peer> peers(6);
  std::vector<uint8_t> header(32);
  FrameHeader h;
  h.transportType = NET_IGNORED;
  h.payloadLength = kPayload;
  writeFrameHeader(header.data(), h);
  for (Peer &p : peers) {
    p.socket = loopbackConnect(20204);
    ASSERT_GE(p.socket, 0);
    ASSERT_EQ(send(p.socket, header.data(), header.size(), 0), 32);
    timeval tv{0, 200000};
    setsockopt(p.socket, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  }
  const std::vector<uint8_t> piece(kPiece, 0x5A);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  size_t open = peers.size();
  while (open > 0 && std::chrono::steady_clock::now() < deadline) {
    for (Peer &p : peers) {
      if (p.closed)
        continue;
      if (p.sent == kPayload) {
        // A frame that fitted: its trailer, then it is done.
        std::vector<uint8_t> trailer(4);
        writeU32(trailer.data(), FRAME_TRAILER);
        send(p.socket, trailer.data(), trailer.size(), MSG_NOSIGNAL);
        p.closed = true;
        --open;
        continue;
      }
      const size_t n = std::min<uint64_t>(kPiece, kPayload - p.sent);
      const ssize_t r = send(p.socket, piece.data(), n, MSG_NOSIGNAL);
      if (r > 0) {
        p.sent += static_cast<uint64_t>(r);
      } else if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        p.closed = p.refused = true;
        --open;
      }
    }
    ASSERT_LE(budget.inUse(), budget.limit());
  }
  ASSERT_EQ(open, 0u) << "the peers did not finish within a minute";
  int refused = 0;
  for (Peer &p : peers) {
    refused += p.refused ? 1 : 0;
    close(p.socket);
  }
  EXPECT_GE(refused, 4) << "at most two 250 MiB frames fit the budget";
  EXPECT_LE(budget.peak(), budget.limit());
  EXPECT_GT(budget.peak(), budget.limit() / 2) << "the frames really grew";
  EXPECT_TRUE(eventually([&] { return budget.inUse() <= before; }));
}

} // namespace

namespace {

// Connects asked for from another thread while the manager ends and starts
// again are refused or made: none is started on a pool being freed (a
// sanitizer build saw the freed pool used), and a connection made just
// after DoneNM went over the tables does not keep DoneNM waiting for its
// job for ever (it did at once here).
TEST_F(TransportTest, ConnectsBesideDoneNMAreRefusedOrMade) {
  std::atomic<bool> going{true};
  std::atomic<int> made{0}, refused{0};
  std::thread connector([&] {
    while (going.load()) {
      ConnectionId id;
      int result = -1;
      client.ConnectHost(&id, loopback(), 20204, false, &result);
      (result == 0 ? made : refused)++;
    }
  });
  for (int round = 0; round < 20; ++round) {
    client.DoneNM();
    ASSERT_EQ(client.InitNM(&clientSide, 5000, 0, 0, 0), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  going.store(false);
  connector.join();
  EXPECT_GT(made.load() + refused.load(), 0);
}

} // namespace
