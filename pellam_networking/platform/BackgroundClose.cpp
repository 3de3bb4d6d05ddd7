// closeInBackground: one closing thread at a time, started when the first
// descriptor waits and ending when none is left. A descriptor still waiting
// when the process ends is closed by the kernel.
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "platform/Platform.h"

namespace Pellam::Platform {

namespace {

struct Closing {
  std::mutex lock;
  std::deque<int> waiting;
  bool closerRuns = false;
};

Closing &closing() {
  static Closing *state = new Closing; // never destroyed: a closer may outlive static destruction
  return *state;
}

void closeWaiting() {
  Closing &c = closing();
  std::unique_lock<std::mutex> guard(c.lock);
  while (!c.waiting.empty()) {
    const int fd = c.waiting.front();
    c.waiting.pop_front();
    guard.unlock();
    ::close(fd);
    guard.lock();
  }
  c.closerRuns = false;
}

} // namespace

void closeInBackground(int fd) {
  if (fd < 0) return;
  Closing &c = closing();
  std::lock_guard<std::mutex> guard(c.lock);
  c.waiting.push_back(fd);
  if (c.closerRuns) return;
  try {
    std::thread(closeWaiting).detach();
    c.closerRuns = true;
  } catch (const std::system_error &) {
    // No thread to be had: close here rather than keep the descriptor.
    c.waiting.pop_back();
    ::close(fd);
  }
}

} // namespace Pellam::Platform
