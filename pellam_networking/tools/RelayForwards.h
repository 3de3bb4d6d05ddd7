#pragma once
// What bounds pellam_pump relay's forwards: the places for forwards in
// flight, per source address and in all, and the list of live forwards
// that a stopping relay ends.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "PumpToolCommon.h"

namespace PumpTool {

/// Forwards in flight, per source address and in all. A place is taken
/// when an incoming session is asked for (before it is made) and given
/// back when the session and its forward are both gone, so a forward
/// whose incoming session ended still holds its place.
class ForwardPlaces {
public:
  /// One source holds at most this many; below the destination's default
  /// cap on sessions from one address (64), as every forward comes from
  /// the relay's one address.
  static constexpr int kPerSource = 16;
  static constexpr int kInAll = 48;

  /// A place for a forward from source; false with the refusal's text.
  bool take(const std::string &source, std::string &refusal);
  void give(const std::string &source);
  int held();

private:
  std::mutex lock_;
  std::map<std::string, int> perSource_;
  int inAll_ = 0;
};

/// A place held until it is destroyed.
class ForwardPlace {
public:
  ForwardPlace(ForwardPlaces &places, std::string source) : places_(places), source_(std::move(source)) {}
  ~ForwardPlace() { places_.give(source_); }
  ForwardPlace(const ForwardPlace &) = delete;
  ForwardPlace &operator=(const ForwardPlace &) = delete;

private:
  ForwardPlaces &places_;
  std::string source_;
};

class LiveForwards;

/// One session's forward to the destination: started at once, waited for
/// when its first message is to go on, ended (aborted) when the relay
/// stops. Its state is shared with its callbacks, so a forward that fails
/// or ends after the incoming session was let go reports into live memory.
class Forward {
public:
  explicit Forward(LiveForwards &live) : live_(live) {}
  ~Forward();
  Forward(const Forward &) = delete;
  Forward &operator=(const Forward &) = delete;

  /// Starts the connection (not waiting for it); endsWithError is ended
  /// on the forward's first error. False (printed) when it cannot start,
  /// or the relay is stopping.
  bool start(const std::string &host, long port, const std::string &path, PumpSession *endsWithError);
  /// Waits (once, bounded by the connect time-out) until the connection
  /// attempt ended; false when it failed or the forward was ended.
  bool ready();
  bool failed() const { return state_->errors.load() != 0 || aborted_.load(); }
  /// Ended by the relay (not by an acknowledged end of session).
  bool aborted() const { return aborted_.load(); }
  void abort();
  PumpSession &session() { return *session_.get(); }
  ClientState &state() { return *state_; }
  std::string firstErrorText() { return state_->firstErrorText(); }

private:
  friend class LiveForwards;
  LiveForwards &live_;
  std::shared_ptr<ClientState> state_ = std::make_shared<ClientState>();
  std::mutex sessionLock_; ///< session_ is set and let go under it, as a stopping relay may end it
  PumpSessionRef session_;
  std::atomic<bool> aborted_{false};
  bool registered_ = false;
  bool waited_ = false;
  bool connected_ = false;
};

/// The forwards being made; a stopping relay ends them all, and starts no
/// new one.
class LiveForwards {
public:
  bool add(Forward *forward);
  void remove(Forward *forward);
  void stopAll();

private:
  std::mutex lock_;
  std::set<Forward *> forwards_;
  bool stopping_ = false;
};

} // namespace PumpTool
