// A pump session over TLS (a self-signed certificate of the library's
// own, pinned by the client) and through a proxy of the test's own on
// 127.0.0.1: plain requests in absolute form, TLS through CONNECT. A
// message with a memory and a file attachment goes up, one comes down.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "AssetTestSupport.h"
#include "HttpTestSupport.h"
#include "PumpTestSupport.h"
#include "TestSupport.h"
#include "pellam_certificates.h"
#include "pellam_pump_server.h"
#include "pellam_pump_session.h"
#include "pellam_ssl.h"

using namespace Pellam;
using namespace Pellam::Networking;
using namespace PnTest;

namespace {

// Connects to the port on loopback. The caller owns the returned descriptor and must close it;
// when the connection is refused, the socket is closed here and -1 comes back.
int connectTo(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A proxy to one target on 127.0.0.1: a CONNECT is answered and tunnelled,
// any other request is passed on as it came (the server takes absolute
// targets). Records each connection's first line. Bounded: 32 connections,
// each at most 30 s.
class TestProxy {
public:
  // The port in the zeroed address stays 0, so the kernel picks a free one and getsockname reads
  // it back for port(). The thread starts last, because acceptLoop uses the listener at once.
  explicit TestProxy(int target) : target_(target) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr *>(&a), sizeof a);
    ::listen(listener_, 16);
    socklen_t n = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr *>(&a), &n);
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
  }
  // Sets stop_ first, so that the accept and relay loops end at their next check. The acceptor is
  // joined before pipes_ is walked, since it is the thread that appends to that vector.
  ~TestProxy() {
    stop_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    acceptor_.join();
    for (std::thread &t : pipes_) t.join();
  }
  int port() const { return port_; }
  // Returns a copy made under the lock, as serve threads may still be adding lines.
  std::vector<std::string> firstLines() {
    std::lock_guard<std::mutex> g(lock_);
    return lines_;
  }

private:
  void acceptLoop() {
    for (int i = 0; i < 32 && !stop_; ++i) {
      pollfd p{listener_, POLLIN, 0};
      // The 200 ms limit lets an idle loop look at stop_ again. A round without a connection gives
      // its count back, so only accepted connections use up the 32.
      if (::poll(&p, 1, 200) <= 0) {
        --i;
        continue;
      }
      const int client = ::accept(listener_, nullptr, nullptr);
      if (client < 0) return;
      // A thread for each connection, so a long-lived tunnel doesn't hold up the next accept. The
      // descriptor passes to serve, which closes it.
      pipes_.emplace_back([this, client] { serve(client); });
    }
  }
  // Reads the first line byte by byte, so nothing after it is taken from the socket; what follows
  // in a plain request is left for the relay loop.
  void serve(int client) {
    std::string head;
    char c;
    while (head.find("\r\n") == std::string::npos && ::read(client, &c, 1) == 1) head += c;
    {
      std::lock_guard<std::mutex> g(lock_);
      // If the client closes before a line end, find gives npos and whatever arrived is recorded,
      // even an empty string.
      lines_.push_back(head.substr(0, head.find("\r\n")));
    }
    // The connection goes to target_ whatever host the request names.
    const int server = connectTo(target_);
    if (server < 0) return (void)::close(client);
    // For CONNECT the remaining header lines are read up to the blank line and dropped, because
    // the server must see only the tunnelled bytes. Otherwise the first line, already consumed,
    // has to be sent on before the relay starts.
    if (head.compare(0, 8, "CONNECT ") == 0) {
      while (head.find("\r\n\r\n") == std::string::npos && ::read(client, &c, 1) == 1) head += c;
      // An array rather than a pointer, so sizeof gives the length; the 1 taken off keeps the
      // terminating zero out of the tunnel.
      const char ok[] = "HTTP/1.1 200 Connection established\r\n\r\n";
      (void)!::write(client, ok, sizeof ok - 1);
    } else {
      (void)!::write(server, head.data(), head.size());
    }
    // Client at 0 and server at 1, so p[1 - i] is the opposite end of p[i].
    pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    char buffer[65536];
    // Only polls that time out add to waited, and traffic doesn't reset it: 300 silent rounds of
    // 100 ms in total end the relay.
    for (int waited = 0; !stop_ && waited < 30000;) {
      const int r = ::poll(p, 2, 100);
      if (r == 0) {
        waited += 100;
        continue;
      }
      bool closed = false;
      for (int i = 0; i < 2; ++i) {
        // Hang-ups and errors are read as well, so that the read returns 0 or -1 and closes the
        // pair.
        if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t n = ::read(p[i].fd, buffer, sizeof buffer);
        // A partial write also ends the relay, since going on would leave a gap in the byte
        // stream.
        if (n <= 0 || ::write(p[1 - i].fd, buffer, static_cast<size_t>(n)) != n) closed = true;
      }
      if (closed) break;
    }
    ::close(client);
    ::close(server);
  }
  int target_, listener_ = -1, port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
  std::vector<std::thread> pipes_;
  std::mutex lock_;
  std::vector<std::string> lines_;
};

using Blob = TextMessage;

// Set by the test before the server starts; the attachment callback reads it here and not through
// its user pointer.
std::string g_folder; // where the server side receives files

// The accept callback stores the session while the test waits for it, so both take the lock.
struct Server {
  std::mutex lock;
  PumpSessionRef session;
};

// Fills in the callbacks of a new server session and accepts without looking at the request.
// Handing user on as the session's data is what lets OnSessionAccepted cast its argument to
// Server.
int acceptAll(IncomingPumpConnectionRequest &, void *user, PumpCallbacks *cb, void **data) {
  // Each message code yields a Blob, which pollMessage<Blob> relies on.
  cb->MessageFactory = [](const PumpSession *, void *, MessageCode c) -> Message * { return new Blob(c); };
  cb->OnIncomingFileAttachment = [](PumpSession *, void *opaque, void *) {
    auto &info = *static_cast<PumpCallbacks::IncomingFileAttachmentInfo *>(opaque);
    AssetFile::Ref file = AssetFile::New();
    FileStatInfo stat;
    stat.size = info.fileSize;
    stat.modTime = static_cast<int64_t>(info.fileTime);
    uint32_t blockSize = info.blockSize;
    Err err;
    // info.file is set only once the path is valid and the file has been created with the
    // announced size and time.
    if (file->setPath(ZnUtils::CharString(g_folder.c_str()), ZnUtils::CharString(info.path)) &&
        file->writeNew(err, blockSize, stat, AssetFile::Option_Truncate))
      info.file = std::move(file);
  };
  cb->OnSessionAccepted = [](PumpSession *s, void *u) {
    auto *server = static_cast<Server *>(u);
    std::lock_guard<std::mutex> g(server->lock);
    server->session.set(s);
  };
  *data = user;
  return 0;
}

Blob *poll(PumpSession *s, int ms = 8000) { return PnTest::pollMessage<Blob>(s, ms); }

struct Path {
  bool tls;         ///< the server speaks TLS
  bool viaProxy;
  bool tlsOrPlain;  ///< the client's configuration is "TLS or plain", not "TLS required"
  const char *name;
};

struct PumpTlsProxy : ::testing::TestWithParam<Path> {
  void SetUp() override { ensureContext(); }
};

TEST_P(PumpTlsProxy, MessagesWithAttachmentsBothWays) {
  const bool tls = GetParam().tls, viaProxy = GetParam().viaProxy, tlsOrPlain = GetParam().tlsOrPlain;
  TempDir dir;
  g_folder = dir.path();
  Err err;
  ServerSSLConfiguration serverTls;
  std::string pem;
  if (tls) {
    OpenSSL::X509Certificate cert;
    ASSERT_TRUE(cert.generateRSAPrivateKey(err, 2048));
    // Issued for "localhost", the host name the client uses in the TLS cases.
    ASSERT_TRUE(cert.generateSelfSignedX509ServerCert(err, 2, "DE", "Test", "localhost"));
    ASSERT_TRUE(cert.saveToPEMFiles(err, dir.file("key.pem").c_str(), nullptr, dir.file("cert.pem").c_str()));
    ASSERT_TRUE(serverTls.setCertificate(err, ServerSSLConfiguration::kCertificateFile, dir.file("cert.pem").c_str()));
    ASSERT_TRUE(serverTls.setCertificate(err, ServerSSLConfiguration::kPrivateKeyFile, dir.file("key.pem").c_str()));
    pem = readFile(dir.file("cert.pem"));
  }
  Server ends;
  HttpServer http;
  auto *ep = new ServerPumpEndpoint("/pump/", &ends);
  ep->callbacks.connect = acceptAll;
  ASSERT_TRUE(http.addEndpoint(err, ep));
  HttpServer::ListeningAt at;
  at.address = IP("127.0.0.1");
  // No fixed port is requested; the one in use is read from getListeningOn after the start.
  at.port = -1;
  HttpServer::ServerSettings settings;
  settings.count = 1;
  settings.entries = &at;
  settings.ssl = tls ? &serverTls : nullptr;
  ASSERT_TRUE(http.start(err, settings)) << err.getFullErrMsg().ptr();
  const HttpServer::ListeningAt *bound = nullptr;
  http.getListeningOn(bound);
  const int port = bound[0].port;
  std::unique_ptr<TestProxy> proxy;
  if (viaProxy) proxy = std::make_unique<TestProxy>(port);

  ClientSSLConfiguration clientTls(err, (tlsOrPlain ? ClientSSLConfiguration::kRemoteTlsOrPlain
                                                   : ClientSSLConfiguration::kRemoteTls) |
                                            ClientSSLConfiguration::kVerifyPeer);
  if (tls && tlsOrPlain) {
    // From a file: the upstreams' copy of the configuration loads it again.
    ASSERT_TRUE(clientTls.setCALocations(err, dir.file("cert.pem").c_str(), nullptr));
  } else if (tls) {
    ASSERT_TRUE(clientTls.addCACertificate(pem.c_str()));
  }
  PumpCallbacks cb;
  cb.MessageFactory = [](const PumpSession *, void *, MessageCode c) -> Message * { return new Blob(c); };
  // 65536 bytes, so the 300000-byte memory attachment is too large for a single chunk of this
  // size.
  cb.maxChunkPayload = 0x10000;
  PumpSession::PumpConnectInfo info;
  info.serverHost = ZnUtils::CharString(tls || tlsOrPlain ? "localhost" : "127.0.0.1");
  info.serverPort = port;
  info.endpoint = ZnUtils::CharString("/pump/");
  info.upstreamConnections = 2;
  info.requestTimeout = timeval{10, 0};
  info.sslConfig = tls || tlsOrPlain ? &clientTls : nullptr;
  if (viaProxy) {
    info.proxyHost = ZnUtils::CharString("127.0.0.1");
    info.proxyPort = proxy->port();
  }
  PumpSessionRef client;
  ASSERT_TRUE(PumpSession::NewClientSide(err, info, &cb, nullptr, client, nullptr)) << err.getErrMsg();
  ASSERT_TRUE(client->connectToServer(err, nullptr, ""));
  client->waitConnectDone();
  // The server's session arrives through its own callback, so the client being done connecting
  // doesn't mean it is stored yet.
  ASSERT_TRUE(waitFor([&] {
    std::lock_guard<std::mutex> g(ends.lock);
    return static_cast<bool>(ends.session);
  }));

  const std::string memory = patternBytes(300000, 1), fileBytes = patternBytes(200000, 2);
  writeFile(dir.file("up.bin"), fileBytes);
  AssetFile::Ref file = AssetFile::New();
  uint32_t blockSize = 16384;
  ASSERT_TRUE(file->setSimplePath(ZnUtils::CharString(dir.file("up.bin").c_str())));
  // Both ends use the same folder. Under its own name the arriving file would truncate up.bin, the
  // source being sent.
  ASSERT_TRUE(file->setSendingName(ZnUtils::CharString("arrived.bin")));
  ASSERT_TRUE(file->openExisting(err, blockSize, 0));
  auto *up = new Blob(100, "up", 3);
  Buffer data;
  data.append(memory.data(), memory.size());
  ASSERT_TRUE(up->addMemAttachment(err, 1, data));
  ASSERT_TRUE(up->addFileAttachment(err, 2, file, 0, nullptr, 0, 0));
  SendMessageOptions o;
  o.message = up;
  ASSERT_TRUE(client->send(err, o)) << err.getErrMsg();

  // Copies the reference under the lock, so the polling below runs without holding it.
  PumpSessionRef server;
  {
    std::lock_guard<std::mutex> g(ends.lock);
    server = ends.session;
  }
  Blob *got = poll(server.get());
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->text, "up");
  Buffer received;
  ASSERT_TRUE(got->getMemAttachment(err, 1, received, false));
  EXPECT_EQ(received.getLength(), memory.size());
  AssetFile::Ref arrived = got->getFileAttachment(err, 2, nullptr);
  ASSERT_TRUE(arrived);
  EXPECT_TRUE(arrived->state & AF_Complete);
  EXPECT_EQ(readFile(dir.file("arrived.bin")), fileBytes);
  got->release();

  SendMessageOptions down;
  down.message = new Blob(101, "down", 2);
  ASSERT_TRUE(server->send(err, down));
  Blob *back = poll(client.get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->text, "down");
  back->release();

  if (viaProxy) {
    const std::vector<std::string> lines = proxy->firstLines();
    // Without this the loop below would pass even if the client had gone round the proxy.
    ASSERT_FALSE(lines.empty());
    const std::string target = "127.0.0.1:" + std::to_string(port);
    for (const std::string &line : lines) {
      if (tls)
        EXPECT_EQ(line.compare(0, 8, "CONNECT "), 0) << line;
      else
        EXPECT_NE(line.find(" http://" + target + "/pump/"), std::string::npos) << line;
    }
  }
  // Both sessions are aborted and all references dropped, the one in ends included, before the
  // server stops.
  client->abort();
  server->abort();
  server.reset();
  client.reset();
  {
    std::lock_guard<std::mutex> g(ends.lock);
    ends.session.reset();
  }
  http.stop(0);
}

// "TLS or plain" reaches a plain server over plain HTTP (downstream and
// upstreams) and a TLS server over TLS.
INSTANTIATE_TEST_SUITE_P(Paths, PumpTlsProxy,
                         ::testing::Values(Path{true, false, false, "TlsDirect"}, Path{false, true, false, "PlainViaProxy"},
                                           Path{true, true, false, "TlsViaProxy"},
                                           Path{false, false, true, "TlsOrPlainToAPlainServer"},
                                           Path{true, false, true, "TlsOrPlainToATlsServer"}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
