// What the HTTP layer offers the message pump: routing below a pump
// endpoint, the chunked downstream reply driven by the write-done hook,
// the connection-finished hook, messages posted to every server worker,
// the server's identifier generator, and the client's downstream hooks,
// upstream clients bound to the downstream's worker and command 6.
// Everything binds or connects to 127.0.0.1.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <event2/buffer.h>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "HttpTestSupport.h"
#include "PumpTestSupport.h"
#include "pellam_http_client.h"
#include "pellam_http_server.h"
#include "pellam_networking_private/ClientWorker.h"
#include "pellam_networking_private/PumpServerHooks.h"
#include "platform/Platform.h"

using namespace Pellam;
using namespace Pellam::Networking;

namespace {

using PnTest::waitFor;

/// A pump endpoint of the test's own: the downstream sends `chunks` HTTP
/// chunks, the next one from the write-done hook; upstreams answer with
/// the cid, the body length and the path after the endpoint.
struct HookEndpoint : PumpEndpointBase {
  explicit HookEndpoint(const char *path) : PumpEndpointBase(path, nullptr) {}
  // When false, a downstream request is answered as an invalid command and handleDownstreamRequest
  // is not entered.
  bool connect = true;
  bool declineUpstream = false;
  int chunks = 3;
  // Atomic because the handlers count on server worker threads while the test thread polls the
  // values.
  std::atomic<int> downs{0}, ups{0}, detached{0}, sent{0};
  // Holds one request, the latest downstream, so the endpoint serves a single open downstream at a
  // time.
  evhtp_request *downstream = nullptr;

  bool hasConnectCallback() const override { return connect; }
  // Ties the connection to this endpoint, sets the write hook, starts the chunked reply and sends
  // the first chunk; the hook then drives the rest. The hook is in place before anything is
  // written, so no finished write can go unnoticed.
  bool handleDownstreamRequest(ServerConnectionRecord &c, PumpRequestRecord &r) override {
    ++downs;
    c.endpoint = this;
    // This pointer is the session mark that detachConnection and FreeTied::run compare against to
    // pick out the downstream connection.
    c.session = this;
    downstream = r.request();
    r.responseHeaders().set("X-Pump", -1, "yes", -1, true);
    pumpSetOnWriteHook(c, onWrite, this);
    pumpReplyStartChunked(r, 200);
    sendNext();
    return true;
  }
  static void onWrite(ServerConnectionRecord *, void *arg) { static_cast<HookEndpoint *>(arg)->sendNext(); }
  void sendNext() {
    // With chunks at 3, the calls that find sent at 0, 1 and 2 send chunk-0 to chunk-2. The next
    // call finds 3 and returns without ending the reply, so the connection stays open.
    if (sent.load() >= chunks) return;
    Buffer b;
    const std::string text = "chunk-" + std::to_string(sent.load());
    b.append(text.data(), text.size());
    // Counted after the text is built and before the send, so a hook that ran during the send
    // would go on with the next number instead of repeating this one.
    ++sent;
    pumpReplySendChunk(downstream, b);
  }
  // Returning false leaves the answer to the server, which replies 500. Otherwise the reply shows
  // what arrived: cid=12 with body "abcd" posted to /pump/upstream gives "ACK12:4:upstream:post",
  // and a request without cid shows "-" in its place.
  bool handleUpstreamRequest(ServerConnectionRecord &, PumpRequestRecord &r) override {
    ++ups;
    if (declineUpstream) return false;
    const char *cid = r.getUrlParam("cid");
    Buffer body = r.takeBody();
    const ZnUtils::CharString ext = r.getUrlExtensions();
    pumpCopyResponseHeaders(r);
    pumpReplyText(r, 200, "ACK%s:%zu:%s:%s", cid ? cid : "-", body.getLength(), ext.ptr() ? ext.ptr() : "",
                  r.isPost() ? "post" : "other");
    return true;
  }
  // Upstream requests do not set a session on their connection, so the comparison keeps them out
  // of the count.
  void detachConnection(void *session, ServerConnectionRecord &) override {
    if (session == this) ++detached;
  }
};

struct PumpHooksTest : ::testing::Test {
  void SetUp() override { PnTest::ensureContext(); }
  HttpServer server;
  HttpServer::ListeningAt at;
  HookEndpoint *ep = nullptr;
  // Starts the server with one HookEndpoint and returns the loopback port. Tests must call it
  // before they use ep. The connect flag is set before the endpoint is added, so no worker can
  // read it while it changes.
  int start(bool connect = true) {
    Err err;
    ep = new HookEndpoint("/pump/");
    ep->connect = connect;
    EXPECT_TRUE(server.addEndpoint(err, ep));
    int port = 0;
    EXPECT_TRUE(PnTest::startOnLoopback(err, server, at, port)) << err.getFullErrMsg().ptr();
    return port;
  }
};

// Content-Length is taken from the body, so the body length in the endpoint's answer can be
// checked against it. Connection: close asks the server to close after the reply.
std::string post(const std::string &target, const std::string &body) {
  return "POST " + target + " HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

TEST_F(PumpHooksTest, RequestsBelowAPumpEndpointGoToItsHandlers) {
  const int port = start();
  // status has to be the start of the raw reply, while body may stand anywhere in it; a null body
  // skips that check.
  struct Case {
    const char *name;
    std::string request;
    const char *status;
    const char *body;
  } cases[] = {
      {"other command", "GET /pump/sideways HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", "HTTP/1.1 500",
       "Invalid pump command"},
      // Query names are compared exactly and the first pair of a name is taken.
      {"upstream", post("/pump/upstream?s=7&CID=99&cid=12&cid=13", "abcd"), "HTTP/1.1 200", "ACK12:4:upstream:post"},
      {"no exact name", post("/pump/upstream?s=7&CID=99", "abcd"), "HTTP/1.1 200", "ACK-:4:upstream:post"},
      {"upstream by GET", "GET /pump/upstream?cid=3 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
       "HTTP/1.1 200", "ACK3:0:upstream:other"},
      {"routing is byte-exact", "GET /Pump/upstream?cid=3 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
       "HTTP/1.1 404", nullptr},
  };
  for (const Case &c : cases) {
    const PnTest::RawReply r = PnTest::rawExchange(port, c.request, 1500);
    // rfind with position 0 can match only at the start, so this is a "starts with" test.
    EXPECT_EQ(r.bytes.rfind(c.status, 0), 0u) << c.name << ": " << r.bytes;
    if (c.body) {
      EXPECT_NE(r.bytes.find(c.body), std::string::npos) << c.name << ": " << r.bytes;
    }
  }
  // A plain bool that the worker reads, so it is changed between two exchanges and not during one.
  ep->declineUpstream = true;
  const PnTest::RawReply declined = PnTest::rawExchange(port, post("/pump/upstream?s=1&cid=1", "x"), 1500);
  EXPECT_EQ(declined.bytes.rfind("HTTP/1.1 500", 0), 0u) << declined.bytes;
  EXPECT_NE(declined.bytes.find("Invalid pump command"), std::string::npos);
  EXPECT_EQ(ep->downs.load(), 0);
  EXPECT_EQ(ep->detached.load(), 0); // no connection was tied to a session
  server.stop(0);
}

// The path is a known command, but without a connect callback it gets the same 500 and text as an
// unknown one.
TEST_F(PumpHooksTest, DownstreamWithoutConnectCallbackIsAnInvalidCommand) {
  const int port = start(false);
  const PnTest::RawReply r =
      PnTest::rawExchange(port, "GET /pump/downstream HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 1500);
  EXPECT_EQ(r.bytes.rfind("HTTP/1.1 500", 0), 0u) << r.bytes;
  EXPECT_NE(r.bytes.find("Invalid pump command"), std::string::npos);
  EXPECT_EQ(ep->downs.load(), 0);
  server.stop(0);
}

// The request does not ask for a close, so the raw exchange comes back with the connection still
// open after three chunks. When the client then drops it, the server has to notice and call
// detachConnection.
TEST_F(PumpHooksTest, DownstreamChunksFollowTheWriteHookAndTheEndReachesTheEndpoint) {
  const int port = start();
  const PnTest::RawReply r = PnTest::rawExchange(port, "GET /pump/downstream?x=1 HTTP/1.1\r\nHost: x\r\n\r\n", 1200);
  EXPECT_EQ(r.bytes.rfind("HTTP/1.1 200", 0), 0u) << r.bytes;
  EXPECT_NE(r.bytes.find("X-Pump: yes"), std::string::npos) << r.bytes;
  EXPECT_NE(r.bytes.find("chunked"), std::string::npos) << r.bytes;
  // Chunked framing puts the length in hex before the data, and "chunk-0" is 7 bytes. The three
  // chunks stand next to each other, so nothing was sent twice or out of order.
  EXPECT_NE(r.bytes.find("7\r\nchunk-0\r\n7\r\nchunk-1\r\n7\r\nchunk-2\r\n"), std::string::npos) << r.bytes;
  EXPECT_FALSE(r.closed); // the reply stays open
  EXPECT_EQ(ep->sent.load(), 3);
  // The client went away: the connection tied to the session is handed back.
  EXPECT_TRUE(waitFor([&] { return ep->detached.load() == 1; }));
  server.stop(0);
}

// Runs on each worker and frees the connections tied to the given session. It holds references to
// the test's counters, lock and set, so the test has to wait for complete before those locals go
// away.
struct FreeTied final : RefCountedPostedMessage {
  FreeTied(void *session, std::atomic<int> &runs, std::atomic<int> &completes, std::mutex &lock,
           std::set<uint64_t> &threads)
      : session(session), runs(runs), completes(completes), lock(lock), threads(threads) {}
  void run(ServerWorker &w) override {
    // A worker's connections are handled on that worker's own thread, and this checks that run was
    // called there.
    EXPECT_EQ(w.threadId, static_cast<uint64_t>(Platform::currentThreadId()));
    ServerConnectionRecord *all[16];
    int n = 0;
    pumpWorkerConnections(w, all, 16, n);
    // Works from the copied array, so freeing a connection cannot disturb a walk over the worker's
    // own list.
    for (int i = 0; i < n; ++i)
      if (all[i]->session == session) pumpFreeConnection(*all[i]);
    // Two workers may run this message at the same time, and std::set does not allow concurrent
    // inserts.
    std::lock_guard<std::mutex> g(lock);
    threads.insert(w.threadId);
    ++runs;
  }
  void complete() override {
    // The base's reference count has dropped to zero by now, so the last worker is finished with
    // the message.
    EXPECT_EQ(count.load(), 0);
    ++completes;
  }
  void *session;
  std::atomic<int> &runs, &completes;
  std::mutex &lock;
  std::set<uint64_t> &threads;
};

// Posts a message that only counts the workers it ran on; true once a post
// has run on `workers` of them (worker threads register as they start).
bool waitForWorkers(HttpServer &server, int workers) {
  // The counters are shared with the message because an attempt can give up while its message is
  // still queued. A late run then writes to counters that still exist.
  struct Count final : RefCountedPostedMessage {
    explicit Count(std::shared_ptr<std::atomic<int>> runs, std::shared_ptr<std::atomic<bool>> done)
        : runs(std::move(runs)), done(std::move(done)) {}
    void run(ServerWorker &) override { ++*runs; }
    void complete() override { *done = true; }
    std::shared_ptr<std::atomic<int>> runs;
    std::shared_ptr<std::atomic<bool>> done;
  };
  return waitFor([&] {
    auto runs = std::make_shared<std::atomic<int>>(0);
    auto done = std::make_shared<std::atomic<bool>>(false);
    postToAllWorkers(server, new Count(runs, done));
    // Completion is awaited before runs is read, so the number is final. If a worker had not
    // registered yet, runs is too low and the outer wait posts a fresh message with fresh
    // counters.
    return waitFor([&] { return done->load(); }, 1000) && runs->load() == workers;
  });
}

TEST_F(PumpHooksTest, MessagesPostedToAllWorkersRunOnEachAndCompleteOnce) {
  std::atomic<int> runs{0}, completes{0};
  std::mutex lock;
  std::set<uint64_t> threads;
  // No workers yet: completed at once.
  postToAllWorkers(server, new FreeTied(nullptr, runs, completes, lock, threads));
  EXPECT_EQ(completes.load(), 1);
  EXPECT_EQ(runs.load(), 0);

  const int port = start();
  // The exchange blocks while the downstream stays open, so it needs its own thread while the test
  // posts the message that closes it.
  std::thread client([&] {
    const PnTest::RawReply r = PnTest::rawExchange(port, "GET /pump/downstream HTTP/1.1\r\nHost: x\r\n\r\n", 3000);
    EXPECT_TRUE(r.closed) << r.bytes; // freed by the posted message
  });
  // The third chunk proves that the handler has run and the connection is tied to ep. Posting
  // earlier could find nothing to free.
  ASSERT_TRUE(waitFor([&] { return ep->sent.load() == 3; }));
  ASSERT_TRUE(waitForWorkers(server, 2));
  postToAllWorkers(server, new FreeTied(ep, runs, completes, lock, threads));
  // The post without workers already completed once, so this one brings the count to 2. Both runs
  // counted below belong to this post, one for each worker thread.
  EXPECT_TRUE(waitFor([&] { return completes.load() == 2; }));
  EXPECT_EQ(runs.load(), 2);
  EXPECT_EQ(threads.size(), 2u);
  EXPECT_TRUE(waitFor([&] { return ep->detached.load() == 1; }));
  client.join();
  server.stop(0);
}

TEST_F(PumpHooksTest, ServerIdentifiersAreNonZeroAndDistinct) {
  HttpServer other;
  std::set<uint64_t> seen;
  for (int i = 0; i < 2000; ++i) {
    const uint64_t id = drawServerId(server);
    EXPECT_NE(id, 0u);
    seen.insert(id);
  }
  // The set drops duplicates, so a size of 2000 means that no identifier was drawn twice.
  EXPECT_EQ(seen.size(), 2000u);
  // Seeded from the secure random source: another server draws otherwise.
  EXPECT_EQ(seen.count(drawServerId(other)), 0u);
}

/// Records the client hooks; the first completed chunk posts an upstream
/// request from the worker thread on a client bound to the same worker.
struct HookLog {
  // Guards events and data. The other plain fields are written on the worker thread, and the test
  // reads them after "done" was logged.
  std::mutex lock;
  std::vector<std::string> events;
  std::string data;
  HttpClientWorkerThread *worker = nullptr;
  uint64_t workerThread = 0;
  int processed = 0;
  // processDownstreamData returns false once this many chunks were processed: with 3, the first
  // two are accepted and the third is refused.
  int refuseAt = 3;
  int upstreamPort = 0;
  HttpClient upstream;
  PnTest::Recorder upstreamRecorder;
  std::atomic<int> armed{0};
  std::atomic<bool> armedOnWorker{false};
  void note(const std::string &e) {
    std::lock_guard<std::mutex> g(lock);
    events.push_back(e);
  }
  // Builds a table of lambdas without captures. Their void pointer is the HookLog that the test
  // passes to setPumpHooks.
  static PumpClientHooks hooks() {
    PumpClientHooks h;
    h.attachToWorker = [](void *s, HttpClientWorkerThread *w) {
      auto *log = static_cast<HookLog *>(s);
      log->worker = w;
      log->workerThread = Platform::currentThreadId();
      log->note("attach");
    };
    h.markDownstreamOpen = [](void *s) { static_cast<HookLog *>(s)->note("open"); };
    h.receiveDownstreamData = [](void *s, evbuffer *data, size_t n) {
      auto *log = static_cast<HookLog *>(s);
      std::string bytes(n, '\0');
      // Copies the n bytes out and also removes them from the evbuffer, so the next call starts
      // with new data.
      evbuffer_remove(data, bytes.data(), n);
      std::lock_guard<std::mutex> g(log->lock);
      log->data += bytes;
    };
    h.processDownstreamData = [](void *s) -> pmbool {
      auto *log = static_cast<HookLog *>(s);
      log->note("chunk");
      if (++log->processed == 1) {
        Err err;
        Buffer body;
        body.append("hello", 5);
        // Binds the upstream client before its request, so the request runs on the downstream's
        // worker instead of picking one. This happens inside a hook, on the worker thread itself.
        EXPECT_TRUE(log->upstream.attachToWorker(err, log->worker));
        EXPECT_TRUE(log->upstream.request(err, "/pump/upstream?s=1&cid=1", HttpClient::kPost,
                                          reinterpret_cast<ReqTokenGeneralType *>(log), &body, nullptr))
            << err.getFullErrMsg().ptr();
        EXPECT_EQ(log->upstream.boundWorker(), log->worker);
      }
      return log->processed < log->refuseAt;
    };
    h.failedDownstream = [](void *s) { static_cast<HookLog *>(s)->note("failed"); };
    h.onDownstreamFinished = [](void *s) { static_cast<HookLog *>(s)->note("finished"); };
    h.armTimedCallbacks = [](void *s) {
      auto *log = static_cast<HookLog *>(s);
      // Stored before armed is raised, because the test waits for armed and reads this flag right
      // after.
      log->armedOnWorker = Platform::currentThreadId() == log->workerThread;
      ++log->armed;
    };
    return h;
  }
};

// Both clients use one HookLog. The test thread starts only the downstream request; the upstream
// one is sent from the first chunk's hook. The endpoint's three chunks then meet refuseAt at 3,
// which ends the downstream from the client side.
TEST_F(PumpHooksTest, ClientDownstreamHooksAndAnUpstreamOnTheSameWorker) {
  const int port = start();
  HookLog log;
  Err err;
  HttpClient down;
  PnTest::Recorder rec;
  ASSERT_TRUE(down.setServer(err, "127.0.0.1", port, nullptr));
  ASSERT_TRUE(down.setMode(err, HttpClient::kKeepAliveMode));
  HttpClient::Callbacks cb = rec.callbacks();
  // Replaces the recorder's done callback, so that the end of the request lands in the same event
  // list as the hooks and their order can be compared. The token is the HookLog pointer given to
  // request.
  cb.requestDoneCb = [](const HttpClient::Callbacks::RequestInfo *, ReqTokenGeneralType *token, bool) {
    reinterpret_cast<HookLog *>(token)->note("done");
  };
  ASSERT_TRUE(down.setCallbacks(err, cb, &rec));
  EXPECT_FALSE(down.setPumpHooks(err, 0x400, HookLog::hooks(), &log));
  err.clear();
  ASSERT_TRUE(down.setPumpHooks(err, HttpClient::kPumpMode, HookLog::hooks(), &log));
  EXPECT_FALSE(down.postArmTimedCallbacks()); // no worker yet

  // Everything but the worker is set up here, so the hook has only to attach the client and send.
  ASSERT_TRUE(log.upstream.setServer(err, "127.0.0.1", port, nullptr));
  ASSERT_TRUE(log.upstream.setMode(err, HttpClient::kPipelinedMode));
  ASSERT_TRUE(log.upstream.setCallbacks(err, log.upstreamRecorder.callbacks(), &log.upstreamRecorder));
  ASSERT_TRUE(log.upstream.setPumpHooks(err, HttpClient::kPumpUpstream, PumpClientHooks(), &log));

  ASSERT_TRUE(down.request(err, "/pump/downstream", HttpClient::kGet, reinterpret_cast<ReqTokenGeneralType *>(&log),
                           nullptr, nullptr))
      << err.getFullErrMsg().ptr();
  // "done" is the last event expected, so once it stands at the end the list can be compared as a
  // whole.
  ASSERT_TRUE(waitFor([&] {
    std::lock_guard<std::mutex> g(log.lock);
    return !log.events.empty() && log.events.back() == "done";
  }));
  {
    std::lock_guard<std::mutex> g(log.lock);
    // "open" comes before every chunk and not just the first. The third chunk is refused, so
    // "failed" and "finished" follow it before the request is done.
    const std::vector<std::string> want = {"attach", "open", "chunk", "open", "chunk", "open", "chunk",
                                           "failed", "finished", "done"};
    EXPECT_EQ(log.events, want);
    // The refused chunk is here too, because its data was received before it was processed.
    EXPECT_EQ(log.data, "chunk-0chunk-1chunk-2");
  }
  ASSERT_TRUE(log.upstreamRecorder.waitDone(1));
  {
    std::lock_guard<std::mutex> g(log.upstreamRecorder.lock);
    ASSERT_EQ(log.upstreamRecorder.bodies.size(), 1u);
    // The upstream sent cid=1 and the 5 bytes of "hello".
    EXPECT_EQ(log.upstreamRecorder.bodies[0], "ACK1:5:upstream:post");
  }
  ASSERT_EQ(down.boundWorker(), log.worker);
  // With a worker bound, the post is accepted and the hook runs on that worker's thread, not on
  // this one.
  EXPECT_TRUE(down.postArmTimedCallbacks());
  EXPECT_TRUE(waitFor([&] { return log.armed.load() == 1; }));
  EXPECT_TRUE(log.armedOnWorker.load());
  // The refused downstream closed its connection: the server hands it back.
  EXPECT_TRUE(waitFor([&] { return ep->detached.load() == 1; }));
  // Both clients let go before the server stops and before the log and recorders their callbacks
  // write to are destroyed.
  down.disconnect();
  log.upstream.disconnect();
  server.stop(0);
}

} // namespace
