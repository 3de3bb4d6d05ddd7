// HTTP server against raw loopback peers: pipelining, request framing,
// refusals with a status, "Connection: close", the head deadline and the
// body rate. Every exchange is one bounded raw TCP connection to 127.0.0.1.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cctype>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "HttpTestSupport.h"
#include "pellam_http_server.h"
#include "pellam_networking_private/ServerConnection.h"

using namespace Pellam;
using namespace Pellam::Networking;
using PnTest::rawExchange;

namespace {

// Answers with what the server understood of the request, as in "POST /echo [abc]", so a test can
// see where the server thought the body began and ended. A request without a body gives empty
// brackets.
int echo(SimpleHttpRequest *r, void *) {
  const ZnUtils::CharString url = r->getUrl(0);
  Buffer body = r->getRequestBody();
  std::string text = std::string(r->getMethod()) + " " + (url.ptr() ? url.ptr() : "") + " [";
  if (!body.isEmpty()) text.append(static_cast<char *>(body.pullup(SIZE_MAX)), body.getLength());
  text += "]";
  r->writeTextResponse(text.c_str());
  return 200;
}

// The handler itself asks for the close, even where the client asked for keep-alive; the framing
// table checks that the answer still carries one Connection header.
int closing(SimpleHttpRequest *r, void *) {
  r->responseHeaders().set("Connection", -1, "close", -1, true);
  r->writeTextResponse("bye");
  return 200;
}

/// Larger than what an answer made at once may hold: the buffer event
/// writes it.
const std::string &bigBody() {
  // Built once, on first use: 614400 bytes in which each letter is 7 places after the one before,
  // as in a, h, o, v, c, in a pattern that repeats every 26. Bytes lost or swapped therefore break
  // the comparison, and neither "later" nor "n=" can occur inside it, so searches in the replies
  // stay clear.
  static const std::string body = [] {
    std::string b(600 * 1024, '\0');
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>('a' + (i * 7) % 26);
    return b;
  }();
  return body;
}

int big(SimpleHttpRequest *r, void *) {
  r->writeResponse(reinterpret_cast<const unsigned char *>(bigBody().data()), static_cast<int>(bigBody().size()));
  return 200;
}

int later(SimpleHttpRequest *r, void *) {
  // Nothing is written here: 50000 microseconds later laterAnswer writes the response. Requests
  // that follow on the same connection must wait for it, which the order test relies on.
  r->postponeResponse(timeval{0, 50000}, nullptr);
  return 200;
}

short laterAnswer(SimpleHttpRequest *r, void *, void *) {
  r->writeTextResponse("later");
  return 200;
}

// Each test gets its own server, with limits small enough for a time-out or an oversized body to
// be reached within seconds. A test may change a limit further, since serverRequestLimits gives a
// reference to the server's own limits.
struct FramingTest : ::testing::Test {
  HttpServer server;
  int port = 0;
  void SetUp() override {
    PnTest::ensureContext();
    RequestLimits &limits = serverRequestLimits(server);
    limits.maxBody = 1 << 20;
    limits.headTimeoutMs = 700;
    limits.bodyWindowMs = 300;
    // With the window above this asks for 300 body bytes every 300 ms; 0 turns the check off, as
    // the test of held bodies does.
    limits.minBodyBytesPerSecond = 1000;
    Err err;
    auto *e = new SimpleHttpEndpoint("/echo", nullptr);
    e->callbacks.requestCb = echo;
    ASSERT_TRUE(server.addEndpoint(err, e));
    auto *c = new SimpleHttpEndpoint("/close", nullptr);
    c->callbacks.requestCb = closing;
    ASSERT_TRUE(server.addEndpoint(err, c));
    auto *b = new SimpleHttpEndpoint("/big", nullptr);
    b->callbacks.requestCb = big;
    ASSERT_TRUE(server.addEndpoint(err, b));
    auto *l = new SimpleHttpEndpoint("/later", nullptr);
    l->callbacks.requestCb = later;
    l->callbacks.postponedCb = laterAnswer;
    ASSERT_TRUE(server.addEndpoint(err, l));
    HttpServer::ListeningAt at;
    ASSERT_TRUE(PnTest::startOnLoopback(err, server, at, port)) << err.getFullErrMsg().ptr();
  }
};

size_t count(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::string lowerCase(std::string text) {
  for (char &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

TEST_F(FramingTest, ThreePipelinedRequestsInOneSegmentGetThreeAnswersInOrder) {
  std::string three;
  for (int i = 1; i <= 3; ++i) three += "GET /echo?n=" + std::to_string(i) + " HTTP/1.1\r\nHost: h\r\n\r\n";
  // 400 ms is long enough for the answers and shorter than the 700 ms after which the server ends
  // a quiet connection, so closed stays false unless the server chose to close.
  const auto reply = rawExchange(port, three, 400);
  EXPECT_FALSE(reply.closed); // keep-alive: nothing more was sent, yet all three came
  ASSERT_EQ(count(reply.bytes, "HTTP/1.1 200"), 3u) << reply.bytes;
  const size_t a = reply.bytes.find("n=1"), b = reply.bytes.find("n=2"), c = reply.bytes.find("n=3");
  EXPECT_TRUE(a < b && b < c) << reply.bytes;
  // A body-carrying request between two others keeps its place too.
  const auto mixed = rawExchange(port,
                                 "GET /echo?n=1 HTTP/1.1\r\nHost: h\r\n\r\n"
                                 "POST /echo HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n"
                                 "GET /echo?n=3 HTTP/1.1\r\nHost: h\r\n\r\n",
                                 400);
  const size_t x = mixed.bytes.find("n=1"), y = mixed.bytes.find("[ab]"), z = mixed.bytes.find("n=3");
  // npos is the largest size_t, so excluding it for z and asking for x < y < z proves that all
  // three were found. The chunked body in the middle must be read to its last CRLF, or the third
  // request would be lost or misread.
  EXPECT_TRUE(x < y && y < z && z != std::string::npos) << mixed.bytes;
}

// Answers written at once, answered later and too large to go at once, in
// turn on one keep-alive connection: each whole and in its place.
TEST_F(FramingTest, AnswersOfEverySizeAndMomentKeepTheirOrderOnOneConnection) {
  std::string requests;
  // The echoes are numbered by their place in the sequence: 1, 4 and 7. The first /big comes right
  // after /later, so an answer that is ready must wait for one that is not.
  for (const char *path : {"/echo?n=1", "/later", "/big", "/echo?n=4", "/big", "/later", "/echo?n=7"})
    requests += std::string("GET ") + path + " HTTP/1.1\r\nHost: h\r\n\r\n";
  const auto reply = rawExchange(port, requests, 600); // within the idle limit of 700 ms
  EXPECT_FALSE(reply.closed);
  ASSERT_EQ(count(reply.bytes, "HTTP/1.1 200"), 7u) << reply.bytes.substr(0, 400);
  // The second /big and the second /later have the same text as the first ones, so their searches
  // start from the answer before. If one is missing, its npos is carried into the searches that
  // build on it and the chain of comparisons fails.
  const size_t n1 = reply.bytes.find("n=1"), l2 = reply.bytes.find("later"), b3 = reply.bytes.find(bigBody()),
               n4 = reply.bytes.find("n=4"), b5 = reply.bytes.find(bigBody(), n4), l6 = reply.bytes.find("later", b5),
               n7 = reply.bytes.find("n=7");
  EXPECT_TRUE(n1 < l2 && l2 < b3 && b3 < n4 && n4 < b5 && b5 < l6 && l6 < n7 && n7 != std::string::npos);
  EXPECT_EQ(count(reply.bytes, "Content-Length: " + std::to_string(bigBody().size()) + "\r\n"), 2u);
}

// One request per line; the first status line of the answer, and whether
// the server ended the connection after it.
struct FramingCase {
  const char *name;
  std::string request;
  const char *statusLine;
  // Decides three things in the loop: how long to wait, whether the connection must end and which
  // Connection value the answer must have.
  bool closes;
  const char *bodyPart; // in the answer, when not null
};

TEST_F(FramingTest, RequestFramingTable) {
  // Shared so that a case is refused for the reason in its name: an HTTP/1.1 request without Host
  // would get 400 anyway.
  const std::string h = "Host: h\r\n";
  // Every refusal and every 404 is expected to close the connection. An HTTP/1.0 request that
  // reaches a handler or gets 404 is answered as HTTP/1.0, while a refused one gets HTTP/1.1.
  // Texts with a NUL inside are built with an explicit length, as a plain literal would end at the
  // NUL: the header case counts 10 characters, the NUL and both line breaks included. The chunk
  // size 200000 is hexadecimal, so 2097152 bytes, and is refused before any data follows.
  const FramingCase cases[] = {
      {"chunked in capitals with white space", "POST /echo HTTP/1.1\r\n" + h + "Transfer-Encoding: Chunked \r\n\r\n3\r\nabc\r\n0\r\n\r\n",
       "HTTP/1.1 200", false, "[abc]"},
      {"chunked with extension and trailer",
       "POST /echo HTTP/1.1\r\n" + h + "Transfer-Encoding: chunked\r\n\r\n3;x=1\r\nabc\r\n0\r\nT: v\r\n\r\n", "HTTP/1.1 200", false, "[abc]"},
      // A bare LF ends no chunk-size line and no chunk data.
      {"bare LF after a chunk size", "POST /echo HTTP/1.1\r\n" + h + "Transfer-Encoding: chunked\r\n\r\n3\nabc\r\n0\r\n\r\n",
       "HTTP/1.1 400", true, nullptr},
      {"bare LF after chunk data", "POST /echo HTTP/1.1\r\n" + h + "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\n0\r\n\r\n",
       "HTTP/1.1 400", true, nullptr},
      {"bare LF after the last chunk", "POST /echo HTTP/1.1\r\n" + h + "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\n\r\n",
       "HTTP/1.1 400", true, nullptr},
      {"unknown coding", "POST /echo HTTP/1.1\r\n" + h + "Transfer-Encoding: gzip\r\n\r\n", "HTTP/1.1 501", true, nullptr},
      {"unknown coding before chunked", "POST /echo HTTP/1.1\r\n" + h + "Transfer-Encoding: gzip, chunked\r\n\r\n",
       "HTTP/1.1 501", true, nullptr},
      {"chunked twice", "POST /echo HTTP/1.1\r\n" + h + "Transfer-Encoding: chunked, chunked\r\n\r\n", "HTTP/1.1 400", true, nullptr},
      {"length and chunked: read as chunked, then closed",
       "POST /echo HTTP/1.1\r\n" + h + "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nxy\r\n0\r\n\r\n",
       "HTTP/1.1 200", true, "[xy]"},
      {"conflicting lengths", "POST /echo HTTP/1.1\r\n" + h + "Content-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", "HTTP/1.1 400", true, nullptr},
      {"repeated equal lengths", "POST /echo HTTP/1.1\r\n" + h + "Content-Length: 2, 2\r\n\r\nab", "HTTP/1.1 200", false, "[ab]"},
      {"malformed length", "POST /echo HTTP/1.1\r\n" + h + "Content-Length: -1\r\n\r\n", "HTTP/1.1 400", true, nullptr},
      {"chunked on HTTP/1.0", "POST /echo HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", "HTTP/1.1 400", true, nullptr},
      {"header without colon", "GET /echo HTTP/1.1\r\nHost h\r\n\r\n", "HTTP/1.1 400", true, nullptr},
      {"white space before colon", "GET /echo HTTP/1.1\r\nHost : h\r\n\r\n", "HTTP/1.1 400", true, nullptr},
      {"obs-fold", "GET /echo HTTP/1.1\r\n" + h + "X: a\r\n b\r\n\r\n", "HTTP/1.1 400", true, nullptr},
      {"NUL in a header", std::string("GET /echo HTTP/1.1\r\n") + h + std::string("X: a\0b\r\n\r\n", 10), "HTTP/1.1 400", true, nullptr},
      {"bare CR in a header", "GET /echo HTTP/1.1\r\n" + h + "X: a\rb\r\n\r\n", "HTTP/1.1 400", true, nullptr},
      {"NUL in the target", std::string("GET /ec\0ho HTTP/1.1\r\n", 21) + h + "\r\n", "HTTP/1.1 400", true, nullptr},
      {"control byte in the target", "GET /ec\x01ho HTTP/1.1\r\n" + h + "\r\n", "HTTP/1.1 400", true, nullptr},
      {"no version", "GET /echo\r\n\r\n", "HTTP/1.1 400", true, nullptr},
      // Refused as it arrives (the head never ends): a client trying TLS on
      // this plain port learns it at once.
      {"TLS handshake", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\x0a\x17", 13), "HTTP/1.1 400", true,
       "bad request line"},
      {"lower-case method", "get /echo HTTP/1.1\r\n" + h + "\r\n", "HTTP/1.1 501", true, nullptr},
      {"method with a digit", "M1 /echo HTTP/1.1\r\n" + h + "\r\n", "HTTP/1.1 501", true, nullptr},
      {"asterisk form", "OPTIONS * HTTP/1.1\r\n" + h + "\r\n", "HTTP/1.1 501", true, nullptr},
      {"target without a slash", "GET echo HTTP/1.1\r\n" + h + "\r\n", "HTTP/1.1 400", true, nullptr},
      {"user information in an absolute target", "GET http://u@h/echo HTTP/1.1\r\n" + h + "\r\n", "HTTP/1.1 400", true, nullptr},
      {"port out of range in an absolute target", "GET http://h:99999/echo HTTP/1.1\r\n" + h + "\r\n", "HTTP/1.1 400", true, nullptr},
      {"absolute target", "GET http://h:8080/echo?q HTTP/1.1\r\n" + h + "\r\n", "HTTP/1.1 200", false, "/echo"},
      {"major version 2", "GET /echo HTTP/2.0\r\n" + h + "\r\n", "HTTP/1.1 505", true, nullptr},
      {"major version 0", "GET /echo HTTP/0.9\r\n" + h + "\r\n", "HTTP/1.1 505", true, nullptr},
      {"later minor version answered as 1.1", "GET /echo HTTP/1.9\r\n" + h + "\r\n", "HTTP/1.1 200", false, nullptr},
      {"too many headers", "GET /echo HTTP/1.1\r\n" + [] {
         std::string many;
         // 150 headers of at most 10 bytes make 1390 bytes in all, far below the 9000 characters
         // of the header line refused in the next case, so the number of headers is what is
         // refused here.
         for (int i = 0; i < 150; ++i) many += "X-" + std::to_string(i) + ": v\r\n";
         return many;
       }() + "\r\n", "HTTP/1.1 431", true, nullptr},
      {"header line too long", "GET /echo HTTP/1.1\r\nX: " + std::string(9000, 'v') + "\r\n\r\n", "HTTP/1.1 431", true, nullptr},
      {"request line too long", "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\n\r\n", "HTTP/1.1 414", true, nullptr},
      {"body over the limit refused from its length", "POST /echo HTTP/1.1\r\n" + h + "Content-Length: 99999999\r\n\r\n",
       "HTTP/1.1 413", true, nullptr},
      {"chunked body over the limit", "POST /echo HTTP/1.1\r\n" + h + "Transfer-Encoding: chunked\r\n\r\n200000\r\n",
       "HTTP/1.1 413", true, nullptr},
      {"form body over the limit",
       "POST /echo HTTP/1.1\r\n" + h + "Content-Type: Application/X-WWW-Form-Urlencoded\r\nContent-Length: 16000000\r\n\r\n",
       "HTTP/1.1 413", true, nullptr},
      {"chunked form body over the limit",
       "POST /echo HTTP/1.1\r\n" + h + "Content-Type: application/x-www-form-urlencoded\r\nTransfer-Encoding: chunked\r\n\r\n"
       "200000\r\n", "HTTP/1.1 413", true, nullptr},
      {"small form body", "POST /echo HTTP/1.1\r\n" + h + "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 3\r\n\r\na=b",
       "HTTP/1.1 200", false, "a=b"},
      {"form body is no query of the URL",
       "POST /echo HTTP/1.1\r\n" + h + "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 3\r\n\r\na=b",
       "HTTP/1.1 200", false, "POST /echo [a=b]"},
      {"chunked form body is no query of the URL",
       "POST /echo HTTP/1.1\r\n" + h + "Content-Type: application/x-www-form-urlencoded\r\nTransfer-Encoding: chunked\r\n\r\n"
       "3\r\na=b\r\n0\r\n\r\n", "HTTP/1.1 200", false, "POST /echo [a=b]"},
      {"form body beside the URL's query",
       "POST /echo?q=1 HTTP/1.1\r\n" + h + "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 3\r\n\r\na=b",
       "HTTP/1.1 200", false, "POST /echo?q=1 [a=b]"},
      {"client says close", "GET /echo HTTP/1.1\r\n" + h + "Connection: close\r\n\r\n", "HTTP/1.1 200", true, nullptr},
      {"client says CLOSE, 404", "GET /nowhere HTTP/1.1\r\n" + h + "Connection: CLOSE\r\n\r\n", "HTTP/1.1 404", true, nullptr},
      {"client says CLOSE, answer says close", "GET /close HTTP/1.1\r\n" + h + "Connection: CLOSE\r\n\r\n", "HTTP/1.1 200",
       true, "bye"},
      {"client says KEEP-ALIVE", "GET /echo HTTP/1.1\r\n" + h + "Connection: KEEP-ALIVE\r\n\r\n", "HTTP/1.1 200", false, nullptr},
      {"HTTP/1.0 without keep-alive", "GET /echo HTTP/1.0\r\n\r\n", "HTTP/1.0 200", true, nullptr},
      {"HTTP/1.0 with keep-alive", "GET /echo HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", "HTTP/1.0 200", false, nullptr},
      {"HTTP/1.0 with KEEP-ALIVE", "GET /echo HTTP/1.0\r\nConnection: KEEP-ALIVE\r\n\r\n", "HTTP/1.0 200", false, nullptr},
      {"HTTP/1.0 with keep-alive, 404", "GET /nowhere HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", "HTTP/1.0 404", true, nullptr},
      {"HTTP/1.0 with keep-alive, answer says close", "GET /close HTTP/1.0\r\nConnection: keep-alive\r\n\r\n",
       "HTTP/1.0 200", true, "bye"},
      {"two Host headers", "GET /echo HTTP/1.1\r\n" + h + h + "\r\n", "HTTP/1.1 400", true, nullptr},
      {"two Host headers on HTTP/1.0", "GET /echo HTTP/1.0\r\n" + h + "host: other\r\n\r\n", "HTTP/1.1 400", true, nullptr},
      {"no Host header on HTTP/1.1", "GET /echo HTTP/1.1\r\nX: y\r\n\r\n", "HTTP/1.1 400", true, nullptr},
      {"list of hosts", "GET /echo HTTP/1.1\r\nHost: a, b\r\n\r\n", "HTTP/1.1 400", true, nullptr},
      {"list of hosts without a space", "GET /echo HTTP/1.1\r\nHost: a,b\r\n\r\n", "HTTP/1.1 400", true, nullptr},
      {"host with user information", "GET /echo HTTP/1.1\r\nHost: u@h\r\n\r\n", "HTTP/1.1 400", true, nullptr},
      {"host with a port out of range", "GET /echo HTTP/1.1\r\nHost: h:70000\r\n\r\n", "HTTP/1.1 400", true, nullptr},
      {"host with a port", "GET /echo HTTP/1.1\r\nHost: h:8080\r\n\r\n", "HTTP/1.1 200", false, nullptr},
      {"IPv6 literal host", "GET /echo HTTP/1.1\r\nHost: [::1]:8080\r\n\r\n", "HTTP/1.1 200", false, nullptr},
      {"empty host", "GET /echo HTTP/1.1\r\nHost:\r\n\r\n", "HTTP/1.1 200", false, nullptr},
      {"answer says close", "GET /close HTTP/1.1\r\n" + h + "\r\n", "HTTP/1.1 200", true, "bye"},
      {"404 says close", "GET /nowhere HTTP/1.1\r\n" + h + "\r\n", "HTTP/1.1 404", true, nullptr},
  };
  for (const FramingCase &c : cases) {
    // Each case has a connection of its own, so one refusal cannot affect the next. A close may
    // take time and gets 3 s; where the connection must stay open, 400 ms stays under the server's
    // own limit of 700 ms.
    const auto reply = rawExchange(port, c.request, c.closes ? 3000 : 400);
    EXPECT_EQ(reply.bytes.compare(0, std::strlen(c.statusLine), c.statusLine), 0) << c.name << ":\n" << reply.bytes;
    EXPECT_EQ(reply.closed, c.closes) << c.name;
    // One Connection header, whatever the request, the answer or a refusal
    // asked for, and it says what happens to the connection.
    const std::string head = lowerCase(reply.bytes.substr(0, reply.bytes.find("\r\n\r\n") + 2));
    // The + 2 above keeps the line break of the last header, so each header is enclosed by line
    // breaks; with the leading one in the search text, only a whole header name matches. With no
    // blank line in the reply, npos + 2 wraps to 1 and this check fails.
    EXPECT_EQ(count(head, "\r\nconnection:"), 1u) << c.name << ":\n" << reply.bytes;
    EXPECT_NE(head.find(c.closes ? "\r\nconnection: close\r\n" : "\r\nconnection: keep-alive\r\n"), std::string::npos)
        << c.name << ":\n" << reply.bytes;
    if (c.bodyPart) {
      EXPECT_NE(reply.bytes.find(c.bodyPart), std::string::npos) << c.name << ":\n" << reply.bytes;
    }
  }
}

TEST_F(FramingTest, ExpectContinueIsAnsweredBeforeTheBody) {
  // (The body never comes, so the body rate ends the exchange later.)
  const auto reply = rawExchange(port, "POST /echo HTTP/1.1\r\nHost: h\r\nContent-Length: 2\r\nExpect: 100-continue\r\n\r\n", 200);
  // rfind with position 0 looks only at the very start of the reply, so the interim answer must
  // come first. 200 ms is shorter than the 300 ms body window, so the rate check has not yet ended
  // the exchange.
  EXPECT_EQ(reply.bytes.rfind("HTTP/1.1 100 Continue\r\n\r\n", 0), 0u) << reply.bytes;
}

TEST_F(FramingTest, HeadDeadlineCoversTheWholeHead) {
  // One byte every 100 ms keeps any idle timer happy; the head as a whole
  // is late (limit 700 ms here) and gets 408.
  const std::string head = "GET /echo HTTP/1.1\r\nHost: h\r\n\r\n";
  // The head is 31 bytes, so sending it all would take about 3 s, and the deadline passes around
  // the eighth byte.
  const auto slow = rawExchange(port, head, 3000, 1, 100);
  EXPECT_EQ(slow.bytes.compare(0, 12, "HTTP/1.1 408"), 0) << slow.bytes;
  EXPECT_TRUE(slow.closed);
  // A connection that sends nothing is closed without an answer.
  const auto idle = rawExchange(port, "", 3000);
  // Unlike the late head, silence gets no 408: no request was begun, so there is nothing to
  // answer.
  EXPECT_TRUE(idle.closed);
  EXPECT_EQ(idle.bytes, "");
}

// A loopback connection that sent bytes and stays open until destroyed.
struct HeldConnection {
  // Owned by the struct: closing it in the destructor is what ends the stalled upload. It stays -1
  // if socket fails, and then nothing is closed.
  int fd = -1;
  HeldConnection(int port, const std::string &bytes) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) == 0)
      EXPECT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    else
      ADD_FAILURE() << "no connection to 127.0.0.1:" << port;
  }
  ~HeldConnection() {
    if (fd >= 0) ::close(fd);
  }
};

TEST_F(FramingTest, BodiesHeldAcrossConnectionsAreBounded) {
  // Uploads that stop short hold what they sent until they end; together
  // they hold at most the server's limit, and a body past it gets 503.
  serverRequestLimits(server).maxBodiesHeld = 3000;
  // Otherwise the stalled uploads could get 408 after a 300 ms window and release their bytes, and
  // the limit would not be reached.
  serverRequestLimits(server).minBodyBytesPerSecond = 0; // the held ones stall
  const std::string head = "POST /echo HTTP/1.1\r\nHost: h\r\nContent-Length: 5000\r\n\r\n";
  {
    // The bytes that arrived count, not the 5000 announced: 1200 + 1200 = 2400 of 3000 are taken,
    // so the next body of 1000 would make 3400. Both connections stay open to the end of this
    // block; closing either one earlier would leave room for it.
    HeldConnection first(port, head + std::string(1200, 'a')), second(port, head + std::string(1200, 'b'));
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // both bodies read
    const auto refused =
        rawExchange(port, "POST /echo HTTP/1.1\r\nHost: h\r\nContent-Length: 1000\r\n\r\n" + std::string(1000, 'c'), 3000);
    EXPECT_EQ(refused.bytes.compare(0, 12, "HTTP/1.1 503"), 0) << refused.bytes;
    EXPECT_TRUE(refused.closed);
  }
  // The stalled uploads ended: what they held is free again.
  bool served = false;
  // The server learns of the closed connections in its own time, so the request is repeated, up to
  // 20 times. 2500 bytes fit only if both uploads are gone: with one of them still counted it
  // would be 3700 of 3000.
  for (int i = 0; i < 20 && !served; ++i) {
    const auto reply =
        rawExchange(port, "POST /echo HTTP/1.1\r\nHost: h\r\nContent-Length: 2500\r\n\r\n" + std::string(2500, 'd'), 400);
    served = reply.bytes.compare(0, 12, "HTTP/1.1 200") == 0;
    if (!served) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(served);
}

TEST_F(FramingTest, SlowBodyIsRefused) {
  // 1000 bytes/s over 300 ms windows wanted; 10 bytes every 250 ms is less.
  const std::string head = "POST /echo HTTP/1.1\r\nHost: h\r\nContent-Length: 100000\r\n\r\n";
  // Only 60 of the 100000 announced bytes are sent, however they are split, and a window needs
  // 300. The announced length is below the body limit of 1048576, so the refusal comes from the
  // rate and not from the size.
  const auto slow = rawExchange(port, head + std::string(60, 'b'), 4000, head.size() + 10, 250);
  EXPECT_EQ(slow.bytes.compare(0, 12, "HTTP/1.1 408"), 0) << slow.bytes;
  EXPECT_TRUE(slow.closed);
}

} // namespace
