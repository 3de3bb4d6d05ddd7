/*
 * Builds text in one block that is kept NUL-terminated, so capacity must cover length plus one.
 * The append methods ask ensure for that room, and ensure calls reserve when the block is missing
 * or too small. When memory runs out, an append returns without a report and the earlier text
 * stays, so callers that care must compare the length.
 */
#include "znutils/core/TextBuffer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "znutils/core/CLocale.h"
#include "znutils/core/Format.h"

namespace ZnUtils {

namespace {

constexpr int64_t kMinQuantum = 16;
constexpr int64_t kMaxQuantum = int64_t(1) << 30;

// Needs a positive quantum, which both constructors provide. With 1024, a request for 1024 stays
// and 1025 becomes 2048.
int64_t roundUp(int64_t n, int64_t quantum) { return (n + quantum - 1) / quantum * quantum; }

} // namespace

TextBuffer::TextBuffer(char *storage, int64_t size, int32_t flagBits)
    : quantum(1024), growthFactor(0.0f), flags(flagBits | kForeignStorage), capacity(size), length(0),
      data(storage) {
  if (!storage)
    return;
  if (flagBits & kKeepText)
    length = static_cast<int64_t>(std::strlen(storage));
  else
    data[0] = 0;
}

TextBuffer::TextBuffer(int64_t q, float factor)
    : quantum(q < kMinQuantum ? kMinQuantum : (q > kMaxQuantum ? kMaxQuantum : q)),
      growthFactor(factor > 1.0f ? (factor < 1024.0f ? factor : 1024.0f) : 0.0f), flags(0), capacity(0),
      length(0), data(nullptr) {}

void TextBuffer::release() noexcept {
  if (!(flags & kForeignStorage))
    std::free(data);
  data = nullptr;
  flags = 0;
  capacity = 0;
  length = 0;
}

bool TextBuffer::reserve(int64_t n, int64_t shift) {
  int64_t c = roundUp(n, quantum);
  // The factor counts only when it asks for more than the request does. With quantum 1024, factor
  // 1.5 and capacity 4096, a need of 4097 rounds to 5120, but the factor gives 6144, which wins.
  if (growthFactor > 1.0f) {
    const int64_t g = static_cast<int64_t>(static_cast<double>(capacity) * static_cast<double>(growthFactor));
    if (g > c)
      c = roundUp(g, quantum);
  }
  char *block = static_cast<char *>(std::malloc(static_cast<size_t>(c)));
  if (!block)
    return false;
  if (data) {
    // The extra byte carries the terminator along. n must cover shift, the text and that byte, and
    // the caller has to fill the first shift bytes, which are left unset.
    std::memcpy(block + shift, data, static_cast<size_t>(length) + 1);
    length += shift;
    // The caller's array is left alone; clearing the flag makes release free the new block later.
    if (flags & kForeignStorage)
      flags &= ~(kForeignStorage | kKeepText);
    else
      std::free(data);
  } else {
    block[0] = 0;
    length = 0;
  }
  data = block;
  capacity = c;
  return true;
}

bool TextBuffer::ensure(int64_t needed) {
  if (data && needed <= capacity)
    return true;
  return reserve(needed, 0);
}

void TextBuffer::appendChar(char c, int64_t n) {
  if (c == 0 || n <= 0)
    return;
  if (!ensure(length + n + 1))
    return;
  std::memset(data + length, c, static_cast<size_t>(n));
  length += n;
  data[length] = 0;
}

void TextBuffer::append(const char *text) {
  if (text && *text)
    append(text, static_cast<int64_t>(std::strlen(text)));
}

void TextBuffer::append(const char *text, int64_t n) {
  if (!text || n <= 0)
    return;
  if (data && text >= data && text < data + capacity) {
    // Appending from our own storage, which may move: copy it first.
    char *copy = static_cast<char *>(std::malloc(static_cast<size_t>(n)));
    if (!copy)
      return;
    std::memcpy(copy, text, static_cast<size_t>(n));
    if (ensure(length + n + 1)) {
      std::memcpy(data + length, copy, static_cast<size_t>(n));
      length += n;
      data[length] = 0;
    }
    std::free(copy);
    return;
  }
  if (!ensure(length + n + 1))
    return;
  std::memcpy(data + length, text, static_cast<size_t>(n));
  length += n;
  data[length] = 0;
}

void TextBuffer::appendInt(int64_t value, int base) {
  char digits[72];
  append(intToString(value, digits, base, 34));
}

void TextBuffer::appendFormat(const char *format, ...) {
  va_list args;
  va_start(args, format);
  appendFormatV(format, args);
  va_end(args);
}

void TextBuffer::appendFormatV(const char *format, va_list args) {
  if (!format || !*format)
    return;
  const CLocaleScope c;
  // The first vsnprintf uses up args, so a second attempt needs its own copy.
  va_list again;
  va_copy(again, args);
  int a = -1;
  const int64_t room = data ? capacity - length : 0;
  if (room > 0) {
    a = std::vsnprintf(data + length, static_cast<size_t>(room), format, args);
    // A result equal to room does not fit, because the terminator needs a byte too: with 10 bytes
    // free, 10 characters are cut to 9. The old end is then restored and the text printed again
    // after growing.
    if (a >= 0 && a < room) {
      length += a;
      va_end(again);
      return;
    }
    data[length] = 0;
  } else {
    a = std::vsnprintf(nullptr, 0, format, args);
  }
  if (a >= 0 && ensure(length + a + 1)) {
    const int b = std::vsnprintf(data + length, static_cast<size_t>(capacity - length), format, again);
    if (b >= 0)
      length += b;
    else
      data[length] = 0;
  }
  va_end(again);
}

void TextBuffer::clear() noexcept {
  length = 0;
  if (data)
    data[0] = 0;
}

void TextBuffer::setLength(int64_t n) {
  if ((!data && n > 0) || n > capacity) {
    if (!reserve(n, 0))
      return;
  }
  // For a length of 5, -2 leaves 3 characters, while -5 or below leaves none. A larger n may have
  // enlarged the block above, but length stays.
  if (n < 0)
    length = -n < length ? length + n : 0;
  else if (n < length)
    length = n;
  if (data)
    data[length] = 0;
}

CharString TextBuffer::toCharString() const { return data ? CharString(data) : CharString(); }

} // namespace ZnUtils
