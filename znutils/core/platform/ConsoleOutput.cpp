/*
 * Provides console output, debugger text, clocks, process memory and the log file through POSIX
 * and C library calls. Console writers look up an atomic sink pointer on each call and use the
 * standard output sink when it is null. Debugger text takes a separate path to a receiver function
 * and is dropped when there is none.
 */
#include "znutils/core/platform/ConsoleOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

namespace ZnUtils::Platform {

namespace {

// Standard output; attributes become terminal colours only on a terminal.
class StdoutSink final : public ConsoleSink {
public:
  bool write(const char *text, size_t length) override {
    return length == 0 || std::fwrite(text, 1, length, stdout) == length;
  }

  void setAttributes(ConsoleAttributes attributes) override {
    if (!isatty(fileno(stdout)))
      return;
    if (attributes == kConsoleDefaultAttributes) {
      std::fputs("\x1b[0m", stdout);
      return;
    }
    // Console bits are blue 1, green 2, red 4; terminal colours red 1,
    // green 2, blue 4.
    const int rgb = ((attributes & 4) ? 1 : 0) | (attributes & 2) | ((attributes & 1) ? 4 : 0);
    // Attributes 0x0C, intensity and red, give rgb 1 and the sequence for "1;31". The background
    // bits are ignored.
    std::fprintf(stdout, "\x1b[%d;%dm", (attributes & 8) ? 1 : 0, 30 + rgb);
  }

  void flush() override { std::fflush(stdout); }
};

StdoutSink &stdoutSink() {
  // Built on the first call, so output also works while other static objects are being
  // initialised.
  static StdoutSink sink;
  return sink;
}

std::atomic<ConsoleSink *> currentSink{nullptr};

std::atomic<DebugOutputFunction> debugFunction{nullptr};
std::atomic<void *> debugUserData{nullptr};

} // namespace

ConsoleSink &consoleSink() {
  ConsoleSink *sink = currentSink.load(std::memory_order_acquire);
  return sink ? *sink : stdoutSink();
}

ConsoleSink *setConsoleSink(ConsoleSink *sink) {
  ConsoleSink *previous = currentSink.exchange(sink, std::memory_order_acq_rel);
  // Never null, so a caller can pass the result back later to restore the earlier sink.
  return previous ? previous : &stdoutSink();
}

bool consoleWrite(const char *text, size_t length) { return consoleSink().write(text, length); }

void consoleFlush() { consoleSink().flush(); }

void setDebugOutput(DebugOutputFunction function, void *userData) {
  // The data is stored before the function, so a reader that sees the new function does not pair
  // it with older data.
  debugUserData.store(userData, std::memory_order_release);
  debugFunction.store(function, std::memory_order_release);
}

void debugOutput(const char *text) {
  DebugOutputFunction function = debugFunction.load(std::memory_order_acquire);
  if (function && text)
    function(text, debugUserData.load(std::memory_order_acquire));
}

int64_t processWorkingSetBytes() {
  std::FILE *file = std::fopen("/proc/self/statm", "r");
  if (!file)
    return -1;
  long long sizePages = 0, residentPages = 0;
  const int fields = std::fscanf(file, "%lld %lld", &sizePages, &residentPages);
  std::fclose(file);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (fields != 2 || residentPages < 0 || pageSize <= 0)
    return -1;
  // The second field of statm counts resident pages: 2560 pages of 4096 bytes give 10485760.
  return static_cast<int64_t>(residentPages) * static_cast<int64_t>(pageSize);
}

uint64_t tickCount64() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // 12 s and 345678901 ns give 12345; the rest of the millisecond is cut off.
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

// Wraps after about 49.7 days; an unsigned difference of two readings stays right across one wrap.
uint32_t tickCount32() { return static_cast<uint32_t>(tickCount64()); }

int64_t currentTime() { return static_cast<int64_t>(::time(nullptr)); }

bool localCalendarTime(int64_t t, std::tm &result) {
  const time_t value = static_cast<time_t>(t);
  // Catches values that a narrower time_t cannot hold.
  if (static_cast<int64_t>(value) != t)
    return false;
  return localtime_r(&value, &result) != nullptr;
}

std::FILE *openPrivateLogFile(const char *path) {
  if (!path || !*path)
    return nullptr;
  std::string systemPath(path);
  for (char &c : systemPath)
    if (c == '\\')
      c = '/';
  // No O_TRUNC here: ownership is checked before anything is destroyed.
  const int fd = ::open(systemPath.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0)
    return nullptr;
  struct stat info{};
  // The tests run from left to right on the open descriptor, so a file of the wrong type or owner
  // is refused before its mode or content changes. The fchmod is needed because the mode given to
  // open applies only to new files.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid() ||
      fchmod(fd, S_IRUSR | S_IWUSR) != 0 || ftruncate(fd, 0) != 0) {
    ::close(fd);
    return nullptr;
  }
  // On success the stream owns the descriptor, and fclose closes both.
  std::FILE *file = fdopen(fd, "w");
  if (!file)
    ::close(fd);
  return file;
}

void *createProgressWindow(void *, void *, const char *) { return nullptr; }

bool progressWindowAvailable() { return false; }

} // namespace ZnUtils::Platform
