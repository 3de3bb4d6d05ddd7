// Requests per second of the client pool (keep-alive, 8 clients) against an
// in-process HttpServer on 127.0.0.1, and of a single requestSync loop.
// http_wrk.sh compares the same figure with curl in a loop.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "pellam_context.h"
#include "pellam_http_client.h"
#include "pellam_http_server.h"

#include "LoopbackServer.h"

using namespace Pellam;
using namespace Pellam::Networking;

namespace {

// The body is 32 characters long, so the figures measure connection and dispatch work rather than
// the moving of data.
int small(SimpleHttpRequest *r, void *) {
  r->writeTextResponse("0123456789abcdef0123456789abcdef");
  return 200;
}

struct Fixture {
  // Declared first and therefore destroyed last: the context set up here outlives the server that
  // runs in it.
  NetworkingContextInitializerRAII init;
  HttpServer server;
  int port = 0;
  Fixture() {
    ZnUtils::CharString text;
    init.initializeDefault("$$temp", text);
    Err err;
    auto *e = new SimpleHttpEndpoint("", nullptr);
    e->callbacks.requestCb = small;
    server.addEndpoint(err, e);
    // The endpoint has to be registered before the server starts; the port found here is what both
    // benchmarks connect to.
    port = PnBench::startOnLoopback(err, server);
  }
};

Fixture &fixture() {
  // Built on the first call and kept until exit, so both benchmarks share one server and its
  // start-up falls outside their timed loops.
  static Fixture f;
  return f;
}

struct Counter {
  std::mutex lock;
  std::condition_variable cv;
  long done = 0;
};

void BM_PoolKeepAlive(benchmark::State &state) {
  Fixture &f = fixture();
  HttpClientPool pool;
  pool.initialize(8);
  Counter counter;
  HttpClient::Callbacks cb;
  cb.responseCompletedCb = [](const HttpClient::Callbacks::RequestInfo *, ReqTokenGeneralType *, Response *) {};
  // Each finished request raises `done` under the lock that the final wait holds while testing it,
  // so no wake-up is lost.
  cb.requestDoneCb = [](const HttpClient::Callbacks::RequestInfo *info, ReqTokenGeneralType *, bool) {
    auto *c = static_cast<Counter *>(info->userData);
    std::lock_guard<std::mutex> g(c->lock);
    ++c->done;
    c->cv.notify_all();
  };
  Err err;
  pool.setServer(err, "127.0.0.1", f.port, nullptr);
  pool.setCallbacks(err, cb, &counter);
  long sent = 0;
  for (auto _ : state) {
    HttpClient *c = pool.waitAvailable(nullptr);
    // The token is the bare value 1, which neither callback reads. A request that is not accepted
    // never raises `sent`; otherwise the wait below would expect a callback for it.
    if (!c || !c->request(err, "/", HttpClient::kGet, reinterpret_cast<ReqTokenGeneralType *>(1), nullptr, nullptr)) {
      err.clear();
      continue;
    }
    ++sent;
  }
  std::unique_lock<std::mutex> g(counter.lock);
  // The loop ends with requests still under way. Their callbacks write to `counter`, a local, so
  // it must stay until all the accepted ones have reported.
  counter.cv.wait(g, [&] { return counter.done >= sent; });
  state.SetItemsProcessed(sent);
}
BENCHMARK(BM_PoolKeepAlive)->UseRealTime()->MinTime(2.0);

void BM_RequestSyncClassic(benchmark::State &state) {
  Fixture &f = fixture();
  HttpClient c;
  Err err;
  c.setMode(err, HttpClient::kClassic);
  c.setServer(err, "127.0.0.1", f.port, nullptr);
  for (auto _ : state) {
    HttpSyncResult *r = c.requestSync(err, "/", HttpClient::kGet, nullptr);
    HttpSyncResult::Delete(r);
    c.waitForRequestCompletion(nullptr);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RequestSyncClassic)->UseRealTime()->MinTime(1.0);

} // namespace
