#pragma once
// Helpers shared by the unit tests: a private temporary folder and a wait
// with a deadline.

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "pellam_oneshotevent.h"

namespace Pellam {
/// The bounded wait and the pool state of OneShotEvent, which callers of the
/// library do not use.
struct OneShotEventTestAccess {
  static pmbool waitFor(const OneShotEvent &event, unsigned ms) { return event.waitFor(ms); }
  static int waitingThreads(const OneShotEvent &event) { return event.waitingThreads(); }
  static void activatePool() { OneShotEvent::activatePool(); }
  static void closePool() { OneShotEvent::closePool(); }
  static int pooledInUse() { return OneShotEvent::pooledInUse(); }
  static bool isPooled(const OneShotEvent &event) { return event.isPooled(); }
};
} // namespace Pellam

namespace PnTest {

/// A fresh folder under the system temporary folder, removed (with its
/// contents) at destruction.
class TempDir {
public:
  TempDir();
  ~TempDir();
  const std::string &path() const { return path_; }
  std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
  std::string path_;
};

/// Polls cond every millisecond for at most ms; true when it held.
bool waitUntil(const std::function<bool()> &cond, int ms = 5000);

void writeFile(const std::string &path, const std::string &bytes);
std::string readFile(const std::string &path);
/// Output of a shell command (stdout), with its exit status.
std::string runCommand(const std::string &command, int *status = nullptr);
bool haveTool(const char *name);
/// Whether something listens for TCP on 127.0.0.1:port (read from
/// /proc/net/tcp, so that asking connects to nothing).
bool isListeningOnLoopback(int port);

} // namespace PnTest
