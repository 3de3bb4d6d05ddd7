/*
 * Formats text and sends it to the platform console, with small helpers for working-set, date and
 * time text. cprintf formats into a mutable buffer for znutils_cprint, which either strips escapes
 * in place or splits the text at them and passes the pieces to Console::write. That writes a piece
 * first and sets the attributes afterwards, so a colour applies to the text behind its escape. The
 * default attributes are captured once, on first use, and a reset returns to them.
 */
#include "znutils/core/Console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "znutils/core/CLocale.h"
#include "znutils/core/Format.h"
#include "znutils/core/platform/ConsoleOutput.h"

namespace ZnUtils {

namespace {

constexpr char kEsc = 0x1b;
// An accepted escape has at most this many characters, counting ESC and the closing 'm'.
constexpr size_t kMaxEscapeLength = 63;

struct ColourRow {
  const char *escape;
  uint16_t foreground;
  bool isReset;
};

// Matched byte for byte, so an equivalent spelling such as ESC[31m finds no row.
constexpr ColourRow kColourRows[] = {
    {"\x1b[0;31m", 0x4, false}, {"\x1b[0;32m", 0x2, false}, {"\x1b[0;33m", 0x6, false},
    {"\x1b[0;34m", 0x3, false}, {"\x1b[1;34m", 0xB, false}, {"\x1b[0;35m", 0x5, false},
    {"\x1b[0m", 0, true},
};

void writeRaw(const char *text) { Platform::consoleWrite(text, std::strlen(text)); }

} // namespace

const Console::State &Console::state() {
  static const State s{true, Platform::consoleSink().defaultAttributes()};
  return s;
}

void Console::write(const State &state, const char *text, size_t length, const char *escape,
                    size_t escapeLength) {
  if (text && length > 0)
    Platform::consoleWrite(text, length);
  if (!escape || escapeLength == 0)
    return;
  for (const ColourRow &row : kColourRows) {
    if (std::strlen(row.escape) != escapeLength || std::memcmp(row.escape, escape, escapeLength) != 0)
      continue;
    // Keeps the default background in bits 4 to 7 and replaces the foreground: default 0x17 with
    // red gives 0x10 | 0x4 = 0x14.
    const uint16_t attributes =
        row.isReset ? state.defaultAttributes
                    : static_cast<uint16_t>((state.defaultAttributes & 0xF0) | row.foreground);
    Platform::consoleSink().setAttributes(attributes);
    return;
  }
}

void cprintf(int colour, const char *format, ...) {
  if (!format || !*format)
    return;
  char stackBuffer[2048];
  const CLocaleScope c;
  va_list args;
  va_start(args, format);
  va_list copy;
  // The first vsnprintf consumes args, so a second pass needs a copy taken before it.
  va_copy(copy, args);
  const int needed = std::vsnprintf(stackBuffer, sizeof stackBuffer, format, args);
  va_end(args);
  if (needed < 0) {
    va_end(copy);
    return;
  }
  // `needed` excludes the terminator: 2047 characters still fit the stack buffer, 2048 go to the
  // heap.
  if (static_cast<size_t>(needed) < sizeof stackBuffer) {
    va_end(copy);
    znutils_cprint(colour, stackBuffer);
    return;
  }
  // With nothrow, a failed allocation drops the message instead of throwing.
  std::unique_ptr<char[]> heap(new (std::nothrow) char[static_cast<size_t>(needed) + 1]);
  if (heap) {
    std::vsnprintf(heap.get(), static_cast<size_t>(needed) + 1, format, copy);
    znutils_cprint(colour, heap.get());
  }
  va_end(copy);
}

void debugPrint(const char *format, ...) {
  if (!format)
    return;
  char buffer[4096] = {};
  const CLocaleScope c;
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  Platform::debugOutput(buffer);
}

bool getWorkingSetText(char *buffer, int size) {
  if (size <= 0)
    return false;
  buffer[0] = '\0';
  const int64_t bytes = Platform::processWorkingSetBytes();
  if (bytes < 0)
    return false;
  const int written =
      snprintfTruncate(buffer, size, "Working set: %lld MB", static_cast<long long>(bytes >> 20));
  if (written < 0 || written >= size) {
    buffer[size - 1] = '\0'; // an exact fit is left unterminated by the formatter
    return false;
  }
  return true;
}

int64_t getWorkingSetMB() {
  const int64_t bytes = Platform::processWorkingSetBytes();
  // The shift rounds down: 1572864 bytes, or 1.5 MiB, gives 1.
  return bytes < 0 ? -1 : bytes >> 20;
}

int formatDate(char *buffer, int size, int64_t time) {
  static const char *const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm local{};
  if (!Platform::localCalendarTime(time, local)) {
    if (buffer && size > 0)
      buffer[0] = '\0';
    return 0;
  }
  // Clamped to 0..11 so that kMonths is not read out of bounds.
  int month = local.tm_mon < 0 ? 0 : local.tm_mon > 11 ? 11 : local.tm_mon;
  // tm_year counts from 1900, so 124 prints as 2024; the day is not padded, as in 2024/Mar/5.
  return snprintfChecked(buffer, size, "%i/%s/%i", local.tm_year + 1900, kMonths[month],
                         local.tm_mday);
}

int formatTime(char *buffer, int size, int64_t time) {
  std::tm local{};
  if (!Platform::localCalendarTime(time, local)) {
    if (buffer && size > 0)
      buffer[0] = '\0';
    return 0;
  }
  return snprintfChecked(buffer, size, "%02i:%02i:%02i", local.tm_hour, local.tm_min,
                         local.tm_sec);
}

} // namespace ZnUtils

void znutils_cprint(int colour, char *text) {
  using namespace ZnUtils;
  if (!text || !*text)
    return;
  const Console::State &state = Console::state();
  if (!state.valid) {
    writeRaw("znutils_cprint: Invalid handle!\n");
    return;
  }
  if (!colour) {
    // Strip escapes in place, then one write.
    char *out = text;
    // `out` never passes `in`, so overwriting in place loses no unread text. An escape without an
    // 'm' removes the rest of the string.
    for (const char *in = text; *in;) {
      if (*in != kEsc) {
        *out++ = *in++;
        continue;
      }
      const char *end = std::strchr(in, 'm');
      in = end ? end + 1 : in + std::strlen(in);
    }
    *out = '\0';
    Platform::consoleWrite(text, static_cast<size_t>(out - text));
    return;
  }
  // `pending` marks the first byte not yet written, while `p` scans ahead for the next escape.
  const char *pending = text;
  const char *p = text;
  while (*p) {
    if (*p != kEsc) {
      ++p;
      continue;
    }
    const char *escape = p;
    size_t length = 1;
    while (escape[length] && escape[length] != 'm' && length < kMaxEscapeLength)
      ++length;
    if (length >= kMaxEscapeLength || escape[length] != 'm') {
      if (length >= kMaxEscapeLength)
        writeRaw("znutils_cprint: Incorrect ESC length!\n");
      p = escape; // the broken escape and what follows are not written
      break;
    }
    ++length; // include the 'm'
    Console::write(state, pending, static_cast<size_t>(escape - pending), escape, length);
    p = escape + length;
    pending = p;
  }
  // Writes what follows the last good escape, up to the end or to a broken escape.
  if (p > pending)
    Platform::consoleWrite(pending, static_cast<size_t>(p - pending));
  // Without this, text that ends while coloured would tint later output.
  Platform::consoleSink().setAttributes(state.defaultAttributes);
}
