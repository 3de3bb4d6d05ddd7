#pragma once
// Console output with embedded colour escapes, debugger output, process
// memory text and local date and time text.

#include <cstddef>
#include <cstdint>

#include "znutils/core/ErrorCode.h"

namespace ZnUtils {

class Console {
public:
  /// Console state, set up once per process on first use.
  struct State {
    bool valid;                  ///< false: the console handle is unusable
    uint16_t defaultAttributes;  ///< attributes at set-up time
  };

  /// The process-wide state (thread-safe one-time set-up).
  static const State &state();

  /// Writes `length` bytes, then applies the colour escape when one is given
  /// and listed (compared over `escapeLength` characters); others change
  /// nothing.
  static void write(const State &state, const char *text, size_t length, const char *escape,
                    size_t escapeLength);
};

/// Formats and passes the text to znutils_cprint. Null or empty format: nothing.
void cprintf(int colour, const char *format, ...) ZN_PRINTF_FORMAT(2, 3);

/// Formats at most 4095 characters and sends them to the debugger channel,
/// which is quiet unless a receiver is installed in the platform layer.
void debugPrint(const char *format, ...) ZN_PRINTF_FORMAT(1, 2);

/// "Working set: %lld MB". True only when the text was written completely.
bool getWorkingSetText(char *buffer, int size);
/// Working set in MiB, -1 on failure.
int64_t getWorkingSetMB();

/// Local date as "year/Mon/day"; the snprintfChecked result, 0 on failure.
int formatDate(char *buffer, int size, int64_t time);
/// Local time as "hh:mm:ss"; the snprintfChecked result, 0 on failure.
int formatTime(char *buffer, int size, int64_t time);

} // namespace ZnUtils

/// Writes UTF-8 text to the console. With `colour` set, the colour escapes
/// become console attributes; otherwise every escape (ESC through the next
/// 'm') is removed from `text` in place before writing. Null or empty: nothing.
void znutils_cprint(int colour, char *text);
