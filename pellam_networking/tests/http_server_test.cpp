// HTTP server: endpoint rules, the port search, routing, 404, declined and
// postponed requests, HTTPS, and curl / wrk as outside clients. Everything
// binds 127.0.0.1.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "HttpTestSupport.h"
#include "TestSupport.h"
#include "pellam_certificates.h"
#include "pellam_http_client.h"
#include "pellam_http_server.h"
#include "pellam_multipart.h"
#include "pellam_networking_private/WorkEvents.h"
#include "pellam_ssl.h"

using namespace Pellam;
using namespace Pellam::Networking;

namespace {

// Passed as an endpoint's user pointer: handlers count here on the server's threads while the test
// thread reads, hence the atomics.
struct Served {
  std::atomic<int> abandoned{0};
  std::atomic<int> started{0};
};

// The caller holds a raw pointer until addEndpoint accepts it. The tests delete an endpoint that
// was refused and leave an accepted one to the server.
SimpleHttpEndpoint *endpoint(const char *path, int (*cb)(SimpleHttpRequest *, void *), void *user = nullptr) {
  auto *e = new SimpleHttpEndpoint(path, user);
  e->callbacks.requestCb = cb;
  return e;
}

// Answers with what routing handed over, as "METHOD url0 url1", then " x=..." and " body=..." if
// present. With the endpoint "/files/", a GET of /files/a.txt?x=1 gives "GET /files/a.txt?x=1
// a.txt?x=1 x=1": url0 is the whole URL, url1 what follows the endpoint's path.
int echoUrl(SimpleHttpRequest *r, void *) {
  // Named copies keep the characters alive while ptr() is used below. A null ptr() is turned into
  // "", as adding a null pointer to a std::string is undefined.
  const ZnUtils::CharString u0 = r->getUrl(0), u1 = r->getUrl(1);
  std::string text = std::string(r->getMethod()) + " " + (u0.ptr() ? u0.ptr() : "") + " " + (u1.ptr() ? u1.ptr() : "");
  // Asked for in upper case although the requests send "x", so the expected answers also pin that
  // the lookup ignores case.
  const char *q = r->getQueryParam("X");
  if (q) text += std::string(" x=") + q;
  Buffer body = r->getRequestBody();
  // pullup makes the whole body contiguous. The length is passed along because body bytes carry no
  // terminating NUL.
  if (!body.isEmpty()) text += " body=" + std::string(static_cast<char *>(body.pullup(SIZE_MAX)), body.getLength());
  r->responseHeaders().set("X-Test", -1, "1", -1, true);
  r->writeTextResponse(text.c_str());
  return 200;
}

// A negative return leaves the request unanswered by this endpoint: the default endpoint takes it,
// or a 404 goes out if there is none.
int decline(SimpleHttpRequest *, void *) { return -1; }
int fallback(SimpleHttpRequest *r, void *) {
  r->writeTextResponse("default");
  return 203;
}
int postpone(SimpleHttpRequest *r, void *) {
  // 50000 microseconds, so postponed() runs about 50 ms later. The value 7 is a marker that has to
  // come back as its data argument.
  r->postponeResponse(timeval{0, 50000}, reinterpret_cast<void *>(7));
  return 200;
}
// Second half of postpone(). Its 202 is the status the client sees, not the 200 returned when the
// request was put off; "wrong" in the body would mean that the marker got lost.
short postponed(SimpleHttpRequest *r, void *, void *data) {
  r->writeTextResponse(data == reinterpret_cast<void *>(7) ? "later" : "wrong");
  return 202;
}
int postponeLong(SimpleHttpRequest *r, void *) {
  // 30 s is far longer than the test runs, so the timer cannot fire first and the request is still
  // pending when the server stops.
  r->postponeResponse(timeval{30, 0}, nullptr);
  return 200;
}
int abortIt(SimpleHttpRequest *r, void *) {
  r->abortThisConnection();
  return 200;
}

int occurrences(const std::string &text, const std::string &what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The handler itself asks for the connection to end, so the tests can check that the server does
// not add a second Connection header to this one.
int closing(SimpleHttpRequest *r, void *) {
  r->responseHeaders().set("Connection", -1, "close", -1, true);
  r->writeTextResponse("bye");
  return 200;
}

// Each test gets a fresh server on 127.0.0.1. Endpoints have to be added before start(), as a
// running server refuses them.
struct ServerTest : ::testing::Test {
  void SetUp() override { PnTest::ensureContext(); }
  HttpServer server;
  HttpServer::ListeningAt at;
  // Starts the server on one entry and returns the port it really listens on, or 0 if it reports
  // no entry. The default -1 lets the server pick a port, so callers must build their URLs from
  // the result.
  int start(ServerSSLConfiguration *ssl = nullptr, int port = -1) {
    Err err;
    // Reset because a test may stop the server and call start() again; nothing of the previous
    // run's entry may carry over.
    at = HttpServer::ListeningAt();
    at.address = IP("127.0.0.1");
    at.port = port;
    HttpServer::ServerSettings s;
    s.threadsPerAddress = 2;
    s.count = 1;
    s.entries = &at;
    s.ssl = ssl;
    // EXPECT and not ASSERT: gtest's fatal assertions return without a value and so do not compile
    // in a function returning int.
    EXPECT_TRUE(server.start(err, s)) << err.getFullErrMsg().ptr();
    const HttpServer::ListeningAt *e = nullptr;
    EXPECT_EQ(server.getListeningOn(e), 1);
    return e ? e[0].port : 0;
  }
  // Returns what curl printed. The arguments pass through a shell, so callers quote header values
  // and URLs that contain special characters. The 5 s limit keeps a server that never answers from
  // hanging the test.
  std::string curl(const std::string &args, int *status = nullptr) {
    return PnTest::runCommand("curl -s --max-time 5 " + args, status);
  }
};

// Paths are unique, the empty path is the default endpoint and exists at most once, and a running
// server takes no more endpoints.
TEST_F(ServerTest, EndpointRules) {
  Err err;
  EXPECT_TRUE(server.addEndpoint(err, endpoint("/a", echoUrl)));
  auto *dup = endpoint("/a", echoUrl);
  EXPECT_FALSE(server.addEndpoint(err, dup));
  EXPECT_STREQ(err.getErrMsg(), "Cannot define endpoint /a more than once");
  delete dup;
  // Cleared so that the next message compared comes from its own call and not from this refusal.
  err.clear();
  EXPECT_TRUE(server.addEndpoint(err, endpoint("", fallback)));
  auto *def = endpoint("", fallback);
  EXPECT_FALSE(server.addEndpoint(err, def));
  EXPECT_STREQ(err.getErrMsg(), "Cannot define default endpoint more than once");
  delete def;
  err.clear();
  start();
  auto *late = endpoint("/b", echoUrl);
  EXPECT_FALSE(server.addEndpoint(err, late));
  EXPECT_EQ(err.code, kErrNotAllowed);
  delete late;
  server.stop(0);
  server.stop(0); // not running: returns at once
}

// Both entries of a case are judged together before anything listens: port 0 is refused, and so is
// a mix of -1 with a fixed port such as 8080. A refused start leaves the server not running.
TEST_F(ServerTest, PortSettingsAndSearch) {
  struct Case {
    int a, b;
    const char *message;
  } cases[] = {{0, 0, "Cannot listen on port 0"},
               {-1, 8080, "Cannot bind to specific ports and autoassigned (-1) ports at the same time"}};
  for (const Case &c : cases) {
    HttpServer::ListeningAt e[2];
    e[0].address = e[1].address = IP("127.0.0.1");
    e[0].port = c.a;
    e[1].port = c.b;
    HttpServer::ServerSettings s;
    s.count = 2;
    s.entries = e;
    Err err;
    HttpServer srv;
    EXPECT_FALSE(srv.start(err, s));
    EXPECT_STREQ(err.getErrMsg(), c.message);
    EXPECT_FALSE(srv.isRunning());
  }
  const int first = start();
  HttpServer second;
  HttpServer::ListeningAt e;
  // The port keeps its default here, which is expected to behave like -1: the result must come
  // from the search range.
  e.address = IP("127.0.0.1");
  HttpServer::ServerSettings s;
  s.count = 1;
  s.entries = &e;
  Err err;
  ASSERT_TRUE(second.start(err, s));
  const HttpServer::ListeningAt *got = nullptr;
  second.getListeningOn(got);
  // The search walks down from 45000 to 42000. Tests running beside this
  // one take and free ports of that range too, so only the range and a
  // port other than the first server's are certain.
  EXPECT_LE(first, 45000);
  EXPECT_GE(first, 42000);
  EXPECT_NE(got[0].port, first);
  EXPECT_LE(got[0].port, 45000);
  EXPECT_GE(got[0].port, 42000);
  // A taken fixed port is an error, not a silent move.
  HttpServer third;
  // s.entries still points to e, so this alone turns the settings of the second server into a
  // request for the port the first one holds.
  e.port = first;
  EXPECT_FALSE(third.start(err, s));
  EXPECT_EQ(err.code, kErrListen);
}

TEST_F(ServerTest, StartWhileRunningAndWithoutEntries) {
  Err err;
  ASSERT_TRUE(server.addEndpoint(err, endpoint("/a", echoUrl)));
  const int port = start();
  // A second start finds the acceptor running: true, nothing new is bound.
  HttpServer::ListeningAt other;
  other.address = IP("127.0.0.1");
  HttpServer::ServerSettings again;
  again.count = 1;
  again.entries = &other;
  EXPECT_TRUE(server.start(err, again)) << err.getFullErrMsg().ptr();
  const HttpServer::ListeningAt *e = nullptr;
  ASSERT_EQ(server.getListeningOn(e), 1);
  // Same single entry and same port as before: the settings of the second start were not applied.
  EXPECT_EQ(e[0].port, port);
  int status = 0;
  // The request shows that the first listener still answers after the repeated start; /a/x reaches
  // the endpoint "/a" as its path is a prefix of it.
  EXPECT_NE(curl("http://127.0.0.1:" + std::to_string(port) + "/a/x", &status).find("/a/x"), std::string::npos);
  server.stop(0);
  EXPECT_FALSE(server.isRunning());
  // No listening entries: the server runs and listens nowhere.
  HttpServer bare;
  HttpServer::ServerSettings none;
  EXPECT_TRUE(bare.start(err, none)) << err.getFullErrMsg().ptr();
  EXPECT_TRUE(bare.isRunning());
  EXPECT_EQ(bare.getListeningOn(e), 0);
  bare.stop(0);
  EXPECT_FALSE(bare.isRunning());
}

// An endpoint matches by prefix, without regard to where a path segment ends: "/a" also serves
// /abc, and the handler gets "bc" as the rest.
TEST_F(ServerTest, RoutingDefaultAnd404) {
  if (!PnTest::haveTool("curl")) GTEST_SKIP() << "curl missing";
  Err err;
  server.addEndpoint(err, endpoint("/files/", echoUrl));
  server.addEndpoint(err, endpoint("/a", echoUrl));
  server.addEndpoint(err, endpoint("/no", decline));
  server.addEndpoint(err, endpoint("/bye", closing));
  const int port = start();
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  EXPECT_EQ(curl(base + "/files/a.txt?x=1"), "GET /files/a.txt?x=1 a.txt?x=1 x=1");
  EXPECT_EQ(curl(base + "/abc"), "GET /abc bc");
  // Two spaces in the expected text: the URL equals the endpoint's path, so url1 is empty between
  // its separators.
  EXPECT_EQ(curl("-H 'Content-Type: text/plain' -d hello " + base + "/a"), "POST /a  body=hello");
  EXPECT_EQ(curl("-d x=1 " + base + "/a"), "POST /a  body=x=1"); // a form: the body is no query of the URL
  // The query and the form both name x. The lookup must give the URL's 2, while the form's x=1
  // stays in the body.
  EXPECT_EQ(curl("-d x=1 '" + base + "/a?x=2'"), "POST /a?x=2 ?x=2 x=2 body=x=1");
  // The 404 text repeats the Host header as the client sent it, port included, and not the address
  // the server is bound to.
  EXPECT_EQ(curl("-H 'Host: h:1234' " + base + "/A"), "Host h:1234: 404 Not found\r\n"); // /A is not /a
  const std::string head = curl("-i " + base + "/zzz");
  EXPECT_NE(head.find("HTTP/1.1 404"), std::string::npos);
  EXPECT_EQ(occurrences(head, "Connection: close"), 1) << head;
  EXPECT_NE(head.find("Host 127.0.0.1:" + std::to_string(port) + ": 404 Not found\r\n"), std::string::npos);
  // Without a Host nothing is echoed; a Host that is no host name and port is
  // refused before routing, so it is never echoed either.
  const struct {
    const char *request;
    const char *body;
  } noEcho[] = {{"GET /zzz HTTP/1.0\r\n\r\n", "404 Not found\r\n"},
                {"GET /zzz HTTP/1.1\r\nHost: <b>x</b>\r\n\r\n", "malformed Host header\r\n"},
                {"GET /zzz HTTP/1.1\r\nHost: a b\r\n\r\n", "malformed Host header\r\n"}};
  for (const auto &c : noEcho) {
    // Sent as raw bytes because curl would supply a Host header of its own.
    const std::string reply = PnTest::rawExchange(port, c.request).bytes;
    // The body starts 4 characters after the position found, behind the blank line that ends the
    // headers.
    EXPECT_EQ(reply.substr(reply.find("\r\n\r\n") + 4), c.body) << c.request;
    EXPECT_EQ(occurrences(reply, "Connection: close"), 1) << reply;
  }
  // An answer that ends its connection says so once, whoever asked for it.
  for (const char *request : {"GET /abc HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n",
                              "GET /abc HTTP/1.1\r\nHost: h\r\nConnection: Close\r\n\r\n",
                              "GET /abc HTTP/1.1\r\nHost: h\r\nConnection: TE, close\r\n\r\n",
                              "GET /bye HTTP/1.1\r\nHost: h\r\n\r\n",
                              "GET /bye HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n",
                              "GET /abc HTTP/1.0\r\n\r\n",
                              "GET /bye HTTP/1.0\r\nConnection: close\r\n\r\n"}) {
    const PnTest::RawReply reply = PnTest::rawExchange(port, request);
    // "HTTP/1.1" is 8 characters long, so the status must start at index 8. The start position 12
    // keeps rfind from finding a match further on in the reply.
    EXPECT_EQ(reply.bytes.rfind(" 200 OK\r\n", 12), 8u) << reply.bytes;
    EXPECT_EQ(occurrences(reply.bytes, "Connection: close"), 1) << reply.bytes;
    // The header alone is not enough; the server must also really have closed the connection.
    EXPECT_TRUE(reply.closed) << request;
  }
  // Stopped first, since a running server would refuse the default endpoint added next.
  server.stop(0);
  server.addEndpoint(err, endpoint("", fallback));
  const int port2 = start();
  const std::string base2 = "http://127.0.0.1:" + std::to_string(port2);
  EXPECT_EQ(curl(base2 + "/no"), "default"); // declined, answered by the default endpoint
  EXPECT_EQ(curl(base2 + "/elsewhere"), "default");
}

// curl sends -d and --data-binary as a form. A form body of any size up to
// the body limit (here 16 MiB of it, which libevhtp would decode on its
// thread's stack) arrives whole as the body; the query stays the URL's.
TEST_F(ServerTest, FormBodyOfAnySizeStaysTheBody) {
  if (!PnTest::haveTool("curl")) GTEST_SKIP() << "curl missing";
  Err err;
  // Reports the URL, the body length and, as " with x", whether the form's x leaked into the query
  // parameters. The expected answer has no such suffix.
  server.addEndpoint(err, endpoint("/size", [](SimpleHttpRequest *r, void *) {
    const ZnUtils::CharString url = r->getUrl(0);
    Buffer body = r->getRequestBody();
    const std::string text = std::string(url.ptr() ? url.ptr() : "") + " " + std::to_string(body.getLength()) +
                             (r->getQueryParam("x") ? " with x" : "");
    r->writeTextResponse(text.c_str());
    return 200;
  }));
  const int port = start();
  PnTest::TempDir dir;
  std::string form = "x=";
  // 16 << 20 is 16777216 bytes in total: resize keeps the leading "x=" and fills the rest with
  // 'v'. The handler must report exactly this number.
  form.resize(16 << 20, 'v');
  // Handed to curl through a file, as a body of this size does not fit into a command line
  // argument.
  PnTest::writeFile(dir.file("form"), form);
  EXPECT_EQ(curl("--data-binary @" + dir.file("form") + " http://127.0.0.1:" + std::to_string(port) + "/size"),
            "/size 16777216");
}

// A handler asks for the multipart form of its request: parsed once from
// the body with the boundary of the request's Content-Type, its items the
// parts in order; a request of another type is 0, a faulty one 2.
int describeForm(SimpleHttpRequest *r, void *) {
  // Writes the kind, then "[disposition|data]" for each part, so that a single string comparison
  // covers the result, the order of the parts and their contents.
  const SimpleHttpRequest::MultipartForm *form = nullptr;
  const unsigned kind = r->isMultipartForm(&form);
  std::string text = std::to_string(kind);
  if (kind == 1) {
    const SimpleHttpRequest::MultipartForm *again = nullptr;
    // A second call must hand out the very same object; a different pointer would mean that the
    // body was parsed again.
    if (r->isMultipartForm(&again) != 1 || again != form) text += " parsed twice";
    for (const MultipartForm::Item *i = form->first; i; i = i->next) {
      const unsigned char *bytes = form->getDataBytes(i);
      // A part may come without this header. atEnd() is checked before valueText() is used, and
      // such a part shows an empty disposition.
      Headers::const_iterator d = i->headers.find("Content-Disposition", -1);
      text += std::string(" [") + (d.atEnd() ? "" : d.valueText()) + "|" +
              (bytes ? std::string(reinterpret_cast<const char *>(bytes), static_cast<size_t>(i->dataLength)) : "") +
              "]";
    }
  } else if (form) {
    // For kinds 0 and 2 the pointer must stay null; otherwise this suffix breaks the comparison.
    text += " form given";
  }
  r->writeTextResponse(text.c_str());
  return 200;
}

TEST_F(ServerTest, MultipartFormOfARequest) {
  if (!PnTest::haveTool("curl")) GTEST_SKIP() << "curl missing";
  Err err;
  server.addEndpoint(err, endpoint("/form", describeForm));
  // The leading space lets the URL be appended directly to curl's arguments.
  const std::string url = " http://127.0.0.1:" + std::to_string(start()) + "/form";
  EXPECT_EQ(curl("-F a=hello -F b=world" + url),
            "1 [form-data; name=\"a\"|hello] [form-data; name=\"b\"|world]");
  // curl labels this body as a URL-encoded form, so it is not multipart and the kind is 0.
  EXPECT_EQ(curl("--data-binary x=1" + url), "0");
  // The type is right but the body never contains the delimiter "--B": kind 2. In the next check
  // the fault lies in the header instead, a quoted boundary that is never closed.
  EXPECT_EQ(curl("-H 'Content-Type: multipart/form-data; boundary=B' --data-binary junk" + url), "2");
  EXPECT_EQ(curl("-H 'Content-Type: multipart/form-data; boundary=\"B' --data-binary junk" + url), "2");
  PnTest::TempDir dir;
  // The smallest useful form: a delimiter, an empty header block, the data "x" and the closing
  // delimiter. It must give one part without a disposition, hence "[|x]". The boundary also
  // follows another parameter in the Content-Type.
  PnTest::writeFile(dir.file("body"), "--B\r\n\r\nx\r\n--B--\r\n");
  EXPECT_EQ(curl("-H 'Content-Type: multipart/form-data; charset=utf-8; boundary=B' --data-binary @" +
                 dir.file("body") + url),
            "1 [|x]");
}

TEST_F(ServerTest, PostponeAbortAndAbandon) {
  if (!PnTest::haveTool("curl")) GTEST_SKIP() << "curl missing";
  Err err;
  Served served;
  auto *p = endpoint("/later", postpone, &served);
  p->callbacks.postponedCb = postponed;
  p->callbacks.postponeAbandonedCb = [](SimpleHttpRequest *, void *user, void *) {
    ++static_cast<Served *>(user)->abandoned;
  };
  server.addEndpoint(err, p);
  server.addEndpoint(err, endpoint("/abort", abortIt));
  auto *l = endpoint("/long", [](SimpleHttpRequest *r, void *user) {
    // Counted when the handler is entered, which tells the test that the request has arrived and a
    // stop has something to abandon.
    ++static_cast<Served *>(user)->started;
    return postponeLong(r, user);
  }, &served);
  l->callbacks.postponeAbandonedCb = p->callbacks.postponeAbandonedCb;
  server.addEndpoint(err, l);
  const int port = start();
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  int status = 0;
  // curl's -w appends the status code to the body, so one comparison checks both the text and the
  // 202 of the postponed callback.
  EXPECT_EQ(curl("-w ' %{http_code}' " + base + "/later", &status), "later 202");
  curl(base + "/abort", &status);
  EXPECT_NE(status, 0); // closed without an answer
  // A stop ends a postponed request: the abandon callback runs, nothing hangs.
  PnTest::runCommand("(curl -s --max-time 5 " + base + "/long >/dev/null &)");
  auto *counter = &served;
  // Stopping before the request has reached its handler would leave nothing postponed, and the
  // count below would be 0.
  ASSERT_TRUE(PnTest::waitUntil([&] { return counter->started.load() == 1; }, 3000));
  server.stop(0);
  // Exactly one: /later shares the callback and the counter, but it was answered and must not
  // count as abandoned.
  EXPECT_EQ(served.abandoned.load(), 1);
}

TEST_F(ServerTest, HttpsWithPinnedCertificateAndHostCheck) {
  PnTest::TempDir dir;
  Err err;
  OpenSSL::X509Certificate cert;
  ASSERT_TRUE(cert.generateRSAPrivateKey(err, 2048));
  ASSERT_TRUE(cert.generateSelfSignedX509ServerCert(err, 2, "DE", "Test", "localhost"));
  ASSERT_TRUE(cert.saveToPEMFiles(err, dir.file("key.pem").c_str(), nullptr, dir.file("cert.pem").c_str()));
  ServerSSLConfiguration ssl;
  ASSERT_TRUE(ssl.setCertificate(err, ServerSSLConfiguration::kCertificateFile, dir.file("cert.pem").c_str()));
  ASSERT_TRUE(ssl.setCertificate(err, ServerSSLConfiguration::kPrivateKeyFile, dir.file("key.pem").c_str()));
  server.addEndpoint(err, endpoint("/", [](SimpleHttpRequest *r, void *user) {
    // The endpoint "/" matches any path, so declining /zzz is how this test gets a 404 over TLS.
    return std::string(r->getUrl(0).ptr()) == "/zzz" ? -1 : echoUrl(r, user);
  }));
  const int port = start(&ssl);
  ASSERT_TRUE(server.isSsl());
  if (PnTest::haveTool("curl")) {
    // Here curl verifies for real: the self-signed certificate serves as its own CA and the host
    // name matches.
    EXPECT_EQ(curl("--cacert " + dir.file("cert.pem") + " https://localhost:" + std::to_string(port) + "/s"), "GET /s s");
    // TLS answers carry the connection's X-SSL-* headers, the 404 too.
    for (const char *path : {"s", "zzz"}) {
      const std::string head = curl("-i -k https://localhost:" + std::to_string(port) + "/" + path);
      EXPECT_NE(head.find("\r\nX-SSL-Cipher: "), std::string::npos) << head;
    }
  }
  const std::string pem = PnTest::readFile(dir.file("cert.pem"));
  // Pinning means adding the server's own certificate as a CA. The second row shows that
  // kAcceptSelfSigned together with kVerifyPeer does not replace the pin: without it the request
  // must fail although the name is right.
  struct Case {
    const char *host;
    unsigned options;
    bool pin;
    bool succeeds;
  } cases[] = {
      {"localhost", ClientSSLConfiguration::kRemoteTls | ClientSSLConfiguration::kVerifyPeer, true, true},
      {"localhost", ClientSSLConfiguration::kRemoteTls | ClientSSLConfiguration::kVerifyPeer | ClientSSLConfiguration::kAcceptSelfSigned, false, false},
      {"127.0.0.1", ClientSSLConfiguration::kRemoteTls | ClientSSLConfiguration::kVerifyPeer, true, false}, // wrong name
      {"127.0.0.1", ClientSSLConfiguration::kRemoteTls, false, true}, // verification off
  };
  for (const Case &c : cases) {
    Err e;
    // Declared before the client, which is given its address, so it is destroyed after the client.
    ClientSSLConfiguration cfg(e, c.options);
    if (c.pin) {
      ASSERT_TRUE(cfg.addCACertificate(pem.c_str()));
    }
    HttpClient client;
    PnTest::Recorder rec;
    ASSERT_TRUE(client.setServer(e, c.host, port, nullptr));
    ASSERT_TRUE(client.setSSLContext(e, &cfg));
    ASSERT_TRUE(client.setCallbacks(e, rec.callbacks(), &rec));
    ASSERT_TRUE(client.request(e, "/t", HttpClient::kGet, reinterpret_cast<ReqTokenGeneralType *>(1), nullptr, nullptr));
    // A refused connection must be reported as done too; waiting here covers both outcomes, and
    // the number of statuses then tells them apart.
    ASSERT_TRUE(rec.waitDone(1));
    EXPECT_EQ(rec.statuses.size(), c.succeeds ? 1u : 0u) << c.host << " " << c.options;
    if (c.succeeds && !rec.bodies.empty()) {
      EXPECT_EQ(rec.bodies[0], "GET /t t");
    }
  }
}

TEST_F(ServerTest, WrkLoadAndCleanStop) {
  if (!PnTest::haveTool("wrk")) GTEST_SKIP() << "wrk missing";
  Err err;
  server.addEndpoint(err, endpoint("/", echoUrl));
  const int port = start();
  int status = 0;
  // One thread with 8 connections for one second. wrk prints a "Non-2xx" line if some answers had
  // another status, so its absence below means that no such answer was counted under load.
  const std::string out =
      PnTest::runCommand("wrk -t1 -c8 -d1s http://127.0.0.1:" + std::to_string(port) + "/x 2>&1", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("Requests/sec"), std::string::npos) << out;
  EXPECT_EQ(out.find("Non-2xx"), std::string::npos) << out;
  server.stop(0);
  EXPECT_FALSE(server.isRunning());
}

// The stop notification must not be lost when the acceptor's channel is
// full for longer than a send may wait: nothing else ends its loop. The
// acceptor is held inside a deferred call while the channel is filled with
// records it ignores; stop is called with sends that give up after 100 ms,
// and the acceptor is let go only after 400 ms.
void holdAcceptor(void *gate) {
  // The gate goes from 0 (not reached) to 1 (acceptor held) to 2 (released by the test). The loop
  // gives up after 1000 waits of 10 ms, about 10 s, so a test that ends early does not block the
  // acceptor for ever.
  auto *g = static_cast<std::atomic<int> *>(gate);
  g->store(1);
  for (int i = 0; i < 1000 && g->load() == 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

TEST_F(ServerTest, StopGetsThroughAFullChannel) {
  Err err;
  server.addEndpoint(err, endpoint("/", echoUrl));
  ASSERT_NE(start(), 0);
  EventLoopEngine *engine = server.getEventLoopEngine();
  std::atomic<int> gate{0};
  ASSERT_TRUE(deferOnLoop(engine->getEventBase(), holdAcceptor, &gate));
  // Filling may start only once the acceptor is really held, or it would drain the records as they
  // arrive. Waits up to 5 s.
  for (int i = 0; i < 500 && gate.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(gate.load(), 1);
  // No waiting while filling: the first send that finds the channel full returns false and ends
  // the loop.
  engine->setSendTimeout(0);
  int filled = 0;
  while (filled < 1000000 && engine->sendNotify(EventLoopEngine::kCmdFirstOwn + 7, 0, 0)) ++filled;
  // Reaching the cap would mean that the channel never filled, and the rest of the test would
  // prove nothing.
  ASSERT_LT(filled, 1000000);
  // A send could also fail on a closed channel; this makes sure that the loop ended because it was
  // full.
  ASSERT_TRUE(engine->isChannelOpen());
  engine->setSendTimeout(100);
  std::atomic<bool> stopped{false};
  // stop blocks until the acceptor has ended, so it needs a thread of its own while this one keeps
  // control of the gate.
  std::thread stopper([&] {
    server.stop(0);
    stopped.store(true);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  // Several 100 ms sends can have timed out by now. stop must still be waiting, as the acceptor is
  // held and cannot have ended.
  EXPECT_FALSE(stopped.load());
  gate.store(2);
  for (int i = 0; i < 1000 && !stopped.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!stopped.load()) {
    // stop waits for an acceptor that was never told: the process ends
    // here, failing, as joining would wait for ever.
    std::fprintf(stderr, "stop did not return within 10 s of the channel draining (%d records filled it)\n", filled);
    // _Exit need not flush open streams, so this is done first. It also skips destructors;
    // destroying the still joinable stopper would call std::terminate.
    std::fflush(nullptr);
    std::_Exit(1);
  }
  stopper.join();
  EXPECT_FALSE(server.isRunning());
}

} // namespace
