// The places of pellam_pump relay's forwards and the forwards themselves.
#include "RelayForwards.h"

namespace PumpTool {

namespace {
/// A forward whose requests move no byte for this long fails: a
/// destination that took the session and then stalls does not hold a
/// forward's place for good.
constexpr int kForwardStallSeconds = 30;
} // namespace

bool ForwardPlaces::take(const std::string &source, std::string &refusal) {
  std::lock_guard<std::mutex> guard(lock_);
  int &held = perSource_[source];
  if (held >= kPerSource) {
    refusal = "Too many forwards in flight from " + source + " (limit " + std::to_string(kPerSource) + ")";
    return false;
  }
  if (inAll_ >= kInAll) {
    if (held == 0) perSource_.erase(source);
    refusal = "Too many forwards in flight (limit " + std::to_string(kInAll) + ")";
    return false;
  }
  ++held;
  ++inAll_;
  return true;
}

void ForwardPlaces::give(const std::string &source) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = perSource_.find(source);
  if (it == perSource_.end()) return;
  if (--it->second <= 0) perSource_.erase(it);
  --inAll_;
}

int ForwardPlaces::held() {
  std::lock_guard<std::mutex> guard(lock_);
  return inAll_;
}

Forward::~Forward() {
  // A late error of the forward must not reach the incoming session once
  // it is let go.
  state_->setEndsWithError(nullptr);
  if (registered_) live_.remove(this);
  PumpSessionRef last;
  {
    std::lock_guard<std::mutex> guard(sessionLock_);
    last = session_;
    session_.reset();
  }
  if (last) last->abort();
}

bool Forward::start(const std::string &host, long port, const std::string &path, PumpSession *endsWithError) {
  state_->setEndsWithError(endsWithError); // a failed forward fails its sender at once
  if (!live_.add(this)) {
    aborted_ = true; // the relay is stopping
    return false;
  }
  registered_ = true;
  // Six upstreams, not pipelined: the file pieces of a session go on side by side.
  PumpSessionRef made;
  const bool started = startClient(made, state_, host, port, path, 6, false, "", kForwardStallSeconds);
  std::lock_guard<std::mutex> guard(sessionLock_);
  session_ = made;
  if (aborted_.load() && session_) session_->abort(); // the relay began to stop meanwhile
  return started;
}

bool Forward::ready() {
  if (!session_) return false;
  if (!waited_) {
    session_->waitConnectDone();
    waited_ = true;
    connected_ = !failed();
  }
  return connected_ && !failed();
}

void Forward::abort() {
  aborted_ = true;
  std::lock_guard<std::mutex> guard(sessionLock_);
  if (session_) session_->abort();
}

bool LiveForwards::add(Forward *forward) {
  std::lock_guard<std::mutex> guard(lock_);
  if (stopping_) return false;
  forwards_.insert(forward);
  return true;
}

void LiveForwards::remove(Forward *forward) {
  std::lock_guard<std::mutex> guard(lock_);
  forwards_.erase(forward);
}

void LiveForwards::stopAll() {
  std::lock_guard<std::mutex> guard(lock_);
  stopping_ = true;
  for (Forward *f : forwards_) f->abort();
}

} // namespace PumpTool
