#pragma once
// The one progress implementation: level filtering, prefixes, colours and the
// console, debugger and log-file sinks.

#include <cstdint>
#include <cstdio>

#include "znutils/core/ProgressCallback.h"

namespace ZnUtils {

class DefaultProgress : public ProgressCallback {
public:
  /// Flag bits.
  enum : uint32_t {
    kLogFile = 0x01,       ///< "kzllog.txt" in the temporary folder
    kWindow = 0x02,        ///< progress window (unavailable on this platform)
    kConsole = 0x04,       ///< standard output; also required for progress lines
    kDebugger = 0x08,      ///< debugger output
    kDatePrefix = 0x10,    ///< "[date|time] "
    kElapsedPrefix = 0x20, ///< "[%ih %im %.1fs] "
    kMemoryPrefix = 0x40,  ///< "[%ld MB] " and memory in progress lines
    kColours = 0x80,       ///< ANSI colours on the console
  };
  static constexpr const char *kLogFileName = "kzllog.txt";

  explicit DefaultProgress(int flags);
  ~DefaultProgress() override;

  /// Resets the display state and records the start time; the window is
  /// never created on this platform. Returns 1.
  int createWindow(void *instance, int withCancel, void *parent);
  /// 0 nothing, 1 errors, 2 warnings, 4 debug, anything else information.
  void setVerbosity(int verbosity);

  int reset() override;
  int hideWindow() override;
  void setTotal(int n) override;
  void setProgress(int step) override;
  int getProgress() override { return current; }
  void setTitle(const char *text) override;
  void setProgressText(const char *text) override;
  int isAborted() override { return abortFlag; }
  int getAbortFlag() override { return abortFlag; }
  void setAbort(int flag) override;
  int wantsMessagePump() override { return 0; }
  void pumpMessages() override {}
  int reservedQuery() override { return 0; }
  void reservedAction() override {}
  void disableOutput() override { --outputEnabled; }
  void enableOutput() override { ++outputEnabled; }
  void indent() override { ++indentLevel; }
  void unindent() override { --indentLevel; }
  void reservedHook1() override {}
  void reservedHook2() override {}
  void progressStart() override;
  void progressEnd() override;
  void flush() override;
  void vprint(int level, const char *format, va_list args) override;

  int32_t getThreshold() const { return threshold; }
  uint32_t getFlags() const { return flags; }
  /// True when the log file is open.
  bool hasLogFile() const { return logFile != nullptr; }

  int32_t indentLevel = 0;
  int32_t outputEnabled = 1;
  void *instance = nullptr;
  void *window = nullptr;
  void *cancelButton = nullptr;
  int32_t cancelRect[4] = {0, 0, 0, 0};
  std::FILE *logFile = nullptr;
  int32_t abortFlag = 0;
  int32_t progressStep = 10;
  int32_t threshold = 39999;
  uint32_t startTick = 0;
  int64_t memoryMB = -1;
  int64_t memoryTick = 0;
  int32_t current = 0;
  int32_t lastPrinted = 0;
  char progressText[512] = {};
  uint32_t flags = 0;
  int32_t running = 0;

private:
  /// Writes one piece to every sink; `colour` is the console escape or null.
  void writePiece(const char *piece, const char *colour);
  void openLogFile();
};

} // namespace ZnUtils
