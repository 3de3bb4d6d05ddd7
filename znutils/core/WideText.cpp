/*
 * Converts a string between UTF-8 and UTF-16 on demand. The constructors only record the source
 * and its size; the first get() runs the converter twice, once to count and once to fill a buffer
 * the holder owns.
 */
#include "znutils/core/WideText.h"

#include <cstring>
#include <new>

#include "znutils/core/Utf8Conversion.h"

namespace ZnUtils {

WideText::WideText(const char *utf8)
    : source(utf8), sourceSize(utf8 ? static_cast<int64_t>(std::strlen(utf8)) + 1 : 0) {}

WideText::~WideText() { delete[] copy; }

const char16_t *WideText::get() {
  if (result || !source)
    return result;
  const int32_t units = utf8ToUtf16(source, nullptr, 0);
  if (units < 0)
    return nullptr;
  // Two spare units, as the converter's callers size their buffers.
  copy = new (std::nothrow) char16_t[static_cast<size_t>(units) + 2];
  if (!copy)
    return nullptr;
  utf8ToUtf16(source, copy, units + 2);
  copy[units] = 0;
  // The size includes the terminator: 5 units put the zero at index 5 and give a size of 6.
  resultSize = static_cast<int64_t>(units) + 1;
  // Set last, so a failed attempt leaves it null and the next get() tries again.
  result = copy;
  return result;
}

NarrowText::NarrowText(const char16_t *utf16) : source(utf16), sourceSize(0) {
  if (utf16) {
    int64_t n = 0;
    while (utf16[n])
      ++n;
    sourceSize = n + 1;
  }
}

NarrowText::~NarrowText() { delete[] copy; }

const char *NarrowText::get() {
  if (result || !source)
    return result;
  const int32_t bytes = utf16ToUtf8(source, nullptr, 0);
  if (bytes < 0)
    return nullptr;
  copy = new (std::nothrow) char[static_cast<size_t>(bytes) + 2];
  if (!copy)
    return nullptr;
  utf16ToUtf8(source, copy, bytes + 2);
  copy[bytes] = 0;
  resultSize = static_cast<int64_t>(bytes) + 1;
  result = copy;
  return result;
}

} // namespace ZnUtils
