// HTTP client against scripted loopback peers: request bytes, modes,
// connect attempts, redirects, time-outs, the close timer and hostile
// answers.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "HttpTestSupport.h"
#include "TestSupport.h"
#include "pellam_context.h"
#include "pellam_http_client.h"

using namespace Pellam;
using namespace Pellam::Networking;
using PnTest::RawPeer;
using PnTest::Recorder;

namespace {

auto *token() { return reinterpret_cast<ReqTokenGeneralType *>(1); }

std::string ok(const std::string &body, const std::string &extra = "") {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra + "\r\n" + body;
}

struct ClientTest : ::testing::Test {
  void SetUp() override { PnTest::ensureContext(); }
  void configure(HttpClient &c, Recorder &rec, const char *host, int port) {
    Err err;
    ASSERT_TRUE(c.setServer(err, host, port, nullptr)) << err.getFullErrMsg().ptr();
    ASSERT_TRUE(c.setCallbacks(err, rec.callbacks(), &rec));
  }
};

// Progress as the body arrives: the share of the declared length with the
// bytes received; without a declared length -1 and no count (the response
// record keeps the count).
TEST_F(ClientTest, ProgressReportsTheShareOfTheDeclaredLength) {
  struct ProgressRecorder : Recorder {
    std::vector<std::pair<int32_t, uint64_t>> seen;
    uint64_t responseBytes = 0;
  };
  const struct {
    const char *name;
    std::string answer;
    int32_t percent;
    uint64_t bytes;
  } cases[] = {
      {"declared length", ok("0123456789"), 100, 10},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\na\r\n0123456789\r\n0\r\n\r\n", -1, 0},
  };
  for (const auto &k : cases) {
    RawPeer peer([&](int, const std::string &) { return k.answer; });
    HttpClient c;
    ProgressRecorder rec;
    HttpClient::Callbacks cb = rec.callbacks();
    cb.responseProgressCb = [](const HttpClient::Callbacks::RequestInfo *info, ReqTokenGeneralType *,
                               HttpClient::Callbacks::ProgressInfo *p, Response *r) {
      auto *self = static_cast<ProgressRecorder *>(static_cast<Recorder *>(info->userData));
      std::lock_guard<std::mutex> g(self->lock);
      self->seen.emplace_back(p->percent, p->bytesReceived);
      self->responseBytes = r->bytesReceived;
    };
    Err err;
    ASSERT_TRUE(c.setServer(err, "127.0.0.1", peer.port(), nullptr));
    ASSERT_TRUE(c.setCallbacks(err, cb, static_cast<Recorder *>(&rec)));
    ASSERT_TRUE(c.request(err, "/p", HttpClient::kGet, token(), nullptr, nullptr));
    ASSERT_TRUE(rec.waitDone(1)) << k.name;
    std::lock_guard<std::mutex> g(rec.lock);
    ASSERT_FALSE(rec.seen.empty()) << k.name;
    EXPECT_EQ(rec.seen.back().first, k.percent) << k.name;
    EXPECT_EQ(rec.seen.back().second, k.bytes) << k.name;
    EXPECT_EQ(rec.responseBytes, 10u) << k.name;
    EXPECT_EQ(rec.bodies, (std::vector<std::string>{"0123456789"})) << k.name;
  }
}

TEST_F(ClientTest, ExactRequestBytesAndUserHeaders) {
  RawPeer peer([](int, const std::string &) { return ok("hi"); });
  HttpClient c;
  Recorder rec;
  configure(c, rec, "127.0.0.1", peer.port());
  Err err;
  ASSERT_TRUE(c.request(err, "/a?x=1", HttpClient::kGet, token(), nullptr, nullptr));
  ASSERT_TRUE(rec.waitDone(1));
  c.waitForRequestCompletion(nullptr);
  c.getHeaders().set("Authorization", -1, "Bearer t", -1, true);
  c.getHeaders().set("User-Agent", -1, "Mine", -1, true);
  Buffer body;
  body.append("xyz", 3);
  ASSERT_TRUE(c.request(err, "/p", HttpClient::kPost, token(), &body, nullptr));
  ASSERT_TRUE(rec.waitDone(2));
  auto reqs = peer.requests();
  ASSERT_EQ(reqs.size(), 2u);
  const std::string host = "Host: 127.0.0.1:" + std::to_string(peer.port()) + "\r\n";
  EXPECT_EQ(reqs[0], "GET /a?x=1 HTTP/1.1\r\n" + host + "User-Agent: PellamNetworking\r\nConnection: keep-alive\r\n\r\n");
  EXPECT_EQ(reqs[1], "POST /p HTTP/1.1\r\nAuthorization: Bearer t\r\nUser-Agent: Mine\r\n" + host +
                         "Connection: keep-alive\r\nContent-Length: 3\r\n\r\nxyz");
  EXPECT_EQ(peer.connections(), 1); // keep-alive reused the connection
  EXPECT_EQ(rec.bodies, (std::vector<std::string>{"hi", "hi"}));
}

// An IPv6 literal: the URL names it in brackets, and so does Host, where a
// port follows it ("::1:PORT" would read as one longer address).
TEST_F(ClientTest, Ipv6LiteralUrlAndBracketedHost) {
  RawPeer peer([](int, const std::string &) { return ok("v6"); }, "::1");
  ASSERT_GT(peer.port(), 0);
  const std::string port = std::to_string(peer.port());
  struct Case {
    std::string url;
    std::string path;
  };
  const Case cases[] = {{"http://[::1]:" + port + "/six?q=1", "/six?q=1"}, {"HTTP://[::1]:" + port, ""}};
  for (const Case &k : cases) {
    HttpClient c;
    Recorder rec;
    Err err;
    ZnUtils::CharString path;
    ASSERT_TRUE(c.setServerFromUrl(err, k.url.c_str(), &path)) << k.url << ": " << err.getFullErrMsg().ptr();
    EXPECT_STREQ(path.ptr() ? path.ptr() : "", k.path.c_str()) << k.url;
    ASSERT_TRUE(c.setCallbacks(err, rec.callbacks(), &rec));
    ASSERT_TRUE(c.request(err, "/six", HttpClient::kGet, token(), nullptr, nullptr)) << err.getFullErrMsg().ptr();
    ASSERT_TRUE(rec.waitDone(1)) << k.url;
    EXPECT_EQ(rec.bodies, (std::vector<std::string>{"v6"}));
  }
  HttpClient bare;
  Recorder rec;
  configure(bare, rec, "::1", peer.port());
  Err err;
  ASSERT_TRUE(bare.request(err, "/bare", HttpClient::kGet, token(), nullptr, nullptr));
  ASSERT_TRUE(rec.waitDone(1));
  const auto reqs = peer.requests();
  ASSERT_EQ(reqs.size(), 3u);
  const std::string host = "\r\nHost: [::1]:" + port + "\r\n";
  for (const std::string &r : reqs) EXPECT_NE(r.find(host), std::string::npos) << r;
  // A bracket without its partner is no address.
  HttpClient d;
  Err e;
  EXPECT_FALSE(d.setServerFromUrl(e, ("http://[::1:" + port + "/").c_str(), nullptr));
  EXPECT_EQ(e.code, kErrInvalidPort);
}

// Every refusal keeps its code; the checks carry no text of their own but
// the one of the reserved kind bit and the refusals of line breaks.
TEST_F(ClientTest, ValidationErrorsQueueNothing) {
  HttpClient c;
  Recorder rec;
  Err err;
  const auto refused = [](HttpClient &client, const char *path, unsigned kind, ReqTokenGeneralType *tok, Buffer *body) {
    Err e;
    EXPECT_FALSE(client.request(e, path, static_cast<HttpClient::RequestKind>(kind), tok, body, nullptr));
    return std::make_pair(e.code, std::string(e.getErrMsg() ? e.getErrMsg() : ""));
  };
  using Refusal = std::pair<int, std::string>;
  EXPECT_EQ(refused(c, "/", HttpClient::kGet, token(), nullptr),
            Refusal(kErrNotInitialized, "unspecified error"));
  ASSERT_TRUE(c.setServer(err, "127.0.0.1", 9, nullptr));
  EXPECT_EQ(refused(c, "/", HttpClient::kGet, token(), nullptr),
            Refusal(kErrNotInitialized, "unspecified error"));
  ASSERT_TRUE(c.setCallbacks(err, rec.callbacks(), &rec));
  Buffer body;
  body.append("b", 1);
  const struct Case {
    const char *path;
    unsigned kind;
    Buffer *body;
    ReqTokenGeneralType *tok;
    int code;
    const char *text;
  } cases[] = {
      {"/", HttpClient::kGet, &body, token(), kErrInvalidArgument, "unspecified error"},
      {"/", HttpClient::kPost, nullptr, token(), kErrInvalidArgument, "unspecified error"},
      {"/", 0, nullptr, token(), kErrInvalidArgument, "unspecified error"},
      {nullptr, HttpClient::kGet, nullptr, token(), kErrInvalidArgument, "unspecified error"},
      {"/", HttpClient::kGet, nullptr, nullptr, kErrInvalidArgument, "unspecified error"},
      {"/", 0x41, nullptr, token(), kErrNotImplemented, "TODO: implement"},
      {"/a b", HttpClient::kGet, nullptr, token(), kErrInvalidArgument, "invalid request path"},
      {"/a\r\nX: y", HttpClient::kGet, nullptr, token(), kErrInvalidArgument, "invalid request path"},
  };
  for (const Case &k : cases)
    EXPECT_EQ(refused(c, k.path, k.kind, k.tok, k.body), Refusal(k.code, k.text)) << (k.path ? k.path : "null");
  c.getHeaders().set("X-Evil", -1, "a\r\nInjected: 1", -1, true);
  EXPECT_FALSE(c.request(err, "/", HttpClient::kGet, token(), nullptr, nullptr));
  EXPECT_EQ(err.code, kErrInvalidArgument);
  EXPECT_TRUE(c.flags.load() & HttpClient::kIdle);
  // requestSync refuses the same way, with the same text.
  Err sync;
  EXPECT_EQ(c.requestSync(sync, "/", static_cast<HttpClient::RequestKind>(0x41), nullptr), nullptr);
  EXPECT_EQ(sync.code, kErrNotImplemented);
  EXPECT_STREQ(sync.getErrMsg(), "TODO: implement");
}

TEST_F(ClientTest, ConfigurationRules) {
  HttpClient c;
  Err err;
  EXPECT_TRUE(c.setExtraFlags(err, 0x10, 0x10));
  EXPECT_EQ(c.flags.load(), 0x15u);
  EXPECT_FALSE(c.setExtraFlags(err, 0x10, 0x20));
  EXPECT_STREQ(err.getErrMsg(), "extrasValue contains bits not set in the corresponding mask");
  err.clear();
  EXPECT_FALSE(c.setMode(err, 7));
  EXPECT_STREQ(err.getErrMsg(), "Incorrect mode selected: 7");
  err.clear();
  ZnUtils::CharString path;
  EXPECT_TRUE(c.setServerFromUrl(err, "HTTPS://localhost:8443/a/b?x=1", &path)) << err.getFullErrMsg().ptr();
  EXPECT_STREQ(path.ptr(), "/a/b?x=1");
  EXPECT_NE(c.getSSLContext(), nullptr);
  HttpClient d;
  EXPECT_FALSE(d.setServerFromUrl(err, ("http://" + std::string(261, 'a')).c_str(), &path));
  EXPECT_STREQ(err.getErrMsg(), "Maximum hostname/port characters exceeded");
  // A missing or malformed authority carries no text of its own; a bad port
  // names it.
  const std::pair<const char *, const char *> badUrls[] = {{"http://localhost:0/", "Port number 0 is invalid"},
                                                           {"http://localhost:70000/", "Port number 70000 is invalid"},
                                                           {"http:///x", "unspecified error"},
                                                           {"http://host:/x", "unspecified error"},
                                                           {"https://host]:80/", "unspecified error"}};
  for (const auto &[url, text] : badUrls) {
    Err e;
    EXPECT_FALSE(d.setServerFromUrl(e, url, &path));
    EXPECT_EQ(e.code, kErrInvalidPort) << url;
    EXPECT_STREQ(e.getErrMsg(), text) << url;
  }
  ZnUtils::CharString text;
  HttpClient::getResponseErrorText(2, 0, text);
  EXPECT_STREQ(text.ptr(), "timeout");
  HttpClient::getResponseErrorText(0x1007, -1, text);
  EXPECT_STREQ(text.ptr(), "err 0x7");
  HttpClient::getResponseErrorText(0x3008, 111, text);
  EXPECT_STREQ(text.ptr(), "OS error 111; connection refused");
}

TEST_F(ClientTest, RefusedConnectionMakesThreeAttempts) {
  int port;
  { RawPeer gone([](int, const std::string &) { return std::string(); }); port = gone.port(); }
  HttpClient c;
  Recorder rec;
  configure(c, rec, "127.0.0.1", port);
  Err err;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(c.request(err, "/", HttpClient::kGet, token(), nullptr, nullptr));
  ASSERT_TRUE(rec.waitDone(1));
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(rec.errors.size(), 1u);
  EXPECT_EQ(rec.errors[0], 0x3008u);
  EXPECT_EQ(rec.osErrors[0], ECONNREFUSED);
  EXPECT_GE(ms, 450); // 30 ms + 430 ms between the attempts
}

// An error callback that sets bit 0 of keepRequest takes the request over:
// it stays queued (no request-done report, nothing aborted) until the owner
// acts, here with disconnect, which ends it without a second error.
TEST_F(ClientTest, ErrorCallbackKeepingTheRequestLeavesItQueued) {
  int refusedPort;
  { RawPeer gone([](int, const std::string &) { return std::string(); }); refusedPort = gone.port(); }
  RawPeer hanging([](int, const std::string &) { return std::string("<hang>"); });
  struct Case {
    const char *what;
    int port;
    uint32_t code;
  };
  for (const Case &k : {Case{"refused", refusedPort, 0x3008u}, Case{"time-out", hanging.port(), 2u}}) {
    HttpClient c;
    Recorder rec;
    configure(c, rec, "127.0.0.1", k.port);
    HttpClient::Callbacks cb = rec.callbacks();
    cb.responseErrorCb = [](const HttpClient::Callbacks::RequestInfo *info,
                            const HttpClient::Callbacks::ResponseErrorInfo *e, ReqTokenGeneralType *) {
      auto *self = static_cast<Recorder *>(info->userData);
      const_cast<HttpClient::Callbacks::ResponseErrorInfo *>(e)->keepRequest |= 1;
      std::lock_guard<std::mutex> g(self->lock);
      self->errors.push_back(e->code);
      self->cv.notify_all();
    };
    Err err;
    ASSERT_TRUE(c.setCallbacks(err, cb, &rec));
    const timeval t{0, 200000};
    ASSERT_TRUE(c.setRequestTimeout(err, &t));
    ASSERT_TRUE(c.request(err, "/", HttpClient::kGet, token(), nullptr, nullptr)) << k.what;
    {
      std::unique_lock<std::mutex> g(rec.lock);
      ASSERT_TRUE(rec.cv.wait_for(g, std::chrono::seconds(8), [&] { return !rec.errors.empty(); })) << k.what;
    }
    EXPECT_FALSE(rec.waitDone(1, 600)) << k.what << ": the kept request left the queue";
    EXPECT_FALSE(c.flags.load() & HttpClient::kIdle) << k.what;
    c.disconnect();
    EXPECT_TRUE(rec.waitDone(1, 2000)) << k.what;
    std::lock_guard<std::mutex> g(rec.lock);
    EXPECT_EQ(rec.errors, std::vector<uint32_t>{k.code}) << k.what;
  }
}

TEST_F(ClientTest, PipelinedRequestsGoOutBeforeAnswers) {
  RawPeer peer([](int i, const std::string &) { return ok("r" + std::to_string(i)); });
  HttpClient c;
  Recorder rec;
  configure(c, rec, "127.0.0.1", peer.port());
  Err err;
  ASSERT_TRUE(c.setMode(err, HttpClient::kPipelinedMode));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(c.request(err, "/x", HttpClient::kGet, token(), nullptr, nullptr));
  ASSERT_TRUE(rec.waitDone(3));
  EXPECT_EQ(rec.bodies, (std::vector<std::string>{"r0", "r1", "r2"}));
  EXPECT_EQ(peer.connections(), 1);
}

TEST_F(ClientTest, ConnectionCloseUsesANewConnectionNextTime) {
  RawPeer peer([](int, const std::string &) { return ok("c", "Connection: close\r\n"); });
  HttpClient c;
  Recorder rec;
  configure(c, rec, "127.0.0.1", peer.port());
  Err err;
  ASSERT_TRUE(c.request(err, "/", HttpClient::kGet, token(), nullptr, nullptr));
  ASSERT_TRUE(rec.waitDone(1));
  c.waitForRequestCompletion(nullptr);
  ASSERT_TRUE(c.request(err, "/", HttpClient::kGet, token(), nullptr, nullptr));
  ASSERT_TRUE(rec.waitDone(2));
  EXPECT_EQ(peer.connections(), 2);
  EXPECT_EQ(rec.statuses, (std::vector<int>{200, 200}));
}

TEST_F(ClientTest, RequestTimeout) {
  RawPeer peer([](int, const std::string &) { return std::string("<hang>"); });
  HttpClient c;
  Recorder rec;
  configure(c, rec, "127.0.0.1", peer.port());
  Err err;
  const timeval t{0, 200000};
  ASSERT_TRUE(c.setRequestTimeout(err, &t));
  ASSERT_TRUE(c.request(err, "/", HttpClient::kGet, token(), nullptr, nullptr));
  ASSERT_TRUE(rec.waitDone(1));
  ASSERT_EQ(rec.errors.size(), 1u);
  EXPECT_EQ(rec.errors[0], static_cast<uint32_t>(HttpClient::kTimeout));
}

TEST_F(ClientTest, RedirectsFollowedBoundedAndOptional) {
  RawPeer peer([](int, const std::string &req) {
    if (req.rfind("GET /old ", 0) == 0) return std::string("HTTP/1.1 301 Moved\r\nLocation: /new\r\nContent-Length: 0\r\n\r\n");
    if (req.rfind("GET /loop ", 0) == 0) return std::string("HTTP/1.1 302 Found\r\nLocation: /loop\r\nContent-Length: 0\r\n\r\n");
    if (req.rfind("GET /noloc ", 0) == 0) return std::string("HTTP/1.1 302 Found\r\nContent-Length: 0\r\n\r\n");
    if (req.rfind("GET /same ", 0) == 0) return std::string("HTTP/1.1 304 Not Modified\r\n\r\n");
    return ok("landed");
  });
  Err err;
  {
    HttpClient c;
    Recorder rec;
    configure(c, rec, "127.0.0.1", peer.port());
    ASSERT_TRUE(c.request(err, "/old", HttpClient::kGet, token(), nullptr, nullptr));
    ASSERT_TRUE(rec.waitDone(1));
    EXPECT_EQ(rec.bodies.at(0), "landed");
  }
  {
    HttpClient c;
    Recorder rec;
    configure(c, rec, "127.0.0.1", peer.port());
    ASSERT_TRUE(c.request(err, "/loop", HttpClient::kGet, token(), nullptr, nullptr));
    ASSERT_TRUE(rec.waitDone(1));
    ASSERT_EQ(rec.errors.size(), 1u);
    EXPECT_EQ(rec.errors[0], static_cast<uint32_t>(HttpClient::kProtocol));
    c.waitForRequestCompletion(nullptr);
    ASSERT_TRUE(c.request(err, "/noloc", HttpClient::kGet, token(), nullptr, nullptr)) << err.getFullErrMsg().ptr();
    ASSERT_TRUE(rec.waitDone(2));
    EXPECT_EQ(rec.errors.size(), 2u);
    EXPECT_TRUE(rec.statuses.empty());
    // 304 answers a conditional request: delivered, not taken for a redirect.
    c.waitForRequestCompletion(nullptr);
    ASSERT_TRUE(c.request(err, "/same", HttpClient::kGet, token(), nullptr, nullptr)) << err.getFullErrMsg().ptr();
    ASSERT_TRUE(rec.waitDone(3));
    EXPECT_EQ(rec.errors.size(), 2u);
    EXPECT_EQ(rec.statuses, std::vector<int>{304});
  }
  {
    HttpClient c;
    Recorder rec;
    configure(c, rec, "127.0.0.1", peer.port());
    ASSERT_TRUE(c.setExtraFlags(err, 0x10, 0x10));
    ASSERT_TRUE(c.request(err, "/old", HttpClient::kGet, token(), nullptr, nullptr));
    ASSERT_TRUE(rec.waitDone(1));
    EXPECT_EQ(rec.statuses, std::vector<int>{301});
  }
}

TEST_F(ClientTest, RedirectToAnotherHostDropsCredentials) {
  RawPeer target([](int, const std::string &) { return ok("there"); });
  const std::string loc = "http://localhost:" + std::to_string(target.port()) + "/t";
  RawPeer origin([&](int, const std::string &) {
    return "HTTP/1.1 302 Found\r\nLocation: " + loc + "\r\nContent-Length: 0\r\n\r\n";
  });
  HttpClient c;
  Recorder rec;
  configure(c, rec, "127.0.0.1", origin.port());
  c.getHeaders().set("Authorization", -1, "secret", -1, true);
  c.getHeaders().set("X-Keep", -1, "1", -1, true);
  Err err;
  ASSERT_TRUE(c.request(err, "/", HttpClient::kGet, token(), nullptr, nullptr));
  ASSERT_TRUE(rec.waitDone(1));
  EXPECT_EQ(rec.bodies, std::vector<std::string>{"there"});
  auto reqs = target.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].find("secret"), std::string::npos);
  EXPECT_NE(reqs[0].find("X-Keep: 1\r\n"), std::string::npos);
  EXPECT_NE(reqs[0].find("Host: localhost:" + std::to_string(target.port()) + "\r\n"), std::string::npos);
}

TEST_F(ClientTest, HostileAnswersAreProtocolErrors) {
  const std::string answers[] = {
      "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello",
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
      "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n",
      "SSH-2.0-nope\r\n\r\n",
      "HTTP/1.1 200 OK\r\n" + std::string(70000, 'A') + "\r\n\r\n",
      "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort",
  };
  for (const std::string &a : answers) {
    RawPeer peer([&](int, const std::string &) { return a + "\r\n"; });
    HttpClient c;
    Recorder rec;
    configure(c, rec, "127.0.0.1", peer.port());
    Err err;
    const timeval t{1, 0};
    ASSERT_TRUE(c.setRequestTimeout(err, &t));
    ASSERT_TRUE(c.request(err, "/", HttpClient::kGet, token(), nullptr, nullptr));
    ASSERT_TRUE(rec.waitDone(1)) << a.substr(0, 40);
    EXPECT_EQ(rec.errors.size(), 1u) << a.substr(0, 40);
    EXPECT_TRUE(rec.statuses.empty());
  }
}

// Each hostile answer is an error whose detail names what failed, never a
// status (a head cut short is not "200 with an empty body").
/// A peer on 127.0.0.1 that answers one request with its text one byte
/// every pauseMs (bounded: it stops when destroyed).
class TricklePeer {
public:
  TricklePeer(std::string text, int pauseMs) : text_(std::move(text)), pauseMs_(pauseMs) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (::bind(fd_, reinterpret_cast<sockaddr *>(&a), n) != 0 || ::listen(fd_, 4) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &n) != 0)
      return;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~TricklePeer() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }
  int port() const { return port_; }

private:
  void serve() {
    const int c = ::accept(fd_, nullptr, nullptr);
    if (c < 0) return;
    std::string got;
    char buf[4096];
    while (got.find("\r\n\r\n") == std::string::npos && !stop_) {
      const ssize_t k = ::recv(c, buf, sizeof buf, 0);
      if (k <= 0) break;
      got.append(buf, static_cast<size_t>(k));
    }
    for (size_t i = 0; i < text_.size() && !stop_; ++i) {
      if (::send(c, &text_[i], 1, MSG_NOSIGNAL) != 1) break;
      for (int waited = 0; waited < pauseMs_ && !stop_; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::close(c);
  }
  std::string text_;
  int pauseMs_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Every byte restarts a connection's read time-out, so the request
// time-out is also a deadline for the whole response: a peer that trickles
// its answer (here one that would take 4 s) ends at the deadline.
TEST_F(ClientTest, RequestTimeoutIsADeadlineForTheWholeResponse) {
  struct Case {
    std::string answer;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"},    // a slow head
      {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 200 OK\r\n\r\n"}, // slow interim heads
  };
  for (const Case &c : cases) {
    TricklePeer peer(c.answer, 4000 / static_cast<int>(c.answer.size()));
    ASSERT_NE(peer.port(), 0);
    HttpClient client;
    Recorder rec;
    configure(client, rec, "127.0.0.1", peer.port());
    Err err;
    const timeval t{0, 500000};
    ASSERT_TRUE(client.setRequestTimeout(err, &t));
    ASSERT_TRUE(client.request(err, "/", HttpClient::kGet, token(), nullptr, nullptr));
    ASSERT_TRUE(rec.waitDone(1, 8000)) << c.answer;
    EXPECT_TRUE(rec.statuses.empty()) << c.answer;
    ASSERT_EQ(rec.errors.size(), 1u) << c.answer;
    EXPECT_EQ(rec.errors[0], static_cast<uint32_t>(HttpClient::kTimeout));
    EXPECT_EQ(rec.details[0], "no complete response within the request time-out of 500 ms");
  }
}

// Interim (1xx) heads are bounded by count: each one starts a head's own
// limits afresh, so a peer that sends them without end held the client.
TEST_F(ClientTest, InterimHeadsAreBounded) {
  std::string interim;
  for (int i = 0; i < 16; ++i) interim += i % 2 ? "HTTP/1.1 102 Processing\r\n\r\n" : "HTTP/1.1 100 Continue\r\n\r\n";
  struct Case {
    std::string answer;
    const char *detail; ///< null: the response arrives
  } cases[] = {
      {interim + ok("after sixteen"), nullptr},
      {interim + "HTTP/1.1 100 Continue\r\n\r\n" + ok("after seventeen"), "more than the limit of 16 interim (1xx) responses"},
      {[] {
         std::string heads; // five heads of 16 KB: each within a head's limits
         for (int i = 0; i < 5; ++i)
           heads += "HTTP/1.1 100 Continue\r\nX: " + std::string(8000, 'v') + "\r\nY: " + std::string(8000, 'w') + "\r\n\r\n";
         return heads;
       }() + ok("x"),
       "interim (1xx) responses longer than the limit of 65536 bytes together"},
  };
  for (const Case &c : cases) {
    RawPeer peer([&](int, const std::string &) { return c.answer; });
    HttpClient client;
    Recorder rec;
    configure(client, rec, "127.0.0.1", peer.port());
    Err err;
    const timeval t{5, 0};
    ASSERT_TRUE(client.setRequestTimeout(err, &t));
    ASSERT_TRUE(client.request(err, "/", HttpClient::kGet, token(), nullptr, nullptr));
    ASSERT_TRUE(rec.waitDone(1, 8000));
    if (!c.detail) {
      EXPECT_EQ(rec.bodies, std::vector<std::string>{"after sixteen"});
      continue;
    }
    EXPECT_TRUE(rec.statuses.empty()) << c.detail;
    ASSERT_EQ(rec.details.size(), 1u) << c.detail;
    EXPECT_EQ(rec.details[0], c.detail);
  }
}

// The error kinds with their texts, and the class bits, as the client
// reports them: the rows themselves.
TEST(HttpClientTables, ErrorKindsTextsAndClassBits) {
  const struct {
    unsigned code;
    const char *text;
  } kinds[] = {
      {1, "tcp error"}, {2, "timeout"}, {3, "err 0x3"}, {4, "we closed the connection"},
      {5, "error in http protocol"}, {6, "server disconnected unexpectedly"}, {7, "err 0x7"},
      {8, "connection refused"}, {9, "connection aborted"},
  };
  for (const auto &k : kinds) {
    ZnUtils::CharString text;
    HttpClient::getResponseErrorText(k.code, 0, text);
    EXPECT_STREQ(text.ptr(), k.text) << k.code;
  }
  const struct {
    uint32_t value, expected;
  } bits[] = {
      {HttpClient::kTcpError, 1}, {HttpClient::kTimeout, 2}, {HttpClient::kRequestObject, 3},
      {HttpClient::kWeClosed, 4}, {HttpClient::kProtocol, 5}, {HttpClient::kServerGone, 6},
      {HttpClient::kRefused, 8}, {HttpClient::kAborted, 9}, {HttpClient::kFromSocket, 0x1000},
      {HttpClient::kAfterLastAttempt, 0x2000}, {HttpClient::kNotSent, 0x4000}, {HttpClient::kWhileReading, 0x8000},
  };
  for (const auto &b : bits) EXPECT_EQ(b.value, b.expected);
}

// The client's flag bits, modes, request kinds and the sizes and defaults
// of the records its callbacks get, row by row.
TEST(HttpClientTables, FlagsModesAndRecords) {
  HttpClient fresh;
  HttpClient::Callbacks cb;
  HttpClient::Callbacks::ProgressInfo progress;
  const struct {
    const char *name;
    uint64_t value, expected;
  } rows[] = {
      {"kKeepAlive", HttpClient::kKeepAlive, 0x1},
      {"kPipelined", HttpClient::kPipelined, 0x2},
      {"kIdle", HttpClient::kIdle, 0x4},
      {"kConnected", HttpClient::kConnected, 0x8},
      {"kNoRedirect", HttpClient::kNoRedirect, 0x10},
      {"kPumpMode", HttpClient::kPumpMode, 0x100},
      {"new client's flags", fresh.flags.load(), 0x5},
      {"kClassic", HttpClient::kClassic, 1},
      {"kKeepAliveMode", HttpClient::kKeepAliveMode, 2},
      {"kPipelinedMode", HttpClient::kPipelinedMode, 3},
      {"kGet", HttpClient::kGet, 1},
      {"kPost", HttpClient::kPost, 2},
      {"RequestInfo size", HttpClient::Callbacks::RequestInfo().structSize, 32},
      {"ProgressInfo size", progress.structSize, 24},
      {"ProgressInfo percent", static_cast<uint64_t>(static_cast<int64_t>(progress.percent)), ~0ull},
      {"progressInterval s", static_cast<uint64_t>(cb.progressInterval.tv_sec), 1},
      {"progressInterval us", static_cast<uint64_t>(cb.progressInterval.tv_usec), 0},
  };
  for (const auto &r : rows) EXPECT_EQ(r.value, r.expected) << r.name;
}

TEST_F(ClientTest, ProtocolErrorsSayWhatFailed) {
  struct Case {
    std::string answer;
    const char *detail;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Le<close>", "connection closed inside the response head"},
      {"HTTP/1.1 200 OK\r\n<close>", "connection closed inside the response head"},
      {"HTTP/1.1 20<close>", "connection closed inside the response head"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort<close>", "connection closed after 5 of 10 body bytes"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello", "header line 2: conflicting Content-Length"},
      {"HTTP/1.1 200 " + std::string(9000, 'K') + "\r\n\r\n", "status line longer than the limit of 8192 bytes"},
      {"HTTP/1.1 200 OK\r\nX: " + std::string(9000, 'v') + "\r\n\r\n", "header line 1 longer than the limit of 8192 bytes"},
      {std::string("HTTP/1.1 200 O\0K\r\nContent-Length: 0\r\n\r\n", 39), "NUL byte in the status line"},
      {std::string("HTTP/1.1 200 OK\r\nX: a\0b\r\nContent-Length: 0\r\n\r\n", 46), "NUL byte in the header line 1"},
      {"HTTP/1.1 200 OK\r\nX: a\rb\r\nContent-Length: 0\r\n\r\n", "bare CR in the header line 1"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 999999999999\r\n\r\n", "body of 999999999999 bytes is over the limit of 536870912 bytes"},
  };
  for (const Case &c : cases) {
    RawPeer peer([&](int, const std::string &) { return c.answer; });
    HttpClient client;
    Recorder rec;
    configure(client, rec, "127.0.0.1", peer.port());
    Err err;
    const timeval t{2, 0};
    ASSERT_TRUE(client.setRequestTimeout(err, &t));
    ASSERT_TRUE(client.request(err, "/", HttpClient::kGet, token(), nullptr, nullptr));
    ASSERT_TRUE(rec.waitDone(1)) << c.detail;
    EXPECT_TRUE(rec.statuses.empty()) << c.detail;
    ASSERT_EQ(rec.details.size(), 1u) << c.detail;
    EXPECT_NE(rec.details[0].find(c.detail), std::string::npos) << "wanted: " << c.detail << "\ngot: " << rec.details[0];
  }
}

TEST_F(ClientTest, OnlyHttpAndHttpsRedirectsAreFollowed) {
  for (const char *location : {"file:///etc/passwd", "gopher://127.0.0.1/x", "//127.0.0.1/elsewhere", "mailto:a@b"}) {
    RawPeer peer([&](int, const std::string &) {
      return std::string("HTTP/1.1 302 Found\r\nLocation: ") + location + "\r\nContent-Length: 0\r\n\r\n";
    });
    HttpClient client;
    Recorder rec;
    configure(client, rec, "127.0.0.1", peer.port());
    Err err;
    ASSERT_TRUE(client.request(err, "/", HttpClient::kGet, token(), nullptr, nullptr));
    ASSERT_TRUE(rec.waitDone(1)) << location;
    ASSERT_EQ(rec.errors.size(), 1u) << location;
    EXPECT_EQ(rec.errors[0] & 0xfff, static_cast<uint32_t>(HttpClient::kProtocol)) << location;
    EXPECT_NE(rec.details[0].find("unsupported redirect to '" + std::string(location) + "'"), std::string::npos)
        << rec.details[0];
    EXPECT_EQ(peer.requests().size(), 1u) << location; // not followed anywhere
  }
}

// requestSync wants an idle, unconnected client and leaves it without
// callbacks: after one on a keep-alive client the kept connection refuses the
// next; classic mode closes it after each, so requests follow one another.
TEST_F(ClientTest, RequestSyncNeedsAnUnconnectedClientAndLeavesNoCallbacks) {
  RawPeer peer([](int, const std::string &req) { return ok(req.substr(4, req.find(' ', 4) - 4)); });
  HttpClient client;
  Recorder rec;
  configure(client, rec, "127.0.0.1", peer.port());
  Err err;
  HttpSyncResult *r = client.requestSync(err, "/one", HttpClient::kGet, nullptr);
  ASSERT_TRUE(r) << err.getFullErrMsg().ptr();
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(r->body), static_cast<size_t>(r->bodySize)), "/one");
  HttpSyncResult::Delete(r);
  HttpClient::Callbacks back;
  void *user = &rec;
  client.getCallbacks(back, user);
  EXPECT_EQ(user, nullptr);
  EXPECT_EQ(back.responseCompletedCb, nullptr);
  EXPECT_EQ(back.structSize, sizeof(HttpClient::Callbacks));
  EXPECT_EQ(back.progressInterval.tv_sec, 1);
  EXPECT_EQ(client.requestSync(err, "/two", HttpClient::kGet, nullptr), nullptr);
  EXPECT_EQ(err.code, -802);
  EXPECT_STREQ(err.getErrMsg(), "callbacks can only be set on an idle, unconnected client object");
  client.disconnect();

  RawPeer classicPeer([](int, const std::string &req) { return ok(req.substr(4, req.find(' ', 4) - 4)); });
  HttpClient classic;
  Err e;
  ASSERT_TRUE(classic.setServer(e, "127.0.0.1", classicPeer.port(), nullptr));
  ASSERT_TRUE(classic.setMode(e, HttpClient::kClassic));
  for (const char *path : {"/a", "/b", "/c"}) {
    HttpSyncResult *c = classic.requestSync(e, path, HttpClient::kGet, nullptr);
    ASSERT_TRUE(c) << path << ": " << e.getFullErrMsg().ptr();
    EXPECT_EQ(std::string(reinterpret_cast<char *>(c->body), static_cast<size_t>(c->bodySize)), path);
    HttpSyncResult::Delete(c);
  }
  EXPECT_EQ(classicPeer.connections(), 3);
}

TEST_F(ClientTest, RequestSyncRefusesAClientWithARequestInFlight) {
  RawPeer peer([](int, const std::string &) { return std::string("<hang>"); });
  HttpClient client;
  Recorder rec;
  configure(client, rec, "127.0.0.1", peer.port());
  Err err;
  ASSERT_TRUE(client.request(err, "/slow", HttpClient::kGet, token(), nullptr, nullptr));
  EXPECT_EQ(client.requestSync(err, "/now", HttpClient::kGet, nullptr), nullptr);
  EXPECT_EQ(err.code, -802);
  EXPECT_STREQ(err.getErrMsg(), "callbacks can only be set on an idle, unconnected client object");
  client.disconnect();
  EXPECT_TRUE(rec.waitDone(1));
}

// A new client binds to the worker of least load: per bound client 1, plus
// 2 per queued request. A client that binds to the first worker and goes
// again makes an idle client bind to the second; a client of two
// unanswered requests then binds to the first (0 against 1) and loads it
// to 5. A third client goes to the idle client's worker (1 against 5):
// neither the worker of the client bound last nor, as a count of clients
// alone would have it (1 against 1), the first worker.
TEST_F(ClientTest, NewClientBindsToTheLeastLoadedWorker) {
  Err err;
  ASSERT_TRUE(NetworkingContext::instance().establishClientRequestPool(err, 2));
  ASSERT_EQ(NetworkingContext::instance().clientWorkerCount(), 2);
  // A listener that never accepts: the requests stay queued.
  const int silent = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
  ASSERT_EQ(listen(silent, 8), 0);
  ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr *>(&a), &length), 0);
  RawPeer peer([](int, const std::string &) { return ok("x"); });
  Recorder goneRec, busyRec, idleRec, thirdRec;
  const auto answered = [&](HttpClient &client, Recorder &rec) {
    configure(client, rec, "127.0.0.1", peer.port());
    ASSERT_TRUE(client.setMode(err, HttpClient::kClassic)); // the peer serves one connection at a time
    HttpSyncResult *r = client.requestSync(err, "/", HttpClient::kGet, nullptr);
    ASSERT_TRUE(r) << err.getFullErrMsg().ptr();
    HttpSyncResult::Delete(r);
  };
  {
    HttpClient idle, busy, third;
    const HttpClientWorkerThread *first = nullptr;
    {
      HttpClient gone;
      answered(gone, goneRec);
      first = gone.boundWorker();
      answered(idle, idleRec);
    }
    ASSERT_NE(first, nullptr);
    ASSERT_NE(idle.boundWorker(), first);
    configure(busy, busyRec, "127.0.0.1", ntohs(a.sin_port));
    ASSERT_TRUE(busy.setMode(err, HttpClient::kPipelinedMode));
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(busy.request(err, "/q", HttpClient::kGet, token(), nullptr, nullptr));
    ASSERT_EQ(busy.boundWorker(), first);
    configure(third, thirdRec, "127.0.0.1", peer.port());
    ASSERT_TRUE(third.request(err, "/", HttpClient::kGet, token(), nullptr, nullptr));
    EXPECT_EQ(third.boundWorker(), idle.boundWorker());
    ASSERT_TRUE(thirdRec.waitDone(1));
  }
  close(silent);
}

TEST_F(ClientTest, SyncResultCarriesTheDetailAndTheWholeBody) {
  const std::string big(3 << 20, 'z');
  RawPeer peer([&](int, const std::string &req) {
    if (req.rfind("GET /big ", 0) == 0) return ok(big);
    if (req.rfind("GET /chunked ", 0) == 0)
      return std::string("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n");
    return std::string("HTTP/1.1 302 Found\r\nLocation: file:///x\r\nContent-Length: 0\r\n\r\n");
  });
  const auto fetch = [&](const char *path) {
    Err err;
    HttpClient client;
    EXPECT_TRUE(client.setServer(err, "127.0.0.1", peer.port(), nullptr));
    HttpSyncResult *r = client.requestSync(err, path, HttpClient::kGet, nullptr);
    EXPECT_TRUE(r) << err.getFullErrMsg().ptr();
    std::string body = r && r->bodySize > 0 ? std::string(reinterpret_cast<char *>(r->body), static_cast<size_t>(r->bodySize)) : "";
    const ZnUtils::CharString message = r ? r->getUserErrorMsg() : ZnUtils::CharString();
    std::string text = r ? std::to_string(r->status) + " " + (message.ptr() ? message.ptr() : "") : "";
    if (r && !r->errorDetail.empty()) text += std::string(" / ") + r->errorDetail.ptr();
    HttpSyncResult::Delete(r);
    return std::make_pair(text, body);
  };
  auto got = fetch("/big");
  EXPECT_EQ(got.first, "200 ");
  EXPECT_TRUE(got.second == big) << got.second.size();
  got = fetch("/chunked");
  EXPECT_EQ(got.second, "abcde");
  got = fetch("/redirect");
  // The message is the error's kind alone; what failed is the detail.
  EXPECT_EQ(got.first, "-1 error in http protocol / unsupported redirect to 'file:///x' (only http and https are followed)");
}

TEST_F(ClientTest, ChunkedBodyWithExtensionsAndTrailer) {
  // Upper-case hex sizes, a chunk extension and a trailer: none of it leaks
  // into the body, and the answer is a plain success.
  RawPeer peer([](int, const std::string &) {
    return std::string("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2;x=y\r\nde\r\n"
                       "B\r\nfghijklmnop\r\n0\r\nT: v\r\n\r\n");
  });
  HttpClient c;
  Recorder rec;
  configure(c, rec, "127.0.0.1", peer.port());
  Err err;
  ASSERT_TRUE(c.request(err, "/", HttpClient::kGet, token(), nullptr, nullptr));
  ASSERT_TRUE(rec.waitDone(1));
  std::lock_guard<std::mutex> g(rec.lock);
  EXPECT_EQ(rec.statuses, std::vector<int>{200});
  EXPECT_TRUE(rec.errors.empty());
  EXPECT_EQ(rec.bodies, std::vector<std::string>{"abcdefghijklmnop"});
}

} // namespace

namespace {

TEST_F(ClientTest, RequestBytesCapturedBySocat) {
  if (!PnTest::haveTool("socat")) GTEST_SKIP() << "socat missing";
  PnTest::TempDir dir;
  int port;
  { RawPeer probe([](int, const std::string &) { return std::string(); }); port = probe.port(); }
  const std::string file = dir.file("req.bin");
  PnTest::runCommand("(timeout 5 socat -u TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr CREATE:" +
                     file + " >/dev/null 2>&1 &)");
  // Under load socat may take longer to listen than the client waits to
  // connect.
  ASSERT_TRUE(PnTest::waitUntil([&] { return PnTest::isListeningOnLoopback(port); }, 4000));
  HttpClient c;
  Recorder rec;
  configure(c, rec, "localhost", port);
  Err err;
  ASSERT_TRUE(c.setMode(err, HttpClient::kClassic));
  const timeval t{0, 300000};
  ASSERT_TRUE(c.setConnectionTimeout(err, &t));
  ASSERT_TRUE(c.setRequestTimeout(err, &t));
  ASSERT_TRUE(c.request(err, "/cap", HttpClient::kGet, token(), nullptr, nullptr));
  ASSERT_TRUE(rec.waitDone(1));
  ASSERT_TRUE(PnTest::waitUntil([&] { return !PnTest::readFile(file).empty(); }, 3000));
  EXPECT_EQ(PnTest::readFile(file), "GET /cap HTTP/1.1\r\nHost: localhost:" + std::to_string(port) +
                                        "\r\nUser-Agent: PellamNetworking\r\nConnection: close\r\n\r\n");
}

} // namespace

#include "pellam_ssl.h"

namespace {

// A TLS handshake that never completes ends with a time-out that names it
// (it ended with no report at all: the request had not been sent).
TEST_F(ClientTest, AStalledTlsHandshakeIsATimeOutThatSaysSo) {
  RawPeer peer([](int, const std::string &) { return std::string("<hang>"); }); // reads, never answers
  Err err;
  ClientSSLConfiguration tls(err, ClientSSLConfiguration::kRemoteTls);
  HttpClient c;
  Recorder rec;
  configure(c, rec, "127.0.0.1", peer.port());
  ASSERT_TRUE(c.setSSLContext(err, &tls));
  const timeval t{0, 300000};
  ASSERT_TRUE(c.setConnectionTimeout(err, &t));
  ASSERT_TRUE(c.request(err, "/", HttpClient::kGet, token(), nullptr, nullptr)) << err.getFullErrMsg().ptr();
  ASSERT_TRUE(rec.waitDone(1));
  ASSERT_EQ(rec.errors.size(), 1u);
  EXPECT_EQ(rec.errors[0], static_cast<uint32_t>(HttpClient::kTimeout));
  EXPECT_EQ(rec.details[0], "TLS handshake with 127.0.0.1:" + std::to_string(peer.port()) + " not complete within 300 ms");
}

TEST_F(ClientTest, ProxyCarriesTlsOnlyThroughConnectAndPlainAsAbsoluteForm) {
  RawPeer proxy([](int, const std::string &req) {
    if (req.rfind("CONNECT ", 0) == 0) return std::string("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
    return ok("via proxy");
  });
  Err err;
  {
    ClientSSLConfiguration tls(err, ClientSSLConfiguration::kRemoteTls | ClientSSLConfiguration::kVerifyPeer);
    HttpClient c;
    Recorder rec;
    configure(c, rec, "localhost", 8443);
    ASSERT_TRUE(c.setSSLContext(err, &tls));
    ASSERT_TRUE(c.setProxyServer(err, "127.0.0.1", proxy.port()));
    ASSERT_TRUE(c.request(err, "/secret", HttpClient::kGet, token(), nullptr, nullptr)) << err.getFullErrMsg().ptr();
    ASSERT_TRUE(rec.waitDone(1));
    EXPECT_EQ(rec.errors.size(), 1u);
    EXPECT_TRUE(rec.statuses.empty());
  }
  {
    HttpClient c;
    Recorder rec;
    configure(c, rec, "localhost", 8080);
    ASSERT_TRUE(c.setProxyServer(err, "127.0.0.1", proxy.port()));
    ASSERT_TRUE(c.request(err, "/p", HttpClient::kGet, token(), nullptr, nullptr)) << err.getFullErrMsg().ptr();
    ASSERT_TRUE(rec.waitDone(1));
    EXPECT_EQ(rec.bodies, std::vector<std::string>{"via proxy"});
  }
  auto reqs = proxy.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0], "CONNECT localhost:8443 HTTP/1.1\r\nHost: localhost:8443\r\n\r\n"); // nothing of /secret in clear
  EXPECT_EQ(reqs[1].rfind("GET http://localhost:8080/p HTTP/1.1\r\n", 0), 0u) << reqs[1];
}

} // namespace

namespace {

// Many threads making their first request at once: each posts its command
// to a worker through the notification channel, which holds only a few
// hundred records. Posting must never wait on that channel while holding
// what the worker needs to drain it, and no command may be left without
// its wake-up: all 200 requests are answered, and well within seconds.
TEST_F(ClientTest, TwoHundredThreadsMakeTheirFirstRequestAtOnce) {
  Err err;
  HttpServer server;
  HttpServer::ListeningAt at;
  int port = 0;
  ASSERT_TRUE(PnTest::startOnLoopback(err, server, at, port)) << err.getFullErrMsg().ptr();
  constexpr int kThreads = 200;
  std::mutex lock;
  std::condition_variable cv;
  bool go = false;
  int finished = 0;
  std::atomic<int> answered{0};
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      {
        std::unique_lock<std::mutex> held(lock);
        cv.wait(held, [&] { return go; });
      }
      HttpClient client;
      Err e;
      if (client.setServer(e, "127.0.0.1", port, nullptr) && client.setMode(e, HttpClient::kClassic)) {
        HttpSyncResult *r = client.requestSync(e, "/nothing-here", HttpClient::kGet, nullptr);
        if (r && r->status == 404) answered.fetch_add(1);
        HttpSyncResult::Delete(r);
      }
      std::lock_guard<std::mutex> held(lock);
      ++finished;
      cv.notify_all();
    });
  }
  const auto start = std::chrono::steady_clock::now();
  {
    std::lock_guard<std::mutex> held(lock);
    go = true;
  }
  cv.notify_all();
  bool allDone;
  {
    std::unique_lock<std::mutex> held(lock);
    allDone = cv.wait_for(held, std::chrono::seconds(20), [&] { return finished == kThreads; });
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!allDone) {
    // The threads still wait on the worker, and joining them could take
    // for ever: the process ends here, failing.
    std::fprintf(stderr, "only %d of %d requests ended within 20 s\n", finished, kThreads);
    std::fflush(nullptr);
    std::_Exit(1);
  }
  for (std::thread &t : threads) t.join();
  EXPECT_EQ(answered.load(), kThreads);
  EXPECT_LT(seconds, 20.0);
  server.stop(0);
}

} // namespace

// --- TLS or plain, decided per server -------------------------------------

#include <functional>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>

#include "pellam_certificates.h"

namespace {

int listenOnLoopback(int &port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
  ::listen(fd, 16);
  socklen_t n = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &n);
  port = ntohs(a.sin_port);
  return fd;
}

/// Accepts one connection within ms, -1 when none came or stop was set.
int acceptWithin(int listener, const std::atomic<bool> &stop, int ms) {
  for (int waited = 0; waited < ms && !stop; waited += 50) {
    pollfd p{listener, POLLIN, 0};
    if (::poll(&p, 1, 50) > 0) return ::accept(listener, nullptr, nullptr);
  }
  return -1;
}

void setReceiveTimeout(int fd, int ms) {
  timeval t{ms / 1000, (ms % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
}

/// Reads a request head (to the blank line) through read; its first line.
template <typename Read> std::string readHead(Read &&read) {
  std::string head;
  char c;
  while (head.size() < 8192 && head.find("\r\n\r\n") == std::string::npos && read(&c) == 1) head += c;
  return head.substr(0, head.find("\r\n"));
}

// A server on 127.0.0.1 that speaks plain HTTP only and tells a TLS
// handshake from a request by the first byte of a connection (22 starts a
// handshake record). A handshake gets what a plain server gives it: a
// reset (the connection closed with a zero linger time) or an error answer
// in plain text. A request gets reply(request line), then the connection is
// closed. Records "TLS" or the request line of each connection. Bounded: 16
// connections, each read at most 5 s.
class PlainOnlyPeer {
public:
  enum class OnHandshake { kReset, kErrorText };
  PlainOnlyPeer(OnHandshake onHandshake, std::function<std::string(const std::string &)> reply)
      : onHandshake_(onHandshake), reply_(std::move(reply)) {
    fd_ = listenOnLoopback(port_);
    thread_ = std::thread([this] { serve(); });
  }
  ~PlainOnlyPeer() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  int port() const { return port_; }
  std::vector<std::string> seen() {
    std::lock_guard<std::mutex> g(lock_);
    return seen_;
  }

private:
  void serve() {
    for (int i = 0; i < 16 && !stop_; ++i) {
      const int c = acceptWithin(fd_, stop_, 20000);
      if (c < 0) return;
      setReceiveTimeout(c, 5000);
      unsigned char first = 0;
      if (::recv(c, &first, 1, MSG_PEEK) != 1) {
        ::close(c);
        continue;
      }
      if (first == 22) {
        record("TLS");
        char junk[4096];
        (void)::recv(c, junk, sizeof junk, 0); // the client hello
        if (onHandshake_ == OnHandshake::kReset) {
          linger l{1, 0};
          ::setsockopt(c, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        } else {
          const char answer[] = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
          (void)::send(c, answer, sizeof answer - 1, MSG_NOSIGNAL);
        }
        ::close(c);
        continue;
      }
      const std::string line = readHead([c](char *ch) { return ::recv(c, ch, 1, 0); });
      record(line);
      const std::string answer = reply_(line);
      (void)::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
      ::shutdown(c, SHUT_WR);
      ::close(c);
    }
  }
  void record(const std::string &what) {
    std::lock_guard<std::mutex> g(lock_);
    seen_.push_back(what);
  }
  OnHandshake onHandshake_;
  std::function<std::string(const std::string &)> reply_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::vector<std::string> seen_;
  std::thread thread_;
};

// A TLS server on 127.0.0.1 with a self-signed certificate for "localhost":
// each connection's request head gets reply(request line); then the TLS
// stream is ended with close_notify (clean) or, 200 ms later, the
// connection is reset without it (unclean). Records each request line. Bounded: 8 connections, each
// read at most 5 s.
class TlsPeer {
public:
  TlsPeer(std::function<std::string(const std::string &)> reply, bool cleanClose = true)
      : reply_(std::move(reply)), clean_(cleanClose) {
    Err err;
    Pellam::OpenSSL::X509Certificate cert;
    cert.generateRSAPrivateKey(err, 2048);
    cert.generateSelfSignedX509ServerCert(err, 2, "DE", "Test", "localhost");
    cert.saveToPEMFiles(err, dir_.file("key.pem").c_str(), nullptr, dir_.file("cert.pem").c_str());
    ctx_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate_file(ctx_, dir_.file("cert.pem").c_str(), SSL_FILETYPE_PEM);
    SSL_CTX_use_PrivateKey_file(ctx_, dir_.file("key.pem").c_str(), SSL_FILETYPE_PEM);
    fd_ = listenOnLoopback(port_);
    thread_ = std::thread([this] { serve(); });
  }
  ~TlsPeer() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
    SSL_CTX_free(ctx_);
  }
  int port() const { return port_; }
  std::vector<std::string> seen() {
    std::lock_guard<std::mutex> g(lock_);
    return seen_;
  }

private:
  void serve() {
    for (int i = 0; i < 8 && !stop_; ++i) {
      const int c = acceptWithin(fd_, stop_, 20000);
      if (c < 0) return;
      setReceiveTimeout(c, 5000);
      SSL *tls = SSL_new(ctx_);
      SSL_set_fd(tls, c);
      if (SSL_accept(tls) == 1) {
        const std::string line = readHead([tls](char *ch) { return SSL_read(tls, ch, 1); });
        {
          std::lock_guard<std::mutex> g(lock_);
          seen_.push_back(line);
        }
        const std::string answer = reply_(line);
        SSL_write(tls, answer.data(), static_cast<int>(answer.size()));
        if (clean_) {
          SSL_shutdown(tls);
        } else {
          // The answer arrives, then the connection is reset below TLS.
          std::this_thread::sleep_for(std::chrono::milliseconds(200));
          linger l{1, 0};
          ::setsockopt(c, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        }
      }
      SSL_free(tls);
      ::close(c);
    }
  }
  std::function<std::string(const std::string &)> reply_;
  bool clean_;
  PnTest::TempDir dir_;
  SSL_CTX *ctx_ = nullptr;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::vector<std::string> seen_;
  std::thread thread_;
};

/// A recorder that also keeps what the connection information told.
struct ConnRecorder : Recorder {
  std::vector<int> usesTls;
  HttpClient::Callbacks callbacks() {
    HttpClient::Callbacks cb = Recorder::callbacks();
    cb.connectionInfoCb = [](HttpClient *, void *user, ReqTokenGeneralType *, const HttpClient::Callbacks::ConnectionInfo *ci) {
      auto *self = static_cast<ConnRecorder *>(user);
      std::lock_guard<std::mutex> g(self->lock);
      self->usesTls.push_back(ci->usesTls);
    };
    return cb;
  }
};

std::string closing(const std::string &body, const std::string &extra = "") {
  return ok(body, "Connection: close\r\n" + extra);
}

// "TLS or plain" tries TLS first; a server that does not speak it (one that
// resets the connection, one that answers in plain text) gets the request
// again over plain HTTP, and later requests go plain at once. A redirect
// and a failed request make the next connection try TLS again.
TEST_F(ClientTest, TlsOrPlainFallsBackToPlainForAPlainServer) {
  for (const auto onHandshake : {PlainOnlyPeer::OnHandshake::kReset, PlainOnlyPeer::OnHandshake::kErrorText}) {
    PlainOnlyPeer peer(onHandshake, [](const std::string &line) {
      if (line.rfind("GET /r ", 0) == 0) return std::string("HTTP/1.1 301 Moved\r\nLocation: /c\r\nContent-Length: 0\r\n\r\n");
      if (line.rfind("GET /x ", 0) == 0) return std::string("garbage\r\n\r\n");
      return closing(line.substr(4, 2));
    });
    Err err;
    ClientSSLConfiguration tlsOrPlain(err, ClientSSLConfiguration::kRemoteTlsOrPlain);
    HttpClient c;
    ConnRecorder rec;
    ASSERT_TRUE(c.setServer(err, "127.0.0.1", peer.port(), nullptr));
    ASSERT_TRUE(c.setCallbacks(err, rec.callbacks(), &rec));
    ASSERT_TRUE(c.setSSLContext(err, &tlsOrPlain));
    int expectedDone = 0;
    for (const char *path : {"/a", "/b", "/r", "/x", "/e"}) {
      ASSERT_TRUE(c.request(err, path, HttpClient::kGet, token(), nullptr, nullptr)) << err.getFullErrMsg().ptr();
      ASSERT_TRUE(rec.waitDone(++expectedDone)) << path;
      c.waitForRequestCompletion(nullptr); // idle again (after the server's close)
    }
    const std::vector<std::string> expected = {"TLS",           "GET /a HTTP/1.1", "GET /b HTTP/1.1",
                                               "GET /r HTTP/1.1", "TLS",           "GET /c HTTP/1.1",
                                               "GET /x HTTP/1.1", "TLS",           "GET /e HTTP/1.1"};
    EXPECT_EQ(peer.seen(), expected) << (onHandshake == PlainOnlyPeer::OnHandshake::kReset ? "reset" : "text");
    EXPECT_EQ(rec.bodies, (std::vector<std::string>{"/a", "/b", "/c", "/e"}));
    ASSERT_EQ(rec.errors.size(), 1u); // the garbage answer to /x only
    EXPECT_EQ(rec.errors[0] & 0xfffu, static_cast<uint32_t>(HttpClient::kProtocol));
    ASSERT_FALSE(rec.usesTls.empty());
    EXPECT_EQ(rec.usesTls[0], 0);
  }
}

// Against a TLS server "TLS or plain" stays on TLS and says so; "TLS
// required" never sends anything in plain text; a proxy cannot be combined
// with "TLS or plain".
TEST_F(ClientTest, TlsOrPlainUsesTlsWhereItWorksAndTlsRequiredNeverFallsBack) {
  TlsPeer tlsServer([](const std::string &line) { return ok(line.substr(4, 2)); });
  Err err;
  {
    ClientSSLConfiguration tlsOrPlain(err, ClientSSLConfiguration::kRemoteTlsOrPlain);
    HttpClient c;
    ConnRecorder rec;
    ASSERT_TRUE(c.setServer(err, "127.0.0.1", tlsServer.port(), nullptr));
    ASSERT_TRUE(c.setCallbacks(err, rec.callbacks(), &rec));
    ASSERT_TRUE(c.setSSLContext(err, &tlsOrPlain));
    ASSERT_TRUE(c.request(err, "/t", HttpClient::kGet, token(), nullptr, nullptr)) << err.getFullErrMsg().ptr();
    ASSERT_TRUE(rec.waitDone(1));
    EXPECT_EQ(rec.bodies, std::vector<std::string>{"/t"});
    EXPECT_EQ(rec.usesTls, std::vector<int>{1});
    EXPECT_EQ(tlsServer.seen(), std::vector<std::string>{"GET /t HTTP/1.1"});
  }
  {
    PlainOnlyPeer peer(PlainOnlyPeer::OnHandshake::kReset, [](const std::string &) { return closing("plain"); });
    ClientSSLConfiguration tlsRequired(err, ClientSSLConfiguration::kRemoteTls);
    HttpClient c;
    ConnRecorder rec;
    ASSERT_TRUE(c.setServer(err, "127.0.0.1", peer.port(), nullptr));
    ASSERT_TRUE(c.setCallbacks(err, rec.callbacks(), &rec));
    ASSERT_TRUE(c.setSSLContext(err, &tlsRequired));
    ASSERT_TRUE(c.request(err, "/s", HttpClient::kGet, token(), nullptr, nullptr)) << err.getFullErrMsg().ptr();
    ASSERT_TRUE(rec.waitDone(1));
    EXPECT_TRUE(rec.bodies.empty());
    EXPECT_EQ(rec.errors.size(), 1u);
    const std::vector<std::string> seen = peer.seen();
    EXPECT_FALSE(seen.empty());
    for (const std::string &s : seen) EXPECT_EQ(s, "TLS");
  }
  {
    ClientSSLConfiguration tlsOrPlain(err, ClientSSLConfiguration::kRemoteTlsOrPlain);
    HttpClient c;
    Recorder rec;
    configure(c, rec, "127.0.0.1", tlsServer.port());
    ASSERT_TRUE(c.setSSLContext(err, &tlsOrPlain));
    ASSERT_TRUE(c.setProxyServer(err, "127.0.0.1", 9));
    Err refused;
    EXPECT_FALSE(c.request(refused, "/", HttpClient::kGet, token(), nullptr, nullptr));
    EXPECT_EQ(refused.code, kErrInvalidArgument);
  }
}


// Over TLS, a body that runs to the end of the connection is complete only
// when the server ends the TLS stream itself (close_notify): a connection
// reset below TLS (by a broken link, or by anyone on the path) leaves a cut
// body, which is an error, never a complete response.
TEST_F(ClientTest, ACloseDelimitedBodyOverTlsNeedsACleanClose) {
  for (const bool clean : {true, false}) {
    TlsPeer tlsServer([](const std::string &) { return std::string("HTTP/1.1 200 OK\r\n\r\npartial"); }, clean);
    Err err;
    ClientSSLConfiguration tls(err, ClientSSLConfiguration::kRemoteTls);
    HttpClient c;
    Recorder rec;
    configure(c, rec, "127.0.0.1", tlsServer.port());
    ASSERT_TRUE(c.setSSLContext(err, &tls));
    ASSERT_TRUE(c.request(err, "/", HttpClient::kGet, token(), nullptr, nullptr)) << err.getFullErrMsg().ptr();
    ASSERT_TRUE(rec.waitDone(1));
    if (clean) {
      EXPECT_EQ(rec.bodies, std::vector<std::string>{"partial"});
      EXPECT_TRUE(rec.errors.empty());
    } else {
      EXPECT_TRUE(rec.bodies.empty());
      EXPECT_EQ(rec.errors.size(), 1u);
    }
  }
}

// A redirect from https to http is refused: the request (its path and
// query, a body) was given for TLS and would go out in plain text.
TEST_F(ClientTest, HttpsNeverRedirectsToHttp) {
  PlainOnlyPeer plain(PlainOnlyPeer::OnHandshake::kReset, [](const std::string &) { return closing("plain"); });
  const std::string location = "http://127.0.0.1:" + std::to_string(plain.port()) + "/x";
  TlsPeer tlsServer([&](const std::string &) {
    return "HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n";
  });
  Err err;
  ClientSSLConfiguration tls(err, ClientSSLConfiguration::kRemoteTls);
  HttpClient c;
  Recorder rec;
  configure(c, rec, "127.0.0.1", tlsServer.port());
  ASSERT_TRUE(c.setSSLContext(err, &tls));
  ASSERT_TRUE(c.request(err, "/", HttpClient::kGet, token(), nullptr, nullptr)) << err.getFullErrMsg().ptr();
  ASSERT_TRUE(rec.waitDone(1));
  ASSERT_EQ(rec.errors.size(), 1u);
  EXPECT_EQ(rec.errors[0], static_cast<uint32_t>(HttpClient::kProtocol));
  EXPECT_EQ(rec.details[0], "redirect from https to http refused: '" + location + "'");
  EXPECT_TRUE(plain.seen().empty());
}

} // namespace
