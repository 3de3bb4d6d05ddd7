// DR transport on loopback, in a network namespace of its own where one can
// be made: stream throughput against socat piping the same bytes (both in
// one run, with their ratio), and application messages per second.
#include <benchmark/benchmark.h>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "plugins/farmlink/transport/NetManager.h"
#include "znutils/core/PStream.h"

using namespace Farmlink;

namespace {

// Measures a message transport between two endpoints in one process over loopback. The network is
// set up during static initialization, before the port is chosen from its outcome and before a
// benchmark opens a socket. One benchmark pulls a generated stream from server to client and times
// socat on the same byte count; the other sends batches of messages from client to server.
// Transport callbacks update counters and signal a condition variable, on which the benchmark
// thread waits for completion.
const bool privateNetwork = [] {
  if (unshare(CLONE_NEWNET) != 0)
    return false;
  // A new network namespace starts with its loopback interface down. The socket carries no
  // traffic; it is just the handle the interface ioctls need.
  const int s = socket(AF_INET, SOCK_DGRAM, 0);
  ifreq r{};
  std::strcpy(r.ifr_name, "lo");
  // The current flags are read first and IFF_UP is added to them, so the other flags keep their
  // values.
  const bool ok = ioctl(s, SIOCGIFFLAGS, &r) == 0 && ((r.ifr_flags |= IFF_UP), ioctl(s, SIOCSIFFLAGS, &r) == 0);
  close(s);
  return ok;
}();
// Outside a namespace of its own the benchmark keeps off the DR ports.
const int kPort = privateNetwork ? 20204 : 41000 + static_cast<int>(getpid() % 2000);

/// Gives `size` bytes of a constant pattern, or swallows what it is given.
class PatternStream final : public ZnUtils::PStream {
public:
  explicit PatternStream(int64_t size) : size_(size) {}
  ZnUtils::ErrorCode Open() override { position_ = 0; open_ = 1; return {}; }
  ZnUtils::ErrorCode Close() override { open_ = 0; return {}; }
  ZnUtils::ErrorCode Flush() override { return {}; }
  // Counts the bytes and drops them, whatever size_ is; this is why a sink can be made with size
  // 0.
  ZnUtils::ErrorCode Write(const void *, int32_t n, int32_t *w) override { position_ += n; *w = n; return {}; }
  ZnUtils::ErrorCode WriteString(const char *) override { return {}; }
  ZnUtils::ErrorCode Read(void *data, int32_t n, int32_t *r) override {
    // The smaller of what is left and what was asked is taken in 64 bits, so the narrowing below
    // fits. With size 100, position 96 and n 64, it gives 4 bytes; the next read gives 0 with
    // success.
    const int64_t left = size_ - position_;
    const int32_t k = static_cast<int32_t>(left < n ? left : n);
    std::memset(data, 0x5A, static_cast<size_t>(k));
    position_ += k;
    *r = k;
    return {};
  }
  ZnUtils::ErrorCode Seek(int64_t p) override { position_ = p; return {}; }
  ZnUtils::ErrorCode SeekOff(int64_t o) override { position_ += o; return {}; }
  ZnUtils::ErrorCode SeekEnd(int64_t o) override { position_ = size_ + o; return {}; }
  int64_t getSize() override { return size_; }
  int64_t getPosition() override { return position_; }
  int isEof() override { return position_ >= size_; }
  int isOpen() override { return open_; }

private:
  int64_t size_;
  int64_t position_ = 0;
  int open_ = 0;
};

class Side final : public NMCallback {
public:
  int onAppMessage(AppMessage &) override {
    // fetch_add returns the count before the addition, hence the + 1: with 20000 expected, the
    // message that finds 19999 is the one that notifies.
    if (received.fetch_add(1) + 1 >= expected.load()) {
      // Taking the lock keeps the notification from falling between the waiter's check of the
      // count and its going to sleep.
      std::lock_guard<std::mutex> g(lock);
      cv.notify_all();
    }
    return 0;
  }
  ZnUtils::PStream *openStream(ConnectionId, uint32_t, uint32_t, const uint8_t *, int32_t, bool asSink) override {
    // Only the sending side is given a stream here; the receiver's sink is handed over with the
    // request itself. The source belongs to the caller that set it.
    return asSink ? nullptr : source;
  }
  void onStreamDone(const StreamNotice &, ZnUtils::PStream *, int) override {
    std::lock_guard<std::mutex> g(lock);
    ++finished;
    cv.notify_all();
  }
  std::mutex lock;
  std::condition_variable cv;
  std::atomic<int64_t> received{0}, expected{0};
  int finished = 0;
  ZnUtils::PStream *source = nullptr;
};

struct Pair {
  // Declared before the managers, so the callback objects are destroyed after the managers that
  // point to them.
  Side serverSide, clientSide;
  ZNNetMan server, client;
  ConnectionId toServer;
  Pair() {
    server.InitNM(&serverSide, 50000, 0, 0, 0);
    client.InitNM(&clientSide, 50000, 0, 0, 0);
    ConnectionId listener;
    int r = -1;
    server.AcceptHosts(&listener, kPort, false, &r);
    DrAddress a;
    a.octets[0] = 127;
    a.octets[3] = 1;
    client.ConnectHost(&toServer, a, kPort, false, &r);
    // Waits until the server counts a host, so that connection setup stays out of the measured
    // time.
    while (server.hostCount() == 0)
      usleep(1000);
  }
};

double farmlinkStreamSeconds(Pair &p, int64_t bytes) {
  PatternStream source(bytes), sink(0);
  // Set before the request goes out, since the server side asks for the source when the request
  // reaches it.
  p.serverSide.source = &source;
  // `finished` grows over the life of the pair and is not reset, so completion is judged against
  // its value before this request.
  const int before = p.clientSide.finished;
  const auto t0 = std::chrono::steady_clock::now();
  p.client.RequestStream(p.toServer, 1, 0x1000, nullptr, 0, &sink);
  std::unique_lock<std::mutex> g(p.clientSide.lock);
  p.clientSide.cv.wait(g, [&] { return p.clientSide.finished > before; });
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double socatSeconds(int64_t bytes) {
  // The neighbouring port, because the pair's server is listening on kPort while socat runs.
  const std::string port = std::to_string(kPort + 1);
  const std::string receiver = "socat -u TCP-LISTEN:" + port + ",bind=127.0.0.1,reuseaddr - > /dev/null &";
  if (std::system(receiver.c_str()) != 0)
    return -1;
  // The trailing & lets the shell return at once, so the receiver gets 200 ms to start listening.
  // This wait comes before the clock starts.
  usleep(200000);
  const std::string sender = "head -c " + std::to_string(bytes) + " /dev/zero | socat -u - TCP:127.0.0.1:" + port;
  const auto t0 = std::chrono::steady_clock::now();
  // A pipeline's status is that of its last command, here the sending socat. The time includes
  // starting the shell and both programs.
  const int rc = std::system(sender.c_str());
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return rc == 0 ? s : -1;
}

void BM_StreamAgainstSocat(benchmark::State &state) {
  // The argument is in MiB: 256 << 20 is 268,435,456 bytes, reported below as about 268.4 MB of
  // 1e6 bytes.
  const int64_t bytes = state.range(0) << 20;
  Pair p;
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    ours += farmlinkStreamSeconds(p, bytes);
    const double s = socatSeconds(bytes);
    if (s < 0) {
      state.SkipWithError("socat is not available");
      return;
    }
    theirs += s;
  }
  const double n = static_cast<double>(state.iterations());
  const double mb = static_cast<double>(bytes) / 1e6;
  state.counters["farmlink_MBps"] = mb * n / ours;
  state.counters["socat_MBps"] = mb * n / theirs;
  // Both sides move the same bytes, so the speed ratio is the inverse time ratio: 1 s against 2 s
  // gives 2.
  state.counters["ratio"] = theirs / ours; // farmlink speed / socat speed
}
// Real time is used because the work is done largely outside the benchmark thread, whose CPU time
// would miss it.
BENCHMARK(BM_StreamAgainstSocat)->Arg(256)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Messages(benchmark::State &state) {
  Pair p;
  const int64_t batch = state.range(0);
  const std::vector<uint8_t> data(static_cast<size_t>(state.range(1)), 1);
  int64_t total = 0;
  for (auto _ : state) {
    // Both counters are set before the first send, so every message of the batch is counted
    // against the right target.
    p.serverSide.received.store(0);
    p.serverSide.expected.store(batch);
    for (int64_t i = 0; i < batch; ++i)
      p.client.SendMessage(p.toServer, 0, 0x1008, 0, 0, 0, data.empty() ? nullptr : data.data(),
                           static_cast<uint32_t>(data.size()));
    std::unique_lock<std::mutex> g(p.serverSide.lock);
    // Waits for arrival at the server, so the rate covers delivery and not merely queueing.
    p.serverSide.cv.wait(g, [&] { return p.serverSide.received.load() >= batch; });
    total += batch;
  }
  state.counters["messages_per_s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
}
// Batches of 20000 messages, first without a payload, then with 256 bytes each.
BENCHMARK(BM_Messages)->Args({20000, 0})->Args({20000, 256})->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
