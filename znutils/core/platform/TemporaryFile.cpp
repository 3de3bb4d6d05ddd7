#include "znutils/core/platform/TemporaryFile.h"

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace ZnUtils::Platform {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
char watchedName[4096];
volatile std::sig_atomic_t watching = 0;

extern "C" void removeAndRaise(int signal) {
  if (watching)
    (void)::unlink(watchedName);
  watching = 0;
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void installHandlers() {
  static bool installed = false;
  if (installed)
    return;
  installed = true;
  for (int s : kSignals) {
    struct sigaction action {};
    action.sa_handler = removeAndRaise;
    sigemptyset(&action.sa_mask);
    struct sigaction previous {};
    // A signal the caller chose to ignore stays ignored.
    if (::sigaction(s, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
      continue;
    (void)::sigaction(s, &action, nullptr);
  }
}

} // namespace

std::string temporaryNameFor(const std::string &path) {
  return path + "." + std::to_string(static_cast<long>(::getpid())) + ".tmp";
}

void removeOnInterrupt(const std::string &name) {
  watching = 0;
  if (name.size() >= sizeof watchedName)
    return;
  std::memcpy(watchedName, name.c_str(), name.size() + 1);
  installHandlers();
  watching = 1;
}

void forgetOnInterrupt() { watching = 0; }

} // namespace ZnUtils::Platform
