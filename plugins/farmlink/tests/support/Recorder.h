#pragma once
// An NMCallback that records what the transport hands up and serves
// in-memory streams, for the transport tests.

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "plugins/farmlink/transport/NetManager.h"
#include "support/TestSupport.h"

namespace Farmlink::Test {

struct Received {
  AppMessage message;
  std::vector<uint8_t> data;
};

struct Finished {
  StreamNotice notice;
  ZnUtils::PStream *stream;
  int failed;
};

class Recorder : public NMCallback {
public:
  int onAppMessage(AppMessage &m) override {
    std::lock_guard<std::mutex> g(lock);
    Received r{m, {}};
    if (m.data)
      r.data.assign(static_cast<uint8_t *>(m.data), static_cast<uint8_t *>(m.data) + m.length);
    messages.push_back(r);
    cv.notify_all();
    return 0;
  }
  ZnUtils::PStream *openStream(ConnectionId, uint32_t, uint32_t type, const uint8_t *request,
                               int32_t requestLength, bool asSink) override {
    std::lock_guard<std::mutex> g(lock);
    if (!asSink)
      requests.push_back({request != nullptr, request ? std::vector<uint8_t>(request, request + requestLength)
                                                      : std::vector<uint8_t>()});
    if (asSink)
      return nullptr;
    auto other = otherSources.find(type);
    if (other != otherSources.end())
      return other->second;
    auto it = sources.find(type);
    return it == sources.end() ? nullptr : it->second.get();
  }
  void onStreamDone(const StreamNotice &n, ZnUtils::PStream *s, int failed) override {
    std::lock_guard<std::mutex> g(lock);
    finished.push_back({n, s, failed});
    cv.notify_all();
  }
  /// The messages so far and the last one, read under the lock: the
  /// transport's threads append while a test sends more.
  size_t messageCount() {
    std::lock_guard<std::mutex> g(lock);
    return messages.size();
  }
  Received lastMessage() {
    std::lock_guard<std::mutex> g(lock);
    return messages.back();
  }
  template <class Pred> bool waitFor(Pred pred, int ms = 10000) {
    std::unique_lock<std::mutex> g(lock);
    return cv.wait_for(g, std::chrono::milliseconds(ms), [&] { return pred(); });
  }

  std::mutex lock;
  std::condition_variable cv;
  std::vector<Received> messages;
  std::vector<Finished> finished;
  /// The requests of the peers' stream starts: whether one came, its bytes.
  std::vector<std::pair<bool, std::vector<uint8_t>>> requests;
  std::map<uint32_t, std::unique_ptr<MemoryStream>> sources;
  /// Sources of other kinds, owned by the test.
  std::map<uint32_t, ZnUtils::PStream *> otherSources;
};

} // namespace Farmlink::Test
