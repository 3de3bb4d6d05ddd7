// The server end of the pump over HTTP against a raw HTTP client of the
// test's own: refusals and server faults, the accepted downstream with its
// first chunk and keep-alives, every upstream reply text, the upstream
// limit, messages delivered, and a malformed chunk ending the session
// with its sockets and table entry released. Everything on 127.0.0.1.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "AssetTestSupport.h"
#include "HttpTestSupport.h"
#include "PumpFragmentBytes.h"
#include "PumpTestSupport.h"
#include "TestSupport.h"
#include "pellam_networking_private/PumpMessageImpl.h"
#include "pellam_networking_private/PumpRegularCommon.h"
#include "pellam_networking_private/PumpServerSide.h"
#include "pellam_networking_private/PumpWire.h"
#include "pellam_http_client.h"
#include "pellam_pump_server.h"
#include "platform/Platform.h"

using namespace Pellam;
using namespace Pellam::Networking;

namespace {

using PnTest::waitFor;

int openDescriptors() {
  int n = 0;
  if (DIR *d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

using Blob = PnTest::TextMessage;

/// What the connect callback does and what the sessions report.
struct Config {
  int status = 0;
  const char *refuse = nullptr;
  bool factory = true;
  uint32_t setFlags = 0, clearFlags = 0;
  uint32_t keepAliveMs = 60000;
  std::atomic<int> accepted{0}, finis{0}, ultimate{0}, errors{0}, received{0}, timed{0}, connects{0};
  std::atomic<bool> timedOnOtherThread{false};
  uint64_t testThread = 0;
  std::string lastError;
  int lastErrorType = 0, lastTransportError = 0;
  PumpSession *errorSession = nullptr;
  std::string origin; ///< what getOriginatingClientIP said: "result client proxy"
  std::string receiveFolder; ///< set: file attachments are received into new files there
  std::mutex lock;
  PumpSessionRef session;
};

// OnIncomingFileAttachment: a new file under the receive folder by the
// received name, held only by its message (so it goes with its session).
void receiveIntoNewFile(PumpSession *, void *opaque, void *user) {
  auto &info = *static_cast<PumpCallbacks::IncomingFileAttachmentInfo *>(opaque);
  AssetFile::Ref file = AssetFile::New();
  if (!file->setPath(ZnUtils::CharString(static_cast<Config *>(user)->receiveFolder.c_str()),
                     ZnUtils::CharString(info.path)))
    return;
  FileStatInfo stat;
  stat.size = info.fileSize;
  uint32_t blockSize = info.blockSize;
  Err err;
  if (file->writeNew(err, blockSize, stat, AssetFile::Option_Truncate)) info.file = std::move(file);
}

int connectCb(IncomingPumpConnectionRequest &r, void *user, PumpCallbacks *cb, void **sessionData) {
  auto *c = static_cast<Config *>(user);
  ++c->connects;
  {
    IP client, proxy;
    const int result = r.getOriginatingClientIP(client, proxy);
    char a[IP::kTextSize], b[IP::kTextSize];
    std::lock_guard<std::mutex> g(c->lock);
    c->origin = std::to_string(result) + " " + client.toString(a) + " " + proxy.toString(b);
  }
  if (c->status) {
    if (c->refuse) r.setRefuseMessage("%s", c->refuse);
    r.responseHeaders().set("X-Why", -1, "test", -1, true);
    return c->status;
  }
  r.flags = (r.flags | c->setFlags) & ~c->clearFlags;
  if (c->factory) cb->MessageFactory = [](const PumpSession *, void *, MessageCode code) -> Message * { return new Blob(code); };
  cb->keepAliveIntervalMs = c->keepAliveMs;
  cb->OnSessionAccepted = [](PumpSession *s, void *u) {
    auto *cfg = static_cast<Config *>(u);
    cfg->session.set(s);
    ++cfg->accepted;
  };
  cb->OnSessionFini = [](PumpSession *, unsigned, void *u) { ++static_cast<Config *>(u)->finis; };
  cb->OnSessionUltimateFini = [](PumpSession *, void *u) { ++static_cast<Config *>(u)->ultimate; };
  cb->OnSessionError = [](PumpSession *s, const PumpCallbacks::ErrorInfo &e, void *u) {
    auto *cfg = static_cast<Config *>(u);
    std::lock_guard<std::mutex> g(cfg->lock);
    cfg->lastError = e.err.getErrMsg() ? e.err.getErrMsg() : "";
    cfg->lastErrorType = e.type;
    cfg->lastTransportError = e.transportError;
    cfg->errorSession = s;
    ++cfg->errors;
  };
  cb->userTimedCb = [](PumpSession *, void *u, timeval *next, void *) {
    auto *cfg = static_cast<Config *>(u);
    cfg->timedOnOtherThread = Platform::currentThreadId() != cfg->testThread;
    if (++cfg->timed < 3) *next = timeval{0, 10000};
  };
  cb->MessageReceived = [](PumpSession *, PumpCallbacks::MsgReceivedInfo &, void *u) {
    ++static_cast<Config *>(u)->received;
  };
  if (!c->receiveFolder.empty()) cb->OnIncomingFileAttachment = receiveIntoNewFile;
  *sessionData = c;
  return 0;
}

/// A raw HTTP/1.1 connection kept open; receiveBuffer non-zero sets its
/// SO_RCVBUF before it connects (so its window closes soon when unread);
/// source, when given, is the loopback address it connects from (another
/// peer to the server).
class RawConn {
public:
  explicit RawConn(int port, int receiveBuffer = 0, const char *source = nullptr) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (receiveBuffer) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    if (source) {
      sockaddr_in from{};
      from.sin_family = AF_INET;
      ::inet_pton(AF_INET, source, &from.sin_addr);
      if (::bind(fd_, reinterpret_cast<sockaddr *>(&from), sizeof from) != 0) close();
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) close();
  }
  ~RawConn() { close(); }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  void send(const std::string &bytes) { (void)!::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  /// Reads until pred(buffer) or ms passed or the peer closed.
  template <typename P> bool readUntil(P &&pred, int ms = 3000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred(in) && std::chrono::steady_clock::now() < end) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char b[65536];
      const ssize_t n = ::recv(fd_, b, sizeof b, 0);
      if (n <= 0) {
        closed = true;
        break;
      }
      in.append(b, static_cast<size_t>(n));
    }
    return pred(in);
  }
  /// At most max bytes, waiting up to 50 ms for them; false once the peer
  /// closed.
  bool readSome(size_t max) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) return true;
    char b[65536];
    const ssize_t n = ::recv(fd_, b, max < sizeof b ? max : sizeof b, 0);
    if (n <= 0) return !(closed = true);
    in.append(b, static_cast<size_t>(n));
    return true;
  }
  /// One reply with Content-Length (the body returned); "" on failure.
  std::string reply() {
    size_t start = in.size();
    (void)start;
    std::string body;
    readUntil([&](const std::string &s) {
      const size_t head = s.find("\r\n\r\n");
      if (head == std::string::npos) return false;
      const size_t cl = s.find("Content-Length: ");
      const size_t len = cl == std::string::npos ? 0 : std::stoul(s.substr(cl + 16));
      return s.size() >= head + 4 + len;
    });
    const size_t head = in.find("\r\n\r\n");
    if (head == std::string::npos) return "";
    const size_t cl = in.find("Content-Length: ");
    const size_t len = cl == std::string::npos || cl > head ? 0 : std::stoul(in.substr(cl + 16));
    body = in.substr(head + 4, len);
    in.erase(0, head + 4 + len);
    return body;
  }
  std::string in;
  bool closed = false;

private:
  int fd_ = -1;
};

std::string chunkBytes(const Buffer &payload, uint64_t chunkId, const uint64_t *secret, bool md5,
                       uint8_t dropFlags = 0, bool spoilMd5 = false) {
  LogicalChunkHeader h;
  LogicalChunkHeader::build(h, payload, chunkId, secret, md5 ? 1 : 0);
  h.flags &= static_cast<uint8_t>(~dropFlags);
  if (spoilMd5) h.md5[0] ^= 0xFF;
  uint8_t bytes[kMaxChunkHeader];
  const size_t n = LogicalChunkHeader::write(h, bytes);
  std::string out(reinterpret_cast<const char *>(bytes), n);
  if (payload.getLength()) out.append(static_cast<const char *>(const_cast<Buffer &>(payload).pullup(SIZE_MAX)), payload.getLength());
  return out;
}

/// Chunks of real messages, built as a client side would.
class ClientBuilder final : public PumpRegularCommon {
public:
  explicit ClientBuilder(const PumpCallbacks *cb) : PumpRegularCommon(cb, nullptr, true) {
    sessionId = 1;
    stateFlags = SF_FiniPending;
    linkState |= LS_Connected;
  }
  ~ClientBuilder() override { discardFragments(out, nullptr); }
  FragmentQueues out;
  void queueOutgoingFragment(Fragment *f) override { out.appendWithAging(f, false); }
  void finishTeardown() override { deliverSessionFini(); }

protected:
  FragmentQueues &outgoingQueue() override { return out; }
  pmbool sendImpl(Err &err, SendMessageOptions &o) override { return sendCommon(err, o, out); }
};

std::string post(const std::string &target, const std::string &body, bool close = true) {
  return "POST " + target + " HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
         (close ? "Connection: close\r\n" : "") + "\r\n" + body;
}

struct Accepted {
  uint64_t sessionId = 0, secret = 0;
  uint32_t value = 0;
  std::string head;
};

/// Reads the head and the first HTTP chunk of a downstream: its logical
/// chunk holds only the accepted notice.
Accepted readAccepted(RawConn &down) {
  Accepted a;
  EXPECT_TRUE(down.readUntil([](const std::string &s) {
    const size_t h = s.find("\r\n\r\n");
    if (h == std::string::npos) return false;
    const size_t sizeEnd = s.find("\r\n", h + 4);
    return sizeEnd != std::string::npos && s.size() >= sizeEnd + 2 + std::stoul(s.substr(h + 4), nullptr, 16) + 2;
  })) << down.in;
  const size_t h = down.in.find("\r\n\r\n");
  a.head = down.in.substr(0, h);
  const size_t sizeEnd = down.in.find("\r\n", h + 4);
  const size_t size = std::stoul(down.in.substr(h + 4), nullptr, 16);
  Buffer chunk;
  chunk.append(down.in.data() + sizeEnd + 2, size);
  down.in.erase(0, sizeEnd + 2 + size + 2);
  IncomingChunk c;
  EXPECT_EQ(c.readHeader(chunk), LogicalChunkHeader::kComplete);
  EXPECT_EQ(c.header.chunkId, 1u);
  EXPECT_TRUE(c.header.flags & LC_HasSecret);
  a.secret = c.header.secretSessionId;
  const size_t n = chunk.getLength();
  EXPECT_GE(n, 12u);
  const auto *p = static_cast<const uint8_t *>(chunk.pullup(SIZE_MAX));
  std::memcpy(&a.sessionId, p + n - 12, 8);
  std::memcpy(&a.value, p + n - 4, 4);
  return a;
}

/// A session of the test's own that sends file blocks far apart: each
/// message holds one 8-byte block of a file of 2^31 - 2 such blocks, one
/// block in each 32,768, so that every block makes the receiver's block
/// records take a page of their own.
struct SparseSender {
  static constexpr uint64_t kFileBytes = 0x7FFFFFFEull * 8;
  static constexpr uint32_t kBlocksAPage = BlockBits::kPageWords * 64;
  /// What one block of a new such file costs the receiver's records: a
  /// page of the present and of the delivered record, and a table of one
  /// page for each.
  static constexpr uint64_t kFirstBlockBytes = 2 * (8 * BlockBits::kPageWords + 8);

  SparseSender(int port, const char *source = nullptr) : port(port), source(source) {
    down = std::make_unique<RawConn>(port, 0, source);
    down->send("GET /p/downstream HTTP/1.1\r\nHost: x\r\n\r\n");
    accepted = readAccepted(*down);
  }
  /// Blocks first, first + 1, ... (count of them, each in a page of its
  /// own) of the file name, in one upstream POST; the server's reply.
  std::string send(const std::string &name, uint32_t count, uint32_t first = 0) {
    Buffer payload;
    for (uint32_t i = 0; i < count; ++i) {
      const uint64_t id = 0xA000000000000000ull | static_cast<uint64_t>(sequence++) << 32;
      const PnTest::Bytes body = PnTest::bodyFragment(2, "", id);
      const PnTest::Bytes block = PnTest::attachmentFragment(1, 2, 1, 0, 1, kFileBytes, 0x80, 8, 0x5A, id, name,
                                                             (first + i) * kBlocksAPage);
      payload.append(body.data(), body.size());
      payload.append(block.data(), block.size());
    }
    RawConn up(port, 0, source);
    up.send(post("/p/upstream?s=" + std::to_string(accepted.sessionId) + "&cid=" + std::to_string(cid),
                 chunkBytes(payload, cid, &accepted.secret, false)));
    ++cid;
    return up.reply();
  }
  int port;
  const char *source;
  std::unique_ptr<RawConn> down;
  Accepted accepted;
  uint32_t sequence = 1;
  uint64_t cid = 1;
};

struct PumpServerTest : ::testing::Test {
  void SetUp() override { PnTest::ensureContext(); }
  HttpServer server;
  HttpServer::ListeningAt at;
  ServerPumpEndpoint *ep = nullptr;
  Config cfg;
  int start() {
    Err err;
    ep = new ServerPumpEndpoint("/p/", &cfg);
    ep->callbacks.connect = connectCb;
    EXPECT_TRUE(server.addEndpoint(err, ep));
    int port = 0;
    EXPECT_TRUE(PnTest::startOnLoopback(err, server, at, port)) << err.getFullErrMsg().ptr();
    return port;
  }
  void TearDown() override {
    cfg.session.reset();
    server.stop(0);
  }
};

const std::string kDownstream = "GET /p/downstream?who=me HTTP/1.1\r\nHost: x\r\n\r\n";

TEST_F(PumpServerTest, RefusalsAndServerFault) {
  const int port = start();
  struct Case {
    const char *name;
    int status;
    const char *refuse;
    bool factory;
    const char *statusLine;
    const char *body;
    bool refuseHeader;
  } cases[] = {
      {"refused with a text", 403, "not you", true, "HTTP/1.1 403", "not you", true},
      {"refused without a text", 409, nullptr, true, "HTTP/1.1 409", "Pump connection refused", true},
      {"no message factory", 0, nullptr, false, "HTTP/1.1 500",
       "PumpEndpointCallbacks::connect did not fill in messageFactory callback, this is a bug", false},
  };
  for (const Case &c : cases) {
    cfg.status = c.status;
    cfg.refuse = c.refuse;
    cfg.factory = c.factory;
    RawConn conn(port);
    conn.send(kDownstream);
    const std::string body = conn.reply();
    EXPECT_EQ(body, c.body) << c.name;
    EXPECT_EQ(ep->sessionCount(), 0) << c.name;
  }
  for (const Case &c : cases) {
    cfg.status = c.status;
    cfg.refuse = c.refuse;
    cfg.factory = c.factory;
    const PnTest::RawReply r = PnTest::rawExchange(port, kDownstream, 800);
    EXPECT_EQ(r.bytes.rfind(c.statusLine, 0), 0u) << c.name << ": " << r.bytes;
    EXPECT_EQ(r.bytes.find("X-PellamGroup-Explicit-Refuse-Pump-Connection: 1") != std::string::npos, c.refuseHeader)
        << c.name;
    EXPECT_EQ(r.bytes.find("X-Why: test") != std::string::npos, c.refuseHeader) << c.name;
  }
  EXPECT_EQ(cfg.accepted.load(), 0);
}

// One peer holds at most its share of the endpoint's sessions; a session
// that ends gives its slot back.
TEST_F(PumpServerTest, SessionsPerPeerAreBounded) {
  const int port = start();
  ep->sessions->maxPerPeer = 2;
  auto first = std::make_unique<RawConn>(port);
  first->send(kDownstream);
  readAccepted(*first);
  RawConn second(port);
  second.send(kDownstream);
  readAccepted(second);
  ASSERT_TRUE(waitFor([&] { return cfg.accepted.load() == 2; }));
  {
    RawConn third(port);
    third.send(kDownstream);
    EXPECT_TRUE(third.readUntil([](const std::string &s) { return s.find("(limit 2)") != std::string::npos; }))
        << third.in;
    EXPECT_EQ(third.in.rfind("HTTP/1.1 503", 0), 0u) << third.in;
    EXPECT_NE(third.in.find("Too many pump sessions from 127.0.0.1 (limit 2)"), std::string::npos) << third.in;
  }
  // The refused one never reached the connect callback, whose session data
  // no session would have freed.
  EXPECT_EQ(cfg.connects.load(), 2);
  cfg.session.reset();
  first.reset();
  ASSERT_TRUE(waitFor([&] { return ep->sessionCount() == 1; }));
  RawConn again(port);
  again.send(kDownstream);
  readAccepted(again);
  EXPECT_TRUE(waitFor([&] { return cfg.accepted.load() == 3; }));
}

// The block records of the files all sessions of one peer receive into are
// bounded together: a session whose block would pass the peer's budget is
// refused and ends, another peer is served meanwhile, and
// once the peer's sessions have ended (their files with them) the budget is
// free for its next session.
TEST_F(PumpServerTest, BlockRecordsOfOnePeersSessionsAreBoundedTogether) {
  PnTest::TempDir folder;
  cfg.receiveFolder = folder.path();
  const int port = start();
  constexpr uint64_t kBudget = 3 * SparseSender::kFirstBlockBytes - 1; // two files' first blocks, not three
  ep->sessions->peerBlockRecordBytes = kBudget;
  const std::string refusal = "File attachment 1: block records of files being received exceed the limit of " +
                              std::to_string(kBudget) + " bytes for peer 127.0.0.1";
  auto first = std::make_unique<SparseSender>(port), second = std::make_unique<SparseSender>(port);
  SparseSender third(port);
  EXPECT_EQ(first->send("a.bin", 1), "ACK1");
  EXPECT_EQ(second->send("b.bin", 1), "ACK1");
  EXPECT_EQ(third.send("c.bin", 1), ""); // the reason stays with the server
  ASSERT_TRUE(waitFor([&] { return cfg.errors.load() == 1; }));
  {
    std::lock_guard<std::mutex> g(cfg.lock);
    EXPECT_EQ(cfg.lastError, refusal);
  }
  EXPECT_TRUE(waitFor([&] { return ep->sessionCount() == 2; })); // the refused session ended

  // Another address has a budget of its own.
  SparseSender other(port, "127.0.0.2");
  EXPECT_EQ(other.send("d.bin", 1), "ACK1");
  EXPECT_EQ(other.send("e.bin", 1), "ACK2");

  cfg.session.reset();
  first.reset();
  second.reset();
  ASSERT_TRUE(waitFor([&] {
    std::lock_guard<std::mutex> g(ep->sessions->lock);
    return ep->sessions->peerRecords["127.0.0.1"].expired();
  }));
  SparseSender again(port);
  EXPECT_EQ(again.send("f.bin", 1), "ACK1");
  EXPECT_EQ(again.send("g.bin", 1), "ACK2");
  EXPECT_EQ(cfg.errors.load(), 1);
}

// Memory attachments in reassembly of all sessions of one peer are bounded
// together: each message below holds its announced total (its second piece
// never comes), a session whose message would pass the peer's budget is
// refused with the reason and ends, and another peer has a budget of its
// own.
TEST_F(PumpServerTest, ReassemblyBytesOfOnePeersSessionsAreBoundedTogether) {
  const int port = start();
  constexpr uint64_t kTotal = 1000;
  ep->sessions->peerReassemblyBytes = 2 * kTotal + kTotal / 2; // two messages, not three
  struct HalfSent {
    HalfSent(int port, const char *source = nullptr) : port(port), source(source) {
      down = std::make_unique<RawConn>(port, 0, source);
      down->send("GET /p/downstream HTTP/1.1\r\nHost: x\r\n\r\n");
      accepted = readAccepted(*down);
    }
    std::string send() {
      const uint64_t id = 0xA000000100000000ull;
      const PnTest::Bytes body = PnTest::bodyFragment(3, "", id);
      const PnTest::Bytes piece = PnTest::attachmentFragment(1, 3, 1, 0, 2, kTotal, 0, kTotal / 2, 0x5A, id);
      Buffer payload;
      payload.append(body.data(), body.size());
      payload.append(piece.data(), piece.size());
      RawConn up(port, 0, source);
      up.send(post("/p/upstream?s=" + std::to_string(accepted.sessionId) + "&cid=1",
                   chunkBytes(payload, 1, &accepted.secret, false)));
      return up.reply();
    }
    int port;
    const char *source;
    std::unique_ptr<RawConn> down;
    Accepted accepted;
  };
  const std::string refusal = "Attachment 1: attachments in reassembly exceed the limit of " +
                              std::to_string(2 * kTotal + kTotal / 2) + " bytes for peer 127.0.0.1";
  HalfSent first(port), second(port), third(port);
  EXPECT_EQ(first.send(), "ACK1");
  EXPECT_EQ(second.send(), "ACK1");
  EXPECT_EQ(third.send(), ""); // the reason stays with the server
  ASSERT_TRUE(waitFor([&] { return cfg.errors.load() == 1; }));
  {
    std::lock_guard<std::mutex> g(cfg.lock);
    EXPECT_EQ(cfg.lastError, refusal);
  }
  HalfSent other(port, "127.0.0.2");
  EXPECT_EQ(other.send(), "ACK1");
  EXPECT_EQ(cfg.errors.load(), 1);
}

// A downstream whose peer stops reading ends its session once what waits
// for it has gone unacknowledged for the drain time-out, and its slot is
// free again; a client that reads, however slowly (its window closed most
// of the time), keeps its session and gets everything.
TEST_F(PumpServerTest, DownstreamThatDoesNotDrainEndsItsSession) {
  const int port = start();
  constexpr uint32_t kDrainMs = 600;
  ep->sessions->maxPerPeer = 2;
  ep->sessions->drainTimeoutMs = kDrainMs;
  auto open = [&](RawConn &conn) {
    const int before = cfg.accepted.load();
    conn.send(kDownstream);
    readAccepted(conn);
    EXPECT_TRUE(waitFor([&] { return cfg.accepted.load() == before + 1; }));
    return cfg.session;
  };
  auto queue = [](PumpSessionRef &session, int messages, const std::string &body) {
    for (int i = 0; i < messages; ++i) {
      Err err;
      SendMessageOptions o;
      o.message = new Blob(200, body);
      EXPECT_TRUE(session->send(err, o)) << err.getErrMsg();
    }
  };
  auto stuckConn = std::make_unique<RawConn>(port, 4096);
  PumpSessionRef stuck = open(*stuckConn);
  RawConn reader(port, 4096);
  PumpSessionRef reading = open(reader);
  const std::string body(64 * 1024, 'x');
  constexpr int kMessages = 3;
  const auto queued = std::chrono::steady_clock::now();
  queue(stuck, kMessages, body);
  queue(reading, kMessages, body);
  // The reader takes 8 KiB at a time with pauses, far below what the
  // server offers, until it has every message.
  struct JoinOnExit {
    std::thread thread;
    std::atomic<bool> stop{false};
    ~JoinOnExit() {
      stop = true;
      if (thread.joinable()) thread.join();
    }
  } slow;
  slow.thread = std::thread([&] {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!slow.stop && reader.in.size() < kMessages * body.size() && std::chrono::steady_clock::now() < end) {
      if (!reader.readSome(8192)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
  });
  ASSERT_TRUE(waitFor([&] { return cfg.errors.load() >= 1; }, 10000));
  const auto ended = std::chrono::steady_clock::now();
  {
    std::lock_guard<std::mutex> g(cfg.lock);
    EXPECT_EQ(cfg.errorSession, stuck.get());
    EXPECT_EQ(cfg.lastErrorType, 1);
    EXPECT_EQ(cfg.lastTransportError, static_cast<int>(HttpClient::kTimeout));
    EXPECT_NE(cfg.lastError.find("took none of the"), std::string::npos) << cfg.lastError;
  }
  EXPECT_GE(ended - queued, std::chrono::milliseconds(kDrainMs));
  EXPECT_TRUE(stuck->isInAbortState());
  // The slot is free: the same peer opens another session.
  EXPECT_TRUE(waitFor([&] { return ep->sessionCount() == 1; }));
  RawConn again(port);
  PumpSessionRef another = open(again);
  EXPECT_NE(another.get(), stuck.get());
  slow.thread.join();
  EXPECT_GE(reader.in.size(), kMessages * body.size());
  EXPECT_FALSE(reader.closed);
  EXPECT_FALSE(reading->isInAbortState());
  // Still served: a message queued now arrives.
  queue(reading, 1, "after the stall");
  EXPECT_TRUE(reader.readUntil([](const std::string &in) { return in.find("after the stall") != std::string::npos; }));
  EXPECT_EQ(cfg.errors.load(), 1);
  EXPECT_FALSE(reading->isInAbortState());
}

// The client address the connect callback is given: the peer, or the
// first address a proxy forwarded, or a refusal of a malformed header.
// An aborted session's connections are closed on a worker that holds many
// other connections too: only the worker's first 64 were looked at, so a
// downstream past them stayed open with its client waiting on it.
TEST_F(PumpServerTest, AnAbortClosesTheSessionsConnectionsAmongManyOthers) {
  const int port = start();
  std::vector<std::unique_ptr<RawConn>> idle;
  for (int i = 0; i < 300; ++i) idle.push_back(std::make_unique<RawConn>(port));
  // Each idle connection is known to its worker once its first byte came.
  for (auto &c : idle) c->send("G");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  RawConn down(port);
  down.send(kDownstream);
  readAccepted(down);
  ASSERT_TRUE(waitFor([&] { return cfg.accepted.load() == 1; }));
  cfg.session->abort();
  EXPECT_TRUE(down.readUntil([&](const std::string &) { return down.closed; }, 5000));
  EXPECT_TRUE(down.closed);
  EXPECT_TRUE(waitFor([&] { return cfg.finis.load() == 1; }));
}

TEST_F(PumpServerTest, OriginatingClientAddress) {
  const int port = start();
  cfg.status = 403;
  IP none;
  char t[IP::kTextSize];
  const std::string unset = none.toString(t);
  struct Case {
    const char *name;
    std::string header;
    std::string origin;
  } cases[] = {
      {"direct", "", "1 127.0.0.1 " + unset},
      {"forwarded", "X-Forwarded-For: 10.1.2.3, 10.0.0.1\r\n", "2 10.1.2.3 127.0.0.1"},
      {"forwarded IPv6", "X-Forwarded-For: 2001:db8::7\r\n", "2 2001:db8::7 127.0.0.1"},
      {"malformed", "X-Forwarded-For: not an address\r\n", "3 0.0.0.0 127.0.0.1"},
  };
  for (const Case &c : cases) {
    PnTest::rawExchange(port, "GET /p/downstream HTTP/1.1\r\nHost: x\r\n" + c.header + "Connection: close\r\n\r\n", 800);
    std::lock_guard<std::mutex> g(cfg.lock);
    EXPECT_EQ(cfg.origin, c.origin) << c.name;
  }
}

TEST_F(PumpServerTest, UpstreamReplyTexts) {
  cfg.setFlags = IncomingPumpConnectionRequest::PCR_PayloadChecksums;
  const int port = start();
  RawConn down(port);
  down.send(kDownstream);
  const Accepted a = readAccepted(down);
  EXPECT_NE(a.head.find("Transfer-Encoding: chunked"), std::string::npos) << a.head;
  EXPECT_EQ(a.value, 3u); // secrets and checksums
  ASSERT_NE(a.sessionId, 0u);
  EXPECT_NE(a.secret, 0u);
  EXPECT_NE(a.secret, a.sessionId);
  ASSERT_TRUE(waitFor([&] { return cfg.accepted.load() == 1; }));
  const std::string s = std::to_string(a.sessionId);
  const std::string up = "/p/upstream?s=" + s + "&cid=";

  Buffer empty, some;
  some.append("\x01\x02\x03\x04", 4);
  const uint64_t wrong = a.secret + 1;
  struct Case {
    const char *name;
    std::string request;
    std::string reply;
  } cases[] = {
      {"no cid", post("/p/upstream?s=" + s, ""), "ERR:Missing or malformed s or cid"},
      {"cid 0", post(up + "0", ""), "ERR:Missing or malformed s or cid"},
      {"signed s", post("/p/upstream?s=-1&cid=2", ""), "ERR:Missing or malformed s or cid"},
      // The keys are "s" and "cid" exactly.
      {"keys in capitals", post("/p/upstream?S=" + s + "&CID=2", ""), "ERR:Missing or malformed s or cid"},
      {"cid in capitals", post(up.substr(0, up.size() - 4) + "CID=2", ""), "ERR:Missing or malformed s or cid"},
      {"unknown session", post("/p/upstream?s=999&cid=5", ""), "ERR5:Bad s=999"},
      {"GET", "GET " + up + "3 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", "ERR3:Only POST allowed on upstreams"},
      {"not a chunk", post(up + "4", "garbage!"), "ERR4:Malformed chunk header received at server for s=" + s},
      {"no chunk ID", post(up + "6", chunkBytes(empty, 6, &a.secret, true, LC_HasChunkId)),
       "ERR6:Chunk header missing chunk ID for s=" + s},
      {"chunk ID mismatch", post(up + "12", chunkBytes(empty, 13, &a.secret, true)),
       "ERR12:Chunk header chunk ID is mismatched for s=" + s},
      {"no secret", post(up + "7", chunkBytes(empty, 7, nullptr, true)),
       "ERR7:Chunk header for s=" + s + " is missing the secret ID"},
      {"wrong secret", post(up + "8", chunkBytes(empty, 8, &wrong, true)),
       "ERR8:Chunk header for s=" + s + " secret ID mismatch"},
      {"no checksum", post(up + "9", chunkBytes(some, 9, &a.secret, false)),
       "ERR9:Chunk header for s=" + s + " is missing checksum"},
      {"wrong checksum", post(up + "10", chunkBytes(some, 10, &a.secret, true, 0, true)),
       "ERR10:Chunk payload checksum mismatch for s=" + s},
      {"empty chunk", post(up + "11", chunkBytes(empty, 11, &a.secret, true)), "ACK11"},
      {"empty body", post(up + "21", ""), "ACK21"},
      // A later valid occurrence of a key replaces an earlier one; an
      // invalid one replaces nothing.
      {"a later invalid s", post(up + "23&s=abc", ""), "ACK23"},
      {"a later invalid cid", post(up + "25&cid=x", ""), "ACK25"},
      {"a later valid cid", post(up + "0&cid=26", ""), "ACK26"},
      {"a later valid s", post("/p/upstream?s=999&cid=27&s=" + s, ""), "ACK27"},
      // A body is the whole chunk: one cut short, or followed by more, is
      // malformed, never acknowledged unread.
      {"one byte of a header", post(up + "14", "\xB4"), "ERR14:Malformed chunk header received at server for s=" + s},
      {"five bytes of a header", post(up + "15", chunkBytes(some, 15, &a.secret, true).substr(0, 5)),
       "ERR15:Malformed chunk header received at server for s=" + s},
      {"header only", post(up + "16", chunkBytes(some, 16, &a.secret, true).substr(0, 38)),
       "ERR16:Malformed chunk header received at server for s=" + s},
      {"payload cut short", post(up + "17", chunkBytes(some, 17, &a.secret, true).substr(0, 41)),
       "ERR17:Malformed chunk header received at server for s=" + s},
      {"a second chunk", post(up + "18", chunkBytes(empty, 18, &a.secret, true) + chunkBytes(empty, 18, &a.secret, true)),
       "ERR18:Malformed chunk header received at server for s=" + s},
  };
  for (const Case &c : cases) {
    RawConn conn(port);
    conn.send(c.request);
    EXPECT_EQ(conn.reply(), c.reply) << c.name;
  }
  // A real message reaches the session.
  PumpCallbacks cb;
  cb.MessageFactory = [](const PumpSession *, void *, MessageCode c) -> Message * { return new Blob(c); };
  auto *builder = new ClientBuilder(&cb);
  PumpSessionRef keep;
  keep.set(builder);
  builder->sessionSecret = a.secret;
  builder->checksumRequired = true;
  Err err;
  SendMessageOptions o;
  o.message = new Blob(200, "payload");
  ASSERT_TRUE(builder->send(err, o)) << err.getErrMsg();
  Buffer chunk;
  ASSERT_TRUE(builder->buildOutgoingChunk(chunk, 20, builder->out, nullptr));
  std::string bytes(static_cast<const char *>(chunk.pullup(SIZE_MAX)), chunk.getLength());
  RawConn conn(port);
  conn.send(post(up + "20", bytes));
  EXPECT_EQ(conn.reply(), "ACK20");
  EXPECT_TRUE(waitFor([&] { return cfg.received.load() == 1; }));
  EXPECT_EQ(cfg.errors.load(), 0);
  // A chunk whose content is refused is answered with an empty body; the
  // server reports its own session error and the session ends.
  RawConn refused(port);
  refused.send(post(up + "22", chunkBytes(some, 22, &a.secret, true)));
  ASSERT_TRUE(refused.readUntil([](const std::string &r) { return r.find("\r\n\r\n") != std::string::npos; }));
  EXPECT_EQ(refused.in.rfind("HTTP/1.1 200", 0), 0u) << refused.in;
  EXPECT_EQ(refused.reply(), "");
  EXPECT_TRUE(waitFor([&] { return cfg.errors.load() == 1; }));
  keep.reset();
}

// The connect callback's keep-alive interval is taken as given, 0 too (no
// default put in its place): keep-alives then follow one another at once.
TEST_F(PumpServerTest, KeepAliveIntervalZeroIsTakenAsGiven) {
  cfg.keepAliveMs = 0;
  const int port = start();
  RawConn down(port);
  down.send(kDownstream);
  readAccepted(down);
  EXPECT_TRUE(down.readUntil(
      [](const std::string &s) {
        size_t n = 0;
        for (size_t at = 0; (at = s.find("\r\n", at)) != std::string::npos; at += 2) ++n;
        return n >= 40; // twenty HTTP chunks
      },
      2000));
  down.close();
  EXPECT_TRUE(waitFor([&] { return ep->sessionCount() == 0; }));
}

TEST_F(PumpServerTest, SixUpstreamConnectionsAtMostAndKeepAlives) {
  cfg.keepAliveMs = 100;
  const int port = start();
  RawConn down(port);
  down.send(kDownstream);
  const Accepted a = readAccepted(down);
  const std::string up = "/p/upstream?s=" + std::to_string(a.sessionId) + "&cid=";
  Buffer empty;
  std::vector<std::unique_ptr<RawConn>> ups;
  for (int i = 1; i <= 7; ++i) {
    ups.push_back(std::make_unique<RawConn>(port));
    ups.back()->send(post(up + std::to_string(i), chunkBytes(empty, i, &a.secret, false), false));
    const std::string want = i <= 6 ? "ACK" + std::to_string(i)
                                    : "ERR7:Too many upstreams for s=" + std::to_string(a.sessionId);
    EXPECT_EQ(ups.back()->reply(), want) << i;
  }
  // A connection already linked keeps its place.
  ups[0]->send(post(up + "8", chunkBytes(empty, 8, &a.secret, false), false));
  EXPECT_EQ(ups[0]->reply(), "ACK8");
  // Keep-alives every 100 ms on the downstream.
  EXPECT_TRUE(down.readUntil([](const std::string &s) {
    size_t n = 0;
    for (size_t at = 0; (at = s.find("\r\n", at)) != std::string::npos; at += 2) ++n;
    return n >= 6; // three HTTP chunks: size line and data each
  }));
  // Losing only the downstream keeps the session while upstreams remain.
  down.close();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(ep->sessionCount(), 1);
  EXPECT_EQ(cfg.finis.load(), 0);
  ups.clear();
  EXPECT_TRUE(waitFor([&] { return ep->sessionCount() == 0 && cfg.finis.load() == 1; }));
  cfg.session.reset();
  EXPECT_TRUE(waitFor([&] { return cfg.ultimate.load() == 1; }));
}

TEST_F(PumpServerTest, TimedCallbackInstalledFromAnotherThreadRunsOnTheWorker) {
  const int port = start();
  cfg.testThread = Platform::currentThreadId();
  RawConn down(port);
  down.send(kDownstream);
  readAccepted(down);
  ASSERT_TRUE(waitFor([&] { return cfg.accepted.load() == 1; }));
  Err err;
  static int id = 1;
  const timeval soon{0, 10000};
  ASSERT_TRUE(cfg.session->installTimedCallback(err, &id, &soon)) << err.getErrMsg();
  EXPECT_TRUE(waitFor([&] { return cfg.timed.load() == 3; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(cfg.timed.load(), 3);
  EXPECT_TRUE(cfg.timedOnOtherThread.load());
}

TEST_F(PumpServerTest, MalformedFragmentEndsTheSessionAndReleasesEverything) {
  const int port = start();
  // Both workers have answered once (their loops and sockets exist) before
  // the descriptors are counted.
  for (int i = 0; i < 4; ++i)
    PnTest::rawExchange(port, "GET /p/none HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 300);
  const int fdsBefore = openDescriptors();
  {
    RawConn down(port);
    down.send(kDownstream);
    const Accepted a = readAccepted(down);
    ASSERT_TRUE(waitFor([&] { return cfg.accepted.load() == 1; }));
    cfg.session.reset(); // the connections hold the session alone
    Buffer bad;
    bad.append("\x01\x00\x00\x00\x00\x00", 6); // no fragment marker
    RawConn conn(port);
    conn.send(post("/p/upstream?s=" + std::to_string(a.sessionId) + "&cid=1", chunkBytes(bad, 1, &a.secret, false),
                   false));
    ASSERT_TRUE(conn.readUntil([](const std::string &r) { return r.find("\r\n\r\n") != std::string::npos; }));
    EXPECT_EQ(conn.in.rfind("HTTP/1.1 200", 0), 0u) << conn.in;
    EXPECT_EQ(conn.reply(), ""); // the server keeps the reason to itself
    EXPECT_TRUE(waitFor([&] { return cfg.errors.load() == 1; }));
    {
      std::lock_guard<std::mutex> g(cfg.lock);
      EXPECT_FALSE(cfg.lastError.empty());
    }
    // The server frees the session's connections.
    EXPECT_TRUE(down.readUntil([](const std::string &) { return false; }, 2000) || down.closed);
    EXPECT_TRUE(down.closed);
  }
  EXPECT_TRUE(waitFor([&] { return ep->sessionCount() == 0 && cfg.ultimate.load() == 1; }));
  EXPECT_EQ(cfg.finis.load(), 1);
  EXPECT_TRUE(waitFor([&] { return openDescriptors() <= fdsBefore; }, 10000)) << openDescriptors() << " > " << fdsBefore;
}

#ifdef PN_PUMP_TOOL
/// pellam_pump serve run by a test, on a free loopback port, its output in
/// files of a folder; killed if the test leaves it running.
class ServeTool {
public:
  explicit ServeTool(const PnTest::TempDir &work) {
    const std::string out = work.file("out"), printed = work.file("serve.out"), errors = work.file("serve.err");
    ::mkdir(out.c_str(), 0700);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, printed.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> args = {PN_PUMP_TOOL, "serve", "--listen", "127.0.0.1:0", "--endpoint", "/p/", "--out", out};
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, PN_PUMP_TOOL, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    waitFor([&] {
      const std::string text = PnTest::readFile(printed);
      const size_t at = text.find("listening 127.0.0.1:");
      if (at == std::string::npos || text.find('\n', at) == std::string::npos) return false;
      port = std::stoi(text.substr(at + 20));
      return true;
    });
  }
  ~ServeTool() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  /// SIGTERM, then at most ms for it to end; its exit status, or -1 when
  /// it was still running (it is killed then).
  int stop(int ms) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    const bool ended = waitFor([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, ms, 20);
    if (!ended) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  int port = 0;

private:
  pid_t pid_ = -1;
};

// Sessions whose files were given up sparse (a block in each 32,768, so
// each block its own stretch of the file on disk) do not hold the serve
// tool up when it is told to stop: ext4 wrote out and then discarded every
// block of such a file when it was closed, one after the other, and the
// process could not end before the last one (about 4 s per 2,048 blocks
// on a disk with discard).
TEST(PumpServeTool, StopsPromptlyOnSigtermAfterSessionsWithSparseFiles) {
  PnTest::ensureContext();
  PnTest::TempDir work;
  ServeTool serve(work);
  ASSERT_GT(serve.port, 0) << PnTest::readFile(work.file("serve.err"));
  {
    std::vector<std::unique_ptr<SparseSender>> sessions;
    for (int i = 0; i < 3; ++i) {
      sessions.push_back(std::make_unique<SparseSender>(serve.port));
      for (uint32_t at = 0; at < 4096; at += 512)
        ASSERT_EQ(sessions.back()->send("sparse" + std::to_string(i) + ".bin", 512, at).rfind("ACK", 0), 0u);
    }
  }
  // The sessions ended and gave their files up.
  EXPECT_TRUE(waitFor([&] {
    for (int i = 0; i < 3; ++i)
      if (PnTest::exists(work.file("out/sparse" + std::to_string(i) + ".bin.in-progress.tmp"))) return false;
    return true;
  }));
  EXPECT_EQ(serve.stop(10000), 0) << "pellam_pump serve did not end within 10 s of SIGTERM";
}
#endif

} // namespace

// The endpoint's session table is the library's open-addressing map made for
// 10 sessions: 16 slots at first, doubling past a load of 0.8 and halving
// again, never below its first size, as sessions leave.
TEST(PumpSessionTable, GrowsAndShrinksByItsLoadFactors) {
  SessionTable table;
  EXPECT_EQ(16u, table.byId.getCapacity());
  EXPECT_FLOAT_EQ(0.8f, table.byId.getMaxLoad());
  EXPECT_FLOAT_EQ(0.25f, table.byId.getLowLoad());
  std::vector<uint64_t> ids;
  for (uint64_t i = 0; i < 40; ++i) ids.push_back(0x9e3779b97f4a7c15ull * (i + 1));
  for (uint64_t id : ids) table.byId[id] = reinterpret_cast<PumpServerSide *>(static_cast<uintptr_t>(id | 1));
  EXPECT_EQ(40u, table.byId.getCount());
  EXPECT_EQ(64u, table.byId.getCapacity());
  for (uint64_t id : ids) {
    PumpServerSide *const *found = table.byId.findValue(id);
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(reinterpret_cast<PumpServerSide *>(static_cast<uintptr_t>(id | 1)), *found);
  }
  for (size_t i = 0; i + 2 < ids.size(); ++i) EXPECT_TRUE(table.byId.remove(ids[i]));
  EXPECT_FALSE(table.byId.remove(ids[0]));
  EXPECT_EQ(2u, table.byId.getCount());
  EXPECT_EQ(16u, table.byId.getCapacity());
  EXPECT_NE(nullptr, table.byId.findValue(ids[39]));
}
