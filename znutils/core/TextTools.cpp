#include "znutils/core/TextTools.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "znutils/core/platform/System.h"

namespace ZnUtils {

void replaceAll(CharString &text, const char *pattern, const char *replacement) {
  if (!pattern || !*pattern || text.empty())
    return;
  const char *source = text.ptr();
  const size_t patternLength = std::strlen(pattern);
  if (!std::strstr(source, pattern))
    return;
  std::string result;
  for (const char *p = source;;) {
    const char *hit = std::strstr(p, pattern);
    if (!hit) {
      result.append(p);
      break;
    }
    result.append(p, static_cast<size_t>(hit - p));
    if (replacement)
      result.append(replacement);
    p = hit + patternLength;
  }
  text = result.c_str();
}

void expandEnvVariables(CharString &text) {
  // A round whose value holds no '$' takes one '$' out of the text, so such
  // rounds end by themselves; only the others can repeat for ever, and only
  // they count against kMaxEnvExpansions.
  for (int round = 0; round < kMaxEnvExpansions;) {
    const char *s = text.ptr();
    if (!s)
      return;
    const char *close = std::strchr(s, '}');
    const char *open = std::strstr(s, "${");
    if (!close || !open)
      return;
    // The last "${" before the first "}" is the innermost reference.
    const char *reference = nullptr;
    for (const char *p = open; p && p < close; p = std::strstr(p + 1, "${"))
      reference = p;
    if (!reference)
      return;
    const std::string name(reference + 2, close);
    const std::string whole(reference, close + 1);
    const char *value = Platform::environmentValue(name.c_str());
    if (!value)
      value = "";
    if (whole == value)
      return; // the reference expands to itself: nothing would change
    // Bound the result before building it: a value such as A="${A}${A}"
    // would otherwise double the text on every round.
    size_t occurrences = 0;
    for (const char *p = std::strstr(s, whole.c_str()); p; p = std::strstr(p + whole.size(), whole.c_str()))
      ++occurrences;
    const size_t valueLength = std::strlen(value);
    if (valueLength > whole.size() &&
        std::strlen(s) + occurrences * (valueLength - whole.size()) > static_cast<size_t>(kMaxEnvExpandedLength))
      return;
    replaceAll(text, whole.c_str(), value);
    if (std::strchr(value, '$'))
      ++round;
  }
}

StringPair::StringPair(const char *text, char separator) {
  if (!text || !*text || separator == '\0')
    return;
  const char *hit = std::strchr(text, separator);
  if (!hit) {
    head = text;
    return;
  }
  if (hit > text)
    head.assign(text, hit - text);
  tail = hit + 1;
}

int trimWhitespace(char *buffer) {
  static const auto isSpace = [] {
    struct Set {
      bool member[256] = {};
    } set;
    for (const char *c = " \t\n\r\v\f"; *c; ++c)
      set.member[static_cast<unsigned char>(*c)] = true;
    return set;
  }();
  const size_t length = std::strlen(buffer);
  size_t begin = 0;
  while (begin < length && isSpace.member[static_cast<unsigned char>(buffer[begin])])
    ++begin;
  size_t end = length;
  while (end > begin && isSpace.member[static_cast<unsigned char>(buffer[end - 1])])
    --end;
  if (begin > 0)
    std::memmove(buffer, buffer + begin, end - begin);
  buffer[end - begin] = '\0';
  return static_cast<int>(length - (end - begin));
}

} // namespace ZnUtils
