#pragma once
// Growing text buffer. It may start in caller storage (usually a stack
// array), which it never frees; the first time the text outgrows that
// storage it moves to a heap block and owns it from then on. Capacities are
// multiples of `quantum`; with a `growthFactor` above 1 a growing buffer
// takes at least capacity x factor. Belongs to one thread.

#include <cstdarg>
#include <cstdint>

#include "znutils/core/CharString.h"
#include "znutils/core/ErrorCode.h"

namespace ZnUtils {

class TextBuffer {
public:
  /// `data` belongs to someone else and is never freed.
  static constexpr int32_t kForeignStorage = 1;
  /// At construction, keep the text already in the caller's storage.
  static constexpr int32_t kKeepText = 2;

  /// Caller storage of `size` bytes: quantum 1024, no growth factor.
  TextBuffer(char *storage, int64_t size, int32_t flags);
  /// Empty heap buffer; quantum clamped to 16..2^30, factor used when > 1
  /// (at most 1024).
  explicit TextBuffer(int64_t quantum = 1024, float factor = 0.0f);
  TextBuffer(const TextBuffer &) = delete;
  TextBuffer &operator=(const TextBuffer &) = delete;
  ~TextBuffer() { release(); }

  /// Frees heap storage; all fields but `quantum` and `growthFactor` become 0.
  void release() noexcept;
  /// Moves to a block of at least n bytes, the old text copied to offset
  /// `shift`. False (buffer unchanged) when n is out of range or memory runs
  /// out.
  bool reserve(int64_t n, int64_t shift);

  /// n copies of c; nothing for c 0 or n <= 0.
  void appendChar(char c, int64_t n = 1);
  /// Nothing for a null or empty text.
  void append(const char *text);
  void append(const char *text, int64_t n);
  /// Base 2..16 with upper-case digits; a sign only in base 10.
  void appendInt(int64_t value, int base = 10);
  void appendFormat(const char *format, ...) ZN_PRINTF_FORMAT(2, 3);
  void appendFormatV(const char *format, va_list args);

  /// Empty text, storage kept.
  void clear() noexcept;
  /// Negative n cuts -n characters from the end; a non-negative n shorter
  /// than the text cuts it there; the text never becomes longer.
  void setLength(int64_t n);

  char *getData() const noexcept { return data; }
  /// "" when there is no storage.
  const char *c_str() const noexcept { return data ? data : ""; }
  int64_t getLength() const noexcept { return length; }
  int64_t getCapacity() const noexcept { return capacity; }
  int32_t getFlags() const noexcept { return flags; }
  /// Copy of the text; empty when there is no storage.
  CharString toCharString() const;

private:
  bool ensure(int64_t needed);

  int64_t quantum;
  float growthFactor;
  int32_t flags;
  int64_t capacity;
  int64_t length;
  char *data;
};

} // namespace ZnUtils
