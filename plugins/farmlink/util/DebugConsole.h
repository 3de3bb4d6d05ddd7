#pragma once
// PConsole: a line-oriented trace sink with optional line-number, thread-id
// and time-stamp prefixes. The library's one console writes to the debugger
// output; the network manager switches it off when it initialises.

#include <atomic>
#include <cstdint>

#include "znutils/core/ErrorCode.h"

namespace Farmlink {

class PConsole {
public:
  static constexpr uint32_t kLineNumber = 1;
  static constexpr uint32_t kTimeStamp = 2;
  static constexpr uint32_t kThreadId = 4;

  virtual ~PConsole() = default;
  virtual ZnUtils::ErrorCode open() { return {}; }
  virtual ZnUtils::ErrorCode close() { return {}; }
  virtual void flush() {}
  virtual void write(const char *text, int64_t length) = 0;
  virtual int reserved() { return 0; }

  void printLine(const char *text);
  void print(const char *format, ...) ZN_PRINTF_FORMAT(2, 3);

  void setEnabled(bool on) { enabled_.store(on); }
  bool enabled() const { return enabled_.load(); }
  void setOptions(uint32_t bits) { options_ = bits; }

  /// "[%i/%s/%i|%02i:%02i:%02i]" of a local time (year, month name, day,
  /// hours, minutes, seconds).
  static void formatTimeStamp(char *buffer, int size, int year, int month, int day, int hours,
                              int minutes, int seconds);

private:
  std::atomic<int32_t> lineCounter_{0};
  std::atomic<bool> enabled_{true};
  uint32_t options_ = kLineNumber | kTimeStamp;
};

/// Writes each piece to the debugger output, at most 1023 bytes of it.
class PDebuggerConsole final : public PConsole {
public:
  void write(const char *text, int64_t length) override;
};

/// The library's console.
PConsole &debugConsole();

} // namespace Farmlink
