// Costs the networking core promises: a notification is one 12-byte send
// and reaches the worker quickly; pooled one-shot events are cheaper than
// events with their own OS object; header look-ups of well-known names are
// number compares. The own-event case is the reference for the pooled one.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "pellam_context.h"
#include "pellam_eventloop.h"
#include "pellam_headers.h"
#include "pellam_oneshotevent.h"

using namespace Pellam;
using namespace Pellam::Networking;

namespace {

class EchoThread : public IEventLoopThread {
public:
  EventLoopEngine engine;
  std::atomic<uint64_t> seen{0};
  std::atomic<bool> ready{false};
  std::thread thread;
  EventLoopEngine *getEventLoopEngine() override { return &engine; }
  pmbool notificationReceived(int command, int value, uint64_t payload) override {
    if (command == 4) {
      seen.store(payload, std::memory_order_release);
      return true;
    }
    return IEventLoopThread::notificationReceived(command, value, payload);
  }
  void start() {
    thread = std::thread([this] {
      engine.initializeOnWorker(nullptr, this);
      ready = true;
      engine.doEvents(EventLoopEngine::kRunLoop);
      engine.shutdownOnWorker();
    });
    while (!ready) std::this_thread::yield();
  }
  void stop() {
    engine.requestLoopExit();
    thread.join();
  }
};

void BM_NotifyRoundTrip(benchmark::State &state) {
  EchoThread t;
  t.start();
  uint64_t n = 0;
  for (auto _ : state) {
    ++n;
    t.engine.sendNotify(4, 0, n);
    while (t.seen.load(std::memory_order_acquire) != n) {
    }
  }
  t.stop();
}
BENCHMARK(BM_NotifyRoundTrip);

void BM_NotifyBurst(benchmark::State &state) {
  EchoThread t;
  t.start();
  uint64_t n = 0;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) t.engine.sendNotify(4, 0, ++n);
    while (t.seen.load(std::memory_order_acquire) != n) {
    }
  }
  state.SetItemsProcessed(state.iterations() * 1000);
  t.stop();
}
BENCHMARK(BM_NotifyBurst);

void BM_OneShotEventOwn(benchmark::State &state) {
  for (auto _ : state) {
    OneShotEvent e;
    e.set();
    benchmark::DoNotOptimize(e.check());
  }
}
BENCHMARK(BM_OneShotEventOwn);

void BM_OneShotEventPooled(benchmark::State &state) {
  // The first process initialisation makes the event pool active.
  Pellam::Err err;
  Pellam::Networking::NetworkingContext::instance().initializeProcess(err);
  for (auto _ : state) {
    OneShotEvent e;
    e.set();
    benchmark::DoNotOptimize(e.check());
  }
}
BENCHMARK(BM_OneShotEventPooled);

void BM_HeaderFindAtomVsText(benchmark::State &state) {
  Headers h;
  const char *names[] = {"Accept", "Accept-Encoding", "Cookie", "Cache-Control", "Content-Type", "Host"};
  for (const char *n : names) h.set(n, -1, "value", -1, false);
  const bool atom = state.range(0) != 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(atom ? h.find(Atom::key(Atom::kHost), 0) : h.find("Cache-Control", -1));
  }
}
BENCHMARK(BM_HeaderFindAtomVsText)->Arg(1)->Arg(0);

} // namespace
