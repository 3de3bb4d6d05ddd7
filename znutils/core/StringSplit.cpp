/*
 * Splits text in two passes: the public functions first collect the positions of the separators,
 * then addParts cuts the text between them. Knowing the positions beforehand lets the result table
 * be sized once for the largest possible number of parts.
 */
#include <cstring>
#include <new>

#include "znutils/core/TextTools.h"

namespace ZnUtils {

namespace {

// Splits text[0, length) at the given separator positions.
int addParts(const char *text, int32_t length, const Table<int32_t, 32> &positions,
             Table<CharString> &result, int flags, Table<int32_t> *lengths) {
  if (!(flags & kSplitAppend)) {
    result.setCount(0);
    if (lengths)
      lengths->setCount(0);
  }
  const int32_t before = result.count;
  if (!result.setCount(before + positions.count + 1, true))
    return 0;
  // The call above only reserved room for one part more than there are separators. With the count
  // put back, the appends below fill that room without growing the table.
  result.setCount(before);
  const bool keepEmpty = (flags & kSplitKeepEmpty) != 0;
  const bool allocateEmpty = keepEmpty && (flags & kSplitAllocateEmpty) != 0;

  int32_t start = 0;
  for (int32_t i = 0; i <= positions.count; ++i) {
    // The end of the text closes the last part. "a,,b" has positions 1 and 2, giving the ranges
    // 0-1, 2-2 and 3-4; the middle one is stored only with kSplitKeepEmpty.
    const int32_t end = i < positions.count ? positions[i] : length;
    const int32_t partLength = end - start;
    if (partLength > 0 || keepEmpty) {
      CharString part;
      if (partLength > 0)
        part.assign(text + start, partLength);
      else if (allocateEmpty)
        part = "";
      if (!result.append(std::move(part)))
        break;
      if (lengths)
        lengths->appendOrThrow(partLength);
    }
    start = end + 1;
  }
  return result.count - before;
}

} // namespace

int splitString(const char *text, char separator, Table<CharString> &result, int flags,
                Table<int32_t> *lengths) {
  if (!text || !*text)
    return 0;
  Table<int32_t, 32> positions(32);
  int64_t length = 0;
  // For "a\0b" followed by two NULs, position 1 is recorded and length stops at 3, giving "a" and
  // "b".
  if (separator == '\0') {
    // NUL-separated list ended by two NULs.
    while (text[length] != '\0' || text[length + 1] != '\0') {
      if (text[length] == '\0')
        positions.appendOrThrow(static_cast<int32_t>(length));
      ++length;
    }
  } else {
    length = static_cast<int64_t>(std::strlen(text));
    for (int64_t i = 0; i < length; ++i)
      if (text[i] == separator)
        positions.appendOrThrow(static_cast<int32_t>(i));
  }
  return addParts(text, static_cast<int32_t>(length), positions, result, flags, lengths);
}

int splitStringBySet(const char *text, const char *separators, Table<CharString> &result,
                     int flags, Table<int32_t> *lengths) {
  if (!text || !*text || !separators || !*separators)
    return 0;
  const int64_t length = static_cast<int64_t>(std::strlen(text));
  Table<int32_t, 32> positions(32);
  // strchr would also match the terminator of separators, but text[i] is never NUL below length.
  for (int64_t i = 0; i < length; ++i)
    if (std::strchr(separators, text[i]))
      positions.appendOrThrow(static_cast<int32_t>(i));
  return addParts(text, static_cast<int32_t>(length), positions, result, flags, lengths);
}

} // namespace ZnUtils
