#pragma once
// Holders that convert a string between UTF-8 and UTF-16 on first use and
// keep the result. The source is not owned and must outlive the holder.

#include <cstdint>

namespace ZnUtils {

/// UTF-8 in, UTF-16 out.
class WideText {
public:
  explicit WideText(const char *utf8);
  WideText(const WideText &) = delete;
  WideText &operator=(const WideText &) = delete;
  ~WideText();
  /// Null for a null source or when memory runs out.
  const char16_t *get();

private:
  const char *source;
  int64_t sourceSize; ///< length + 1, 0 for null
  const char16_t *result = nullptr;
  char16_t *copy = nullptr;
  int64_t resultSize = 0; ///< units + 1
};

/// UTF-16 in, UTF-8 out.
class NarrowText {
public:
  explicit NarrowText(const char16_t *utf16);
  NarrowText(const NarrowText &) = delete;
  NarrowText &operator=(const NarrowText &) = delete;
  ~NarrowText();
  const char *get();

private:
  const char *result = nullptr;
  char *copy = nullptr;
  int64_t resultSize = 0; ///< bytes + 1
  const char16_t *source;
  int64_t sourceSize; ///< units + 1, 0 for null
};

} // namespace ZnUtils
