/*
 * Builds output names in a std::string and copies them into the caller's buffer through store,
 * which cuts at size. makeFrameFileName turns the frame into text, then either replaces the '#'
 * characters or, with none in the file-name part, inserts the number before the extension. Both
 * slash kinds count as separators on every platform.
 */
#include "znutils/core/FrameFileNames.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace ZnUtils {
namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Copies text into result within size bytes; true when it had to be cut.
bool store(char *result, int64_t size, const std::string &text) {
  if (size <= 0) return !text.empty();
  const size_t room = static_cast<size_t>(size - 1);
  const size_t count = text.size() < room ? text.size() : room;
  std::memcpy(result, text.data(), count);
  result[count] = '\0';
  return count < text.size();
}

size_t fileNameStart(const char *name) {
  size_t start = 0;
  for (size_t i = 0; name[i] != '\0'; ++i) {
    if (isSeparator(name[i])) start = i + 1;
  }
  return start;
}

} // namespace

void insertBeforeExtension(const char *name, const char *text, char *result, int64_t size,
                           bool dot) {
  const char *last = nullptr;
  for (const char *p = name; *p; ++p) {
    // A separator after the last dot takes its place, so dir.v2/out has no extension and the text
    // goes at its end.
    if (*p == '.' || isSeparator(*p)) last = p;
  }
  std::string out;
  // A dot at the very start of name does not begin an extension.
  if (last && *last == '.' && last > name) {
    out.assign(name, last);
    if (dot && last[-1] != '.') out += '.';
    out += text;
    out += last;
  } else {
    out = std::string(name) + text;
  }
  store(result, size, out);
}

int32_t replacePattern(char *result, int64_t size, const char *source, const char *pattern,
                       const char *text, bool dot) {
  const size_t patternLength = std::strlen(pattern);
  const size_t sourceLength = std::strlen(source);
  if (patternLength == 0) return store(result, size, source) ? 1 : 0;
  if (sourceLength < patternLength) {
    store(result, size, std::string());
    return 0;
  }
  const size_t nameStart = fileNameStart(source);
  std::string out(source, nameStart);
  bool replaced = false;
  // Text goes to out only, so inserted text is not searched again; x## with text 07 and dot set
  // gives x.07.07.
  for (size_t i = nameStart; i < sourceLength;) {
    if (std::strncmp(source + i, pattern, patternLength) == 0) {
      if (dot && i > nameStart && source[i - 1] != '.') out += '.';
      out += text;
      i += patternLength;
      replaced = true;
    } else {
      out += source[i++];
    }
  }
  const bool cut = store(result, size, out);
  return replaced || cut ? 1 : 0;
}

void makeFrameFileName(const char *pattern, int32_t padding, int32_t frame, char *result,
                       int64_t size, bool dot) {
  if (!result) return;
  if (!pattern) {
    store(result, size, std::string());
    return;
  }
  // A '#' in a folder name must not count, since replacePattern would pass over it and the number
  // would be lost.
  const bool hasHash = std::strchr(pattern + fileNameStart(pattern), '#') != nullptr;
  if (padding <= 0) {
    replacePattern(result, size, pattern, "#", "", false);
    return;
  }
  // The number text lives in 32 bytes: wider paddings are clamped.
  char format[16];
  char number[32];
  // Padding 4 builds %04i, a minimum width that includes the sign: 7 gives 0007, -7 gives -007 and
  // 12345 stays whole.
  std::snprintf(format, sizeof format, "%%0%ii", padding > 30 ? 30 : padding);
  std::snprintf(number, sizeof number, format, frame);
  if (hasHash)
    replacePattern(result, size, pattern, "#", number, dot);
  else
    insertBeforeExtension(pattern, number, result, size, dot);
}

} // namespace ZnUtils
