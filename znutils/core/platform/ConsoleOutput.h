#pragma once
// Operating-system surface of the console, diagnostics and progress code:
// console writes and colour attributes, the debugger-output channel, process
// memory, millisecond ticks, local calendar time, the log file and the
// progress window. Console and debugger output go through replaceable sinks
// so tests and hosts can capture them.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace ZnUtils::Platform {

/// Console attribute word: bit 0 blue, 1 green, 2 red, 3 intensity, 4-7 the
/// same for the background.
using ConsoleAttributes = uint16_t;
inline constexpr ConsoleAttributes kConsoleDefaultAttributes = 0x07;

/// Destination of console output. The default sink writes to standard output
/// and, when that is a terminal, shows attributes as terminal colours.
class ConsoleSink {
public:
  virtual ~ConsoleSink() = default;
  /// Writes the bytes; returns false when they could not be written.
  virtual bool write(const char *text, size_t length) = 0;
  virtual void setAttributes(ConsoleAttributes attributes) = 0;
  /// Attributes in effect when the console state was set up.
  virtual ConsoleAttributes defaultAttributes() const { return kConsoleDefaultAttributes; }
  virtual void flush() {}
};

/// Current console sink; never null.
ConsoleSink &consoleSink();
/// Installs a sink (null restores the default); returns the previous one.
/// Not synchronised with concurrent writers: swap before output starts.
ConsoleSink *setConsoleSink(ConsoleSink *sink);
/// Convenience writers on the current sink.
bool consoleWrite(const char *text, size_t length);
void consoleFlush();

/// Receiver of debugger output. The default discards everything: debugger
/// output never reaches the console.
using DebugOutputFunction = void (*)(const char *text, void *userData);
/// Installs a receiver (null restores the quiet default).
void setDebugOutput(DebugOutputFunction function, void *userData);
/// Sends one zero-terminated text to the debugger channel.
void debugOutput(const char *text);

/// Resident set of this process in bytes, -1 when it cannot be read.
int64_t processWorkingSetBytes();

/// Milliseconds of a monotonic clock; wraps like a 32-bit tick count.
uint32_t tickCount32();
uint64_t tickCount64();

/// Seconds since 1970 (UTC).
int64_t currentTime();
/// Local calendar time of t; false when it cannot be converted.
bool localCalendarTime(int64_t t, std::tm &result);

/// Opens (creates or rewrites) a log file for writing; a backslash in the path
/// is a separator. It refuses symbolic links and anything but a regular file owned
/// by the calling user, sets the mode to owner read/write only and truncates.
/// Null on any failure.
std::FILE *openPrivateLogFile(const char *path);

/// The progress window does not exist on this platform: creation always
/// gives null, and a null window ignores every request.
void *createProgressWindow(void *instance, void *owner, const char *title);
bool progressWindowAvailable();

} // namespace ZnUtils::Platform
