// Small messages per second through the in-process pump, one sending and
// one receiving thread, against the same message objects handed through a
// mutex and condition-variable queue (the reference; target: the pump
// reaches at least half of it).
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "pellam_pump_session.h"

using namespace Pellam;
using namespace Pellam::Networking;

namespace {

constexpr int kMessages = 100000;

// The serialising methods are empty because `value` travels in the object itself: the receiver
// casts the pointer it gets back to Small. Whoever takes a message out must call release exactly
// once, as that deletes it.
class Small : public Message {
public:
  Small() {
    priority = 3;
    code = 100;
  }
  uint64_t value = 0;
  void release() override { delete this; }
  void serialize(SerializeInfo &, Buffer &) override {}
  Err deserializeBody(DeserializeInfo &, Buffer &) override { return Err(); }
};

void BM_PumpInProcess(benchmark::State &state) {
  PumpCallbacks cb;
  // Every iteration makes a new session pair and a new thread, so their set-up is part of the
  // time, spread over 100,000 messages.
  for (auto _ : state) {
    PumpSessionRef cli, srv;
    Err err;
    PumpSession::NewLocalPumpInfo info;
    // One callback object serves both directions; it is declared outside the loop and so outlives
    // the sessions.
    info.cliToServerCallbacks = info.srvToClientCallbacks = &cb;
    PumpSession::NewInProcessLocal(err, info, cli, srv, nullptr);
    uint64_t sum = 0;
    std::thread receiver([&] {
      for (int i = 0; i < kMessages; ++i) {
        ReceiveMessageOptions r;
        r.inputBits = ReceiveMessageOptions::RI_Wait;
        Err e;
        srv->receive(e, r);
        // No message ends the thread early, so the join below cannot wait for messages that will
        // not come.
        if (!r.message) break;
        sum += static_cast<Small *>(r.message)->value;
        r.message->release();
        // The object is gone after release; clearing the pointer keeps `r` from leaving scope with
        // a dangling one.
        r.message = nullptr;
      }
    });
    for (int i = 0; i < kMessages; ++i) {
      SendMessageOptions o;
      auto *m = new Small;
      // The values run from 0 to 99999, so a complete run sums to 4,999,950,000 in both
      // benchmarks.
      m->value = i;
      o.message = m;
      cli->send(err, o);
    }
    // `sum` belongs to the receiver until the join; reading it earlier would be a data race.
    receiver.join();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
}

void BM_MutexCondvarQueue(benchmark::State &state) {
  for (auto _ : state) {
    std::mutex lock;
    std::condition_variable ready;
    std::deque<Message *> queue;
    uint64_t sum = 0;
    std::thread receiver([&] {
      for (int i = 0; i < kMessages; ++i) {
        std::unique_lock<std::mutex> guard(lock);
        // The predicate covers spurious wake-ups and messages queued before the wait began.
        ready.wait(guard, [&] { return !queue.empty(); });
        Message *m = queue.front();
        queue.pop_front();
        // Unlocked before the message is read and deleted, so the sender is held up only for the
        // queue operation itself.
        guard.unlock();
        sum += static_cast<Small *>(m)->value;
        m->release();
      }
    });
    for (int i = 0; i < kMessages; ++i) {
      auto *m = new Small;
      m->value = i;
      {
        std::lock_guard<std::mutex> guard(lock);
        queue.push_back(m);
      }
      // Notified after the guard's scope has ended, so the woken thread does not run straight into
      // a lock still held here.
      ready.notify_one();
    }
    receiver.join();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
}

BENCHMARK(BM_PumpInProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MutexCondvarQueue)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
