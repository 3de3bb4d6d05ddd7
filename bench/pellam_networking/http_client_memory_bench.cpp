// Peak memory of the client while it receives a body as large as its cap
// (HttpClient::kMaxHeldBody), with a length and chunked, through requestSync
// and through the callbacks. The body comes from an in-process HttpServer
// that sends a sparse file with sendfile, so the server side adds nothing.
// Counter peak_over_body: (peak resident set - resident set before) / body;
// the target is about 1.2 at most.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <string>
#include <unistd.h>

#include "pellam_context.h"
#include "pellam_http_client.h"
#include "pellam_http_server.h"

#include "LoopbackServer.h"

using namespace Pellam;
using namespace Pellam::Networking;

namespace {

const uint64_t kBody = HttpClient::kMaxHeldBody;

// Set by the Fixture constructor before the server starts, then read by the request handler.
std::string g_file;

// A failed open short-circuits the write and answers 500, so the client does not get the expected
// body and `body_ok` shows it.
int sendFile(SimpleHttpRequest *r, void *) {
  const int fd = ::open(g_file.c_str(), O_RDONLY | O_CLOEXEC);
  return fd >= 0 && r->writeFileResponse(fd, 0, static_cast<int64_t>(kBody)) ? 200 : 500;
}

// The handler does the same as the plain one; the chunked transfer comes from the `kChunked` flag
// on its endpoint.
int sendChunked(SimpleHttpRequest *r, void *) { return sendFile(r, nullptr); }

/// Resident set and its peak in bytes (/proc/self/status).
uint64_t statusValue(const char *key) {
  // The number in a status line is in kB. std::stoull skips the blanks before it and stops at the
  // unit, so "VmRSS:   2048 kB" gives 2048 * 1024 = 2097152.
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, std::strlen(key), key) == 0) return std::stoull(line.substr(std::strlen(key))) * 1024;
  return 0;
}

// On Linux this sets the peak resident set back to the current one. The temporary stream is closed
// at the end of the statement, so the write has happened before the caller takes its next reading.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Fixture {
  NetworkingContextInitializerRAII init;
  std::string dir;
  HttpServer server;
  int port = 0;
  // The destructor's body runs before the members go, so the file is removed first (the folder
  // must be empty for rmdir), then the server ends, and `init` last.
  ~Fixture() {
    ::unlink(g_file.c_str());
    ::rmdir(dir.c_str());
  }
  Fixture() {
    ZnUtils::CharString text;
    init.initializeDefault("$$temp", text);
    // mkdtemp writes the chosen name over the X's, hence a writable array and not a literal.
    char pattern[] = "/tmp/pn_memory_bench_XXXXXX";
    dir = ::mkdtemp(pattern) ? pattern : "/tmp";
    g_file = dir + "/body.bin";
    const int fd = ::open(g_file.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    // Growing the empty file with ftruncate leaves a hole that reads as zeros, so no body data is
    // written. A failure is printed and the set-up carries on.
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(kBody)) != 0) std::perror("body file");
    ::close(fd);
    Err err;
    auto *plain = new SimpleHttpEndpoint("/length", nullptr);
    plain->callbacks.requestCb = sendFile;
    server.addEndpoint(err, plain);
    auto *chunked = new SimpleHttpEndpoint("/chunked", nullptr);
    chunked->flags |= Endpoint::kChunked;
    chunked->callbacks.requestCb = sendChunked;
    server.addEndpoint(err, chunked);
    port = PnBench::startOnLoopback(err, server);
  }
};

Fixture &fixture() {
  static Fixture f;
  return f;
}

// `before` must be read after resetPeak and before the client exists. With a body of 100 MiB, 20
// MiB before and a peak of 130 MiB, the ratio is 110 / 100 = 1.1. A `got` of -1 stands for no
// result.
void report(benchmark::State &state, uint64_t before, int64_t got) {
  const uint64_t peak = statusValue("VmHWM:");
  state.counters["peak_over_body"] = static_cast<double>(peak - before) / static_cast<double>(kBody);
  state.counters["body_ok"] = got == static_cast<int64_t>(kBody);
}

void BM_RequestSyncPeak(benchmark::State &state) {
  Fixture &f = fixture();
  const char *path = state.range(0) ? "/chunked" : "/length";
  for (auto _ : state) {
    resetPeak();
    const uint64_t before = statusValue("VmRSS:");
    Err err;
    HttpClient client;
    client.setServer(err, "127.0.0.1", f.port, nullptr);
    HttpSyncResult *r = client.requestSync(err, path, HttpClient::kGet, nullptr);
    // `bodySize` has to be read before Delete ends the result. The peak is a high-water mark, so a
    // later release would not lower it.
    report(state, before, r ? r->bodySize : -1);
    HttpSyncResult::Delete(r);
  }
}
BENCHMARK(BM_RequestSyncPeak)->Arg(0)->Arg(1)->ArgName("chunked")->Iterations(1)->Unit(benchmark::kMillisecond);

// `size` is written without the lock, so the reader depends on `done` being set after it. It stays
// -1 when no response completes.
struct Held {
  std::mutex lock;
  std::condition_variable cv;
  bool done = false;
  int64_t size = -1;
};

void BM_CallbackPeak(benchmark::State &state) {
  Fixture &f = fixture();
  for (auto _ : state) {
    resetPeak();
    const uint64_t before = statusValue("VmRSS:");
    // Declared before the client, so it is destroyed after it: the client's callbacks hold a
    // pointer to it.
    Held held;
    Err err;
    HttpClient client;
    client.setServer(err, "127.0.0.1", f.port, nullptr);
    HttpClient::Callbacks cb;
    cb.responseCompletedCb = [](const HttpClient::Callbacks::RequestInfo *i, ReqTokenGeneralType *, Response *resp) {
      static_cast<Held *>(i->userData)->size = static_cast<int64_t>(resp->body.getLength());
    };
    cb.requestDoneCb = [](const HttpClient::Callbacks::RequestInfo *i, ReqTokenGeneralType *, bool) {
      auto *h = static_cast<Held *>(i->userData);
      std::lock_guard<std::mutex> g(h->lock);
      h->done = true;
      h->cv.notify_all();
    };
    client.setCallbacks(err, cb, &held);
    client.request(err, "/length", HttpClient::kGet, reinterpret_cast<ReqTokenGeneralType *>(1), nullptr, nullptr);
    std::unique_lock<std::mutex> g(held.lock);
    // The limit keeps a lost request from hanging the run. On a timeout the report goes ahead with
    // whatever `size` holds.
    held.cv.wait_for(g, std::chrono::seconds(60), [&] { return held.done; });
    report(state, before, held.size);
  }
}
BENCHMARK(BM_CallbackPeak)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
