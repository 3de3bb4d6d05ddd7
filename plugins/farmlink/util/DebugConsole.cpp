/*
 * Builds trace lines from an optional prefix, the text and a line end, and passes them to a write
 * method that the concrete console supplies. The formatted variant only prepares its text and then
 * uses the plain one. Both do nothing while the console is disabled.
 */
#include "plugins/farmlink/util/DebugConsole.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "plugins/farmlink/platform/DebugOutput.h"
#include "plugins/farmlink/platform/Sync.h"
#include "znutils/core/TextBuffer.h"

namespace Farmlink {

void PConsole::formatTimeStamp(char *buffer, int size, int year, int month, int day, int hours,
                               int minutes, int seconds) {
  static const char *const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Months count from 0, and values outside the table are clamped: -1 gives Jan, 15 gives Dec.
  // Month 3, day 7 of 2021 at 9:05:02 gives [2021/Apr/7|09:05:02].
  const int m = month < 0 ? 0 : (month > 11 ? 11 : month);
  std::snprintf(buffer, static_cast<size_t>(size), "[%i/%s/%i|%02i:%02i:%02i]", year, kMonths[m], day,
                hours, minutes, seconds);
}

void PConsole::printLine(const char *text) {
  if (!enabled())
    return;
  char prefix[1024];
  int n = 0;
  prefix[0] = 0;
  // The counter moves only when numbering is on, and the first line is number 0.
  if (options_ & kLineNumber)
    n += std::snprintf(prefix + n, sizeof prefix - static_cast<size_t>(n), "%4i:  ",
                       lineCounter_.fetch_add(1));
  if (options_ & kThreadId)
    n += std::snprintf(prefix + n, sizeof prefix - static_cast<size_t>(n), "[TID:0x%08X] ",
                       static_cast<unsigned>(Platform::currentThreadId()));
  if (options_ & kTimeStamp) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // A local time that cannot be computed leaves the stamp empty; the
    // spaces after it stay.
    char stamp[64] = "";
    if (localtime_r(&now, &local))
      formatTimeStamp(stamp, sizeof stamp, local.tm_year + 1900, local.tm_mon, local.tm_mday,
                      local.tm_hour, local.tm_min, local.tm_sec);
    n += std::snprintf(prefix + n, sizeof prefix - static_cast<size_t>(n), "%s    ", stamp);
  }
  write(prefix, static_cast<int64_t>(std::strlen(prefix)));
  write(text ? text : "", text ? static_cast<int64_t>(std::strlen(text)) : 0);
  // Written as a piece of its own, so a text cut short by write still gets its line end.
  write("\r\n", 2);
}

void PConsole::print(const char *format, ...) {
  if (!enabled())
    return;
  char storage[1024];
  ZnUtils::TextBuffer buffer(storage, sizeof storage, 0);
  va_list args;
  va_start(args, format);
  buffer.appendFormatV(format, args);
  va_end(args);
  // Passed as plain text, so percent signs in the result are not interpreted again.
  printLine(buffer.c_str());
}

void PDebuggerConsole::write(const char *text, int64_t length) {
  char buffer[1024];
  // Clamped to leave room for the terminator, which the debug output needs as it gets no length:
  // 2000 becomes 1023, and a negative length becomes an empty string.
  const int64_t n = length < 0 ? 0 : (length > 1023 ? 1023 : length);
  if (n > 0)
    std::memcpy(buffer, text, static_cast<size_t>(n));
  buffer[n] = 0;
  Platform::writeDebugOutput(buffer);
}

PConsole &debugConsole() {
  // Created on the first call; C++ guarantees that this happens once even with several threads.
  static PDebuggerConsole console;
  return console;
}

} // namespace Farmlink
