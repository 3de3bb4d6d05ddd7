#pragma once
// Trace output, stack capture, small utilities, the spin-wait back-off, the
// Perf counters and NThreadRWLock.

#include <cstdint>

#include "pellam_err.h"
#include "pellam_platform_fwd.h"
#include "znutils/core/CharString.h"

namespace Pellam::Networking {

/// One back-off step of a spin wait numbered from 1: a CPU pause while
/// attempt < pauseCount, 1 ms sleeps up to pauseCount + 4, then
/// min(attempt - pauseCount - 4, 40) ms.
PELLAM_API void busyWaitInternal(int attempt, unsigned pauseCount);
/// The sleep busyWaitInternal chooses for that step (0: a CPU pause).
PELLAM_API unsigned busyWaitSleepMs(int attempt, unsigned pauseCount);

/// Captured stack: one text line per frame.
struct PELLAM_API DebugCapturedStack {
  DebugCapturedStack() = default;
  DebugCapturedStack(const DebugCapturedStack &) = delete;
  DebugCapturedStack &operator=(const DebugCapturedStack &) = delete;
  ~DebugCapturedStack();
  void add(const char *line);
  int count = 0;
  int capacity = 0;
  ZnUtils::CharString *lines = nullptr;
};

class PELLAM_API Debug {
public:
  enum Flags : unsigned {
    kClient = 1,
    kServer = 2,
    kLibeventDebug = 8,
    kOnlyMainThread = 0x10,
    kOnlyOtherThreads = 0x20,
  };
  enum Mark : unsigned { kMarkNone = 0, kMarkThread = 1, kMarkLibevhtp = 2, kMarkClient = 4, kMarkServer = 8 };

  static void changeFlags(unsigned set, unsigned clear);
  static pmbool wantTrace(unsigned mask);
  static void setMainThread(DWORD threadId);
  static void printClient(const char *format, ...) PELLAM_PRINTF(1, 2);
  static void printServer(const char *format, ...) PELLAM_PRINTF(1, 2);
  static void traceIt(const char *format, ...) PELLAM_PRINTF(1, 2);
  static void traceString(const char *text);
  static void traceMemDump(const void *data, unsigned bytes, const char *format, ...) PELLAM_PRINTF(3, 4);
  static void printTimestamp(const char *label);
  static void captureStackTrace(DebugCapturedStack &lines);
  static void printStackTrace(const DebugCapturedStack *lines);
  /// The one sink: applies the thread filter, prefixes and writes to stdout.
  static void writeTrace(unsigned marks, const char *text);
  /// Where the sink writes (stdout by default); for tests.
  static void setOutputForTesting(std::FILE *file);
  /// libevent's debug mask: all bits with flag 8, else 0.
  static uint32_t libeventDebugMask();
};

/// libevhtp's log function: "DEBUG" is dropped, the rest traced.
void libevhtpLogCallback(int level, const char *format, ...);

class PELLAM_API MiscUtils {
public:
  /// Erases everything below path (never following links); the folder stays.
  static pmbool eraseSubdirectoryContents(Err &err, const char *path);
  static pmbool int64FromString(int64_t &value, const char *text);
  static pmbool uint64FromString(uint64_t &value, const char *text);
  /// Linux: true for a text that begins with '/'; a drive form ("c:\",
  /// "c:/", optionally after the long-path prefix) counts too.
  static pmbool pathIsAbsolute(const char *path);
  /// The native form: every '\' becomes '/'; empty for null or "".
  static ZnUtils::CharString pathToNativeForm(const char *path);
};

/// Percent-decoded copy (libevhtp's evhtp_unescape_string); empty for null.
PELLAM_API ZnUtils::CharString unescapeString(const char *text);

namespace Perf {

struct PELLAM_API EventCount {
  uint32_t count = 0;
  void add() { ++count; }
  void printToConsole(const char *label, pmbool newline) const;
};

struct PELLAM_API MinMaxInt {
  int32_t min = -1;
  int32_t max = -1;
  bool noSample = true;
  void sample(int32_t v) {
    if (noSample || v < min) min = v;
    if (noSample || v > max) max = v;
    noSample = false;
  }
  void printToConsole(const char *label, pmbool newline) const;
};

struct PELLAM_API TimeElapsed {
  uint32_t max = 0;
  uint32_t min = 0;
  uint64_t total = 0;
  uint32_t samples = 0;
  void printToConsole(const char *label, pmbool newline) const;

  struct PELLAM_API Measurement {
    TimeElapsed *counter = nullptr;
    uint32_t startTick = 0;
    bool running = false;
    static Measurement *newArray(TimeElapsed &counter, bool start, int count);
    void start();
    void stop();
    void stopAndIgnore() { running = false; }
    void printToConsole(const char *label, bool newline);
  };
};

} // namespace Perf

/// A lock with one bit per holder (0..30); bit 31 = held exclusively.
class PELLAM_API NThreadRWLock {
public:
  NThreadRWLock();
  ~NThreadRWLock();
  NThreadRWLock(const NThreadRWLock &) = delete;
  NThreadRWLock &operator=(const NThreadRWLock &) = delete;
  pmbool tryGetLock(pmbool exclusive, int holder);
  void release(int holder);
  uint32_t holders() const { return mask_; }

private:
  Platform::CriticalSection *cs_;
  uint32_t mask_ = 0;
};

} // namespace Pellam::Networking
