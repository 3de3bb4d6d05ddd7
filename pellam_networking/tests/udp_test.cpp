// UDP listener and sender. Traffic stays on loopback; the broadcast case
// runs in a child process inside a network namespace of its own.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <mutex>
#include <netinet/in.h>
#include <sched.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "TestSupport.h"
#include "pellam_threads.h"
#include "pellam_udp.h"

using namespace Pellam;
using namespace Pellam::Networking;

namespace Pellam::Networking {
/// Whether a listener thread runs, which the library itself never asks.
struct UdpListenerTestAccess {
  static bool isListening(const UdpListener &listener) { return listener.isListening(); }
};
} // namespace Pellam::Networking

namespace {

// One delivery as the callback saw it, copied so that the test can check it after the callback has
// returned.
struct Datagram {
  std::string bytes;
  bool terminated;
  int localPort;
  std::string sender;
  int senderPort;
};

// The listener's thread appends through collect() while the test thread polls size(), so both take
// the lock.
struct Inbox {
  std::mutex lock;
  std::vector<Datagram> got;
  size_t size() {
    std::lock_guard<std::mutex> g(lock);
    return got.size();
  }
};

// Goes by the length rather than a terminator, as a payload may hold zero bytes. It also reads
// bytes[length], one past the payload, so the listener has to keep a readable byte there; the flag
// records whether it was zero.
void collect(const unsigned char *bytes, int length, int localPort, const IPPort &sender, void *user) {
  auto *inbox = static_cast<Inbox *>(user);
  char text[IP::kTextSize];
  std::lock_guard<std::mutex> g(inbox->lock);
  inbox->got.push_back({std::string(reinterpret_cast<const char *>(bytes), static_cast<size_t>(length)),
                        bytes[length] == 0, localPort, sender.ip.toString(text), sender.port});
}

/// A UDP port nobody uses right now, on loopback.
int freePort(int *keepSocket = nullptr) {
  const int s = socket(AF_INET, SOCK_DGRAM, 0);
  // The zeroed port asks the kernel to choose a free one, which getsockname() reads back after the
  // bind.
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
  socklen_t len = sizeof sa;
  getsockname(s, reinterpret_cast<sockaddr *>(&sa), &len);
  // With keepSocket the port stays bound and the caller must close the socket; without it the port
  // is released here, so another process could still take it before the test does.
  if (keepSocket) {
    *keepSocket = s;
  } else {
    close(s);
  }
  return ntohs(sa.sin_port);
}

const IP kLoopback("127.0.0.1");

TEST(UdpListenerTest, DeliversToTheRightPortWithTheSender) {
  LongLivedThreadCache cache;
  UdpListener listener(&cache);
  Inbox inbox;
  const int ports[2] = {freePort(), freePort()};
  Err err;
  ASSERT_TRUE(listener.startListening(err, kLoopback, ports, 2, collect, &inbox)) << err.getErrMsg();
  int sender = -1;
  const int senderPort = freePort(&sender);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(static_cast<uint16_t>(ports[1]));
  // The payload is 5 + 1 + 5 = 11 bytes with a zero in the middle, so code that treated it as a C
  // string would deliver 5.
  const char payload[] = "hello\0world";
  ASSERT_EQ(11, sendto(sender, payload, 11, 0, reinterpret_cast<sockaddr *>(&to), sizeof to));
  ASSERT_TRUE(PnTest::waitUntil([&] { return inbox.size() == 1; }));
  close(sender);
  std::lock_guard<std::mutex> g(inbox.lock);
  EXPECT_EQ(std::string(payload, 11), inbox.got[0].bytes);
  EXPECT_TRUE(inbox.got[0].terminated);
  EXPECT_EQ(ports[1], inbox.got[0].localPort);
  EXPECT_EQ("127.0.0.1", inbox.got[0].sender);
  EXPECT_EQ(senderPort, inbox.got[0].senderPort);
}

TEST(UdpListenerTest, DatagramsOf509AndNot510BytesThroughSocat) {
  if (!PnTest::haveTool("socat")) GTEST_SKIP() << "socat missing";
  LongLivedThreadCache cache;
  UdpListener listener(&cache);
  Inbox inbox;
  const int port = freePort();
  Err err;
  ASSERT_TRUE(listener.startListening(err, kLoopback, &port, 1, collect, &inbox));
  PnTest::TempDir dir;
  // The 510-byte datagram goes first, so if it were delivered, even cut short, it would be counted
  // beside the 509-byte one.
  PnTest::writeFile(dir.file("510"), std::string(510, 'L'));
  PnTest::writeFile(dir.file("509"), std::string(509, 'k'));
  const std::string target = " UDP4-SENDTO:127.0.0.1:" + std::to_string(port);
  int status = 0;
  PnTest::runCommand("socat -u FILE:" + dir.file("510") + target, &status);
  ASSERT_EQ(0, status);
  PnTest::runCommand("socat -u FILE:" + dir.file("509") + target, &status);
  ASSERT_EQ(0, status);
  ASSERT_TRUE(PnTest::waitUntil([&] { return inbox.size() >= 1; }));
  // The wait above ends at the first delivery; this pause gives an unwanted second one time to
  // show up before the count is checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::lock_guard<std::mutex> g(inbox.lock);
  ASSERT_EQ(1u, inbox.got.size()); // the 510-byte datagram was dropped whole
  EXPECT_EQ(std::string(509, 'k'), inbox.got[0].bytes);
}

TEST(UdpListenerTest, StartErrors) {
  LongLivedThreadCache cache;
  UdpListener listener(&cache);
  Inbox inbox;
  const int port = freePort();
  Err err;
  ASSERT_TRUE(listener.startListening(err, kLoopback, &port, 1, collect, &inbox));
  // A count of 0 is refused although the pointer is valid, and the refusal must leave the listener
  // started above as it was.
  EXPECT_FALSE(listener.startListening(err, kLoopback, &port, 0, collect, &inbox));
  EXPECT_EQ(-815, err.code);
  EXPECT_STREQ("at least one port must be provided", err.getErrMsg());
  EXPECT_TRUE(UdpListenerTestAccess::isListening(listener)); // the former thread still runs
  // A port a socket cannot carry is refused before anything is bound: cut
  // to 16 bits, 70000 would have bound port 4464 and said so with true.
  for (const int bad : {70000, 65536, -1}) {
    Err badErr;
    // The usable port comes first, so a check made port by port while binding would already have
    // touched it on reaching the bad one.
    const int ports[2] = {port, bad};
    EXPECT_FALSE(listener.startListening(badErr, kLoopback, ports, 2, collect, &inbox)) << bad;
    EXPECT_EQ(-816, badErr.code) << bad;
    EXPECT_EQ("invalid udp port " + std::to_string(bad), std::string(badErr.getErrMsg()));
    EXPECT_TRUE(UdpListenerTestAccess::isListening(listener)) << bad;
  }
  Err sendErr;
  IPPort to;
  to.ip = kLoopback;
  to.port = port;
  ASSERT_TRUE(UdpListener::sendUdpPacket(sendErr, to, "x", 1));
  EXPECT_TRUE(PnTest::waitUntil([&] { return inbox.size() == 1; }));

  int holder = -1;
  const int busy = freePort(&holder); // held open: binding it fails
  UdpListener second(&cache);
  Err bindErr;
  // The first port can be bound and the second cannot, so one failure must fail the whole start
  // and leave no thread.
  const int ports[2] = {freePort(), busy};
  EXPECT_FALSE(second.startListening(bindErr, kLoopback, ports, 2, collect, &inbox));
  EXPECT_EQ(-826, bindErr.code);
  EXPECT_EQ(0, std::string(bindErr.getErrMsg()).rfind("Failed to bind() to udp socket " + std::to_string(busy), 0));
  EXPECT_FALSE(UdpListenerTestAccess::isListening(second));
  close(holder);
}

TEST(UdpListenerTest, StopRightAfterStartNeverHangs) {
  LongLivedThreadCache cache;
  Inbox inbox;
  const int port = freePort();
  for (int i = 0; i < 30; ++i) {
    UdpListener listener(&cache);
    Err err;
    ASSERT_TRUE(listener.startListening(err, kLoopback, &port, 1, collect, &inbox)) << err.getErrMsg();
  } // destroyed at once: the stop must reach a loop that may not run yet
  // A worker joins the idle list before its object counts as finished, so once a listener has been
  // stopped the next round finds the worker there.
  EXPECT_EQ(1, cache.idleCount()); // one OS thread served every listener
}

TEST(UdpSendTest, RefusesIPv6) {
  Err err;
  IPPort to;
  to.ip.set("::1");
  to.port = 9;
  EXPECT_FALSE(UdpListener::sendUdpPacket(err, to, "x", 1));
  // The same code stands for a missing port list, so the message is what tells the two apart.
  EXPECT_EQ(-815, err.code);
  EXPECT_STREQ("ipv6 not supported in this context", err.getErrMsg());
}

// In a child process with a network namespace of its own: a veth pair,
// a listener on every interface and a broadcast to 0.0.0.0.
int broadcastInOwnNamespace() {
  // 77 tells the parent to skip; 2, 3 and 4 mark the step that failed.
  if (unshare(CLONE_NEWNET) != 0) return 77;
  if (std::system("ip link set lo up && ip link add pnb0 type veth peer name pnb1 && "
                  "ip addr add 10.77.0.1/24 broadcast 10.77.0.255 dev pnb0 && ip link set pnb0 up && "
                  "ip link set pnb1 up && ip route add 255.255.255.255 dev pnb0 2>/dev/null") != 0)
    return 77;
  LongLivedThreadCache cache;
  UdpListener listener(&cache);
  Inbox inbox;
  const int port = 47611;
  Err err;
  if (!listener.startListening(err, &port, 1, collect, &inbox)) return 2;
  IPPort to; // 0.0.0.0 becomes 255.255.255.255
  to.port = port;
  // UDP may lose a datagram, so it is sent again, up to 20 times, until one arrives.
  for (int i = 0; i < 20 && inbox.size() == 0; ++i) {
    if (!UdpListener::sendUdpPacket(err, to, "bcast", 5)) return 3;
    PnTest::waitUntil([&] { return inbox.size() > 0; }, 100);
  }
  return inbox.size() > 0 && inbox.got[0].bytes == "bcast" ? 0 : 4;
}

TEST(UdpSendTest, ZeroAddressBroadcastsInsideANamespace) {
  if (getuid() != 0 || !PnTest::haveTool("ip")) GTEST_SKIP() << "needs root and iproute2";
  // unshare() changes the calling process, so a child takes the new namespace and the test process
  // keeps its network.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // _exit() ends the child here, without running the remaining tests or the exit handlers copied
  // from the parent.
  if (child == 0) _exit(broadcastInOwnNamespace());
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "network namespaces unavailable";
  EXPECT_EQ(0, WEXITSTATUS(status));
}

} // namespace
