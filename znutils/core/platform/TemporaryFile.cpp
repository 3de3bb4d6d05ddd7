/*
 * Picks a temporary name, finds the file a replacement really lands on, renames over it, and
 * unlinks the temporary if a signal ends the process first. The signal handler shares one static
 * name buffer with the rest, and a flag says whether that name counts. The handlers go in at the
 * first watched name and stay.
 */
#include "znutils/core/platform/TemporaryFile.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace ZnUtils::Platform {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
char watchedName[4096];
volatile std::sig_atomic_t watching = 0;

// Calls just unlink, signal and raise, which are allowed in a signal handler. The raised signal
// stays blocked until the handler returns, then takes the default action.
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

std::string replacementTarget(const std::string &path) {
  constexpr int kMaxLinks = 40; // as the system allows in one path
  std::string current = path;
  for (int i = 0; i < kMaxLinks; ++i) {
    struct stat status {};
    if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
      return current;
    std::string link(static_cast<size_t>(status.st_size > 0 ? status.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(current.c_str(), link.data(), link.size());
    // A result that fills the buffer may be cut short; the spare byte makes that visible.
    if (n <= 0 || static_cast<size_t>(n) >= link.size())
      return current; // changed under us or unreadable: the link itself is replaced
    link.resize(static_cast<size_t>(n));
    // /out/a linking to b.bin gives /out/b.bin.
    if (link[0] != '/') { // relative to the folder of the link
      const size_t slash = current.rfind('/');
      if (slash != std::string::npos)
        link = current.substr(0, slash + 1) + link;
    }
    current = link;
  }
  return path;
}

int replaceFile(const std::string &temporary, const std::string &target) {
  struct stat old {};
  // The mode is set before the rename, so the target does not appear with the wrong bits.
  if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode) &&
      ::chmod(temporary.c_str(), old.st_mode & 0777) != 0)
    return errno != 0 ? errno : EIO;
  if (std::rename(temporary.c_str(), target.c_str()) != 0)
    return errno != 0 ? errno : EIO;
  return 0;
}

void removeOnInterrupt(const std::string &name) {
  // Cleared before the copy, so that a signal meanwhile does not unlink a half-written name.
  watching = 0;
  if (name.size() >= sizeof watchedName)
    return;
  std::memcpy(watchedName, name.c_str(), name.size() + 1);
  installHandlers();
  watching = 1;
}

void forgetOnInterrupt() { watching = 0; }

} // namespace ZnUtils::Platform
