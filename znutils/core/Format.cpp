/*
 * Formats text and numbers into buffers owned by the caller. The printf-style functions hold a
 * CLocaleScope while they format; snprintfChecked gets this through vsnprintfChecked, whereas
 * snprintfTruncate formats on its own because it may need a second pass. The integer functions
 * collect digits from the lowest up in a local array and then copy them out backwards.
 */
#include "znutils/core/Format.h"

#include "znutils/core/CLocale.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ZnUtils {

int vsnprintfChecked(char *buffer, int64_t size, const char *format, va_list args) {
  if (!format)
    return -1;
  if (size < 0)
    size = 0;
  const CLocaleScope c;
  // A size of 0 passes a null buffer, so the call only measures: it returns the length the text
  // would need.
  return std::vsnprintf(size > 0 ? buffer : nullptr, static_cast<size_t>(size), format, args);
}

int snprintfChecked(char *buffer, int64_t size, const char *format, ...) {
  if (!buffer || size <= 0)
    return 0;
  va_list args;
  va_start(args, format);
  const int n = vsnprintfChecked(buffer, size, format, args);
  va_end(args);
  if (n < 0) {
    buffer[0] = 0;
    return -1;
  }
  // The count excludes the terminator, so n == size already means a lost character; the cut,
  // terminated text stays in buffer.
  return n >= size ? -1 : n;
}

int snprintfTruncate(char *buffer, int64_t size, const char *format, ...) {
  if (!format)
    return -1;
  if (!buffer || size < 0)
    size = 0;
  va_list args;
  va_start(args, format);
  va_list again;
  // The first vsnprintf uses up args, so a second pass needs its own copy.
  va_copy(again, args);
  const CLocaleScope c;
  const int n = std::vsnprintf(size > 0 ? buffer : nullptr, static_cast<size_t>(size), format, args);
  va_end(args);
  int result = n;
  if (n >= 0 && n >= size && size > 0) {
    // Fill the whole buffer without a terminator, as the legacy call does.
    char *full = static_cast<char *>(std::malloc(static_cast<size_t>(n) + 1));
    // Without memory the buffer keeps the first pass's result: size - 1 characters and a
    // terminator.
    if (full) {
      std::vsnprintf(full, static_cast<size_t>(n) + 1, format, again);
      std::memcpy(buffer, full, static_cast<size_t>(size));
      std::free(full);
    }
    // With size 4, "abcd" returns 4 and "abcde" returns -1.
    result = n == size ? n : -1;
  } else if (n > 0 && size == 0) {
    result = -1;
  }
  va_end(again);
  return result;
}

int strcatBounded(char *buffer, int64_t size, const char *text) {
  if (!buffer || size <= 0)
    return 0;
  const size_t used = strnlen(buffer, static_cast<size_t>(size));
  if (static_cast<int64_t>(used) >= size - 1)
    return 0;
  // Size 8 holding abcde leaves room for 2: appending xyz gives abcdexy and returns 3.
  const size_t room = static_cast<size_t>(size - 1) - used;
  const size_t add = text ? strnlen(text, room) : 0;
  std::memcpy(buffer + used, text ? text : "", add);
  buffer[used + add] = 0;
  return static_cast<int>(add) + 1;
}

char *formatThousands(int64_t value, char *buffer) {
  // Magnitude as unsigned so that the most negative value works too.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  char reversed[32];
  int n = 0, digits = 0;
  do {
    if (digits > 0 && digits % 3 == 0)
      reversed[n++] = ',';
    reversed[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
    ++digits;
  } while (magnitude);
  char *out = buffer;
  if (value < 0)
    *out++ = '-';
  while (n > 0)
    *out++ = reversed[--n];
  *out = 0;
  return buffer;
}

char *intToString(int64_t value, char *buffer, int base, int size) {
  if (!buffer || size <= 0)
    return buffer;
  buffer[0] = 0;
  if (base < 2 || base > 16)
    return buffer;
  static const char kDigits[] = "0123456789ABCDEF";
  const bool negative = value < 0 && base == 10;
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  char reversed[72];
  int n = 0;
  do {
    reversed[n++] = kDigits[magnitude % static_cast<uint64_t>(base)];
    magnitude /= static_cast<uint64_t>(base);
  } while (magnitude);
  if (negative)
    reversed[n++] = '-';
  int out = 0;
  // The leading digits survive a cut: 12345 with size 4 becomes 123.
  while (n > 0 && out < size - 1)
    buffer[out++] = reversed[--n];
  buffer[out] = 0;
  return buffer;
}

ErrorCode makeSystemError(const char *context, int32_t code) {
  const CharString text = getSystemErrorText(static_cast<uint32_t>(code));
  return ErrorCode(context, code, "%s", text.c_str());
}

} // namespace ZnUtils
