#pragma once
// Helpers of the pump tests: a message that carries its body as text and
// a poll with a deadline that takes any callable.

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>

#include "pellam_pump_message.h"
#include "pellam_pump_session.h"

namespace PnTest {

/// A message whose body is its text, as is.
class TextMessage : public Pellam::Networking::Message {
public:
  explicit TextMessage(Pellam::Networking::MessageCode c = 100, std::string t = "", uint32_t p = 3)
      : text(std::move(t)) {
    code = c;
    priority = p;
  }
  std::string text;
  void release() override { delete this; }
  void serialize(SerializeInfo &, Pellam::Buffer &out) override { out.append(text.data(), text.size()); }
  Pellam::Err deserializeBody(DeserializeInfo &, Pellam::Buffer &body) override {
    const size_t n = body.getLength();
    text.assign(n ? static_cast<const char *>(body.pullup(SIZE_MAX)) : "", n);
    return Pellam::Err();
  }
};

/// Polls ready every stepMs for at most ms; true when it held.
template <typename F> bool waitFor(F &&ready, int ms = 5000, int stepMs = 10) {
  for (int i = 0; i < ms / stepMs; ++i) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
  }
  return ready();
}

/// The next free-standing message of s, polled for at most ms (null when
/// none came or the session ended).
template <class M = TextMessage> M *pollMessage(Pellam::Networking::PumpSession *s, int ms = 8000) {
  M *got = nullptr;
  waitFor(
      [&] {
        Pellam::Err err;
        Pellam::Networking::ReceiveMessageOptions r;
        if (!s->receive(err, r)) return true;
        got = static_cast<M *>(r.message);
        return got != nullptr;
      },
      ms, 5);
  return got;
}

} // namespace PnTest
