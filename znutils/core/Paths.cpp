/*
 * Rewrites path text without touching the file system. Most queries first run their input through
 * normalized, which unifies separators and collapses runs, and then resolveDotSegments, which
 * works on the segments between them. The directory, name and extension functions can therefore
 * search for '/' alone. The last three functions instead edit a caller's buffer in place, and two
 * of them are bounded by its size.
 */
#include "znutils/core/Paths.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "znutils/core/Format.h"

namespace ZnUtils {
namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Normalised paths use the system's separator; a backslash is accepted on input.
constexpr char kSep = '/';
constexpr const char *kSepText = "/";

CharString toCharString(const std::string &text) { return CharString(text.c_str()); }

// Leading separators kept by normalisation: two for a double start, one for
// a single one, nothing otherwise.
size_t prefixLength(std::string_view path) {
  if (path.size() >= 2 && path[0] == kSep && path[1] == kSep) return 2;
  return !path.empty() && path[0] == kSep ? 1 : 0;
}

// Splits the text after the leading separators into views, filters them into kept, and joins those
// with single separators. The views point into path, so its storage must live until the result is
// built.
std::string resolveDotSegments(std::string_view path) {
  const size_t prefix = prefixLength(path);
  std::string_view rest = path.substr(prefix);
  std::vector<std::string_view> segments;
  // The <= lets a start at the very end add one more, empty segment, which is how a final
  // separator is noticed: "a/" gives "a" and "".
  for (size_t start = 0; start <= rest.size();) {
    size_t end = rest.find(kSep, start);
    if (end == std::string_view::npos) end = rest.size();
    segments.push_back(rest.substr(start, end - start));
    start = end + 1;
  }
  // A final separator ends the text with an empty segment; it is dropped.
  const bool trailingSeparator = segments.size() > 1 && segments.back().empty();
  if (trailingSeparator) segments.pop_back();

  std::vector<std::string_view> kept;
  for (size_t i = 0; i < segments.size(); ++i) {
    const std::string_view segment = segments[i];
    const bool followedBySeparator = i + 1 < segments.size() || trailingSeparator;
    if (segment.empty()) continue;
    if (segment == ".") {
      // A leading "./" of a relative path stays; a lone "." too.
      if (kept.empty() && prefix == 0 && (followedBySeparator || segments.size() == 1))
        kept.push_back(segment);
      continue;
    }
    // A ".." removes the ordinary segment before it, so "/a/b/../c" becomes "/a/c". With nothing
    // before it, or only another "..", it is kept: "../../x" stays as it is.
    if (segment == ".." && !kept.empty() && kept.back() != "..") {
      const bool previousIsFirst = kept.size() == 1 && prefix == 0;
      if (!previousIsFirst)
        kept.pop_back();
      else if (!followedBySeparator)
        kept.push_back(segment); // "a\.." stays
      continue;
    }
    kept.push_back(segment);
  }
  std::string result(path.substr(0, prefix));
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) result += kSep;
    result += kept[i];
  }
  return result;
}

std::string normalized(const char *text) {
  std::string result;
  if (!text) return result;
  size_t i = 0;
  // text[1] is read only when text[0] is a separator, so a one-character or empty text is not
  // overrun. The pair is copied here because the loop would collapse it; a third separator is then
  // dropped, and "///a" becomes "//a".
  if (isSeparator(text[0]) && isSeparator(text[1])) {
    result = std::string(2, kSep);
    i = 2;
  }
  for (; text[i] != '\0'; ++i) {
    if (isSeparator(text[i])) {
      if (!result.empty() && result.back() == kSep) continue;
      result += kSep;
    } else {
      result += text[i];
    }
  }
  return resolveDotSegments(result);
}

} // namespace

CharString getNormalizedPath(const char *text) { return toCharString(normalized(text)); }

// Backslashes are ordinary characters here, so they must be converted beforehand. The new text is
// complete before path is assigned, since the views refer to the old one.
void normalizePath(CharString &path) {
  path = toCharString(resolveDotSegments(path.c_str()));
}

CharString getFileDirectory(const char *path) {
  std::string text = normalized(path);
  size_t last = text.rfind(kSep);
  if (last == std::string::npos) return CharString("");
  // The root folder itself stays a folder rather than becoming "".
  if (last == 0) return CharString(kSepText);
  return toCharString(text.substr(0, last));
}

// Normalising removes a final separator first, so "a/b/" yields "b" and not an empty name.
CharString getFileName(const char *path) {
  std::string text = normalized(path);
  size_t last = text.rfind(kSep);
  return toCharString(last == std::string::npos ? text : text.substr(last + 1));
}

CharString getFileExtension(const char *path) {
  std::string text = normalized(path);
  size_t last = text.rfind(kSep);
  // The dot is searched for in the name only, so "a.b/c" has no extension; "x.tar.gz" gives "gz".
  std::string name = last == std::string::npos ? text : text.substr(last + 1);
  size_t dot = name.rfind('.');
  return toCharString(dot == std::string::npos ? std::string() : name.substr(dot + 1));
}

bool isAbsolutePath(const char *text) {
  if (!text || !*text) return false;
  if (text[1] == ':') return true;
  // Linux: one leading separator names the root.
  return isSeparator(text[0]);
}

bool isRelativePath(const CharString &path) { return !isAbsolutePath(path.ptr()); }

CharString joinPaths(const char *base, const char *relative) {
  if (!base || !*base) return getNormalizedPath(relative);
  if (!relative || !*relative) return getNormalizedPath(base);
  if (isAbsolutePath(relative)) return getNormalizedPath(relative);
  // The joined text is normalised again so that dot segments of relative can act on base: "a/b"
  // and "../c" give "a/b/../c", then "a/c".
  std::string joined = normalized(base) + kSepText + normalized(relative);
  return getNormalizedPath(joined.c_str());
}

// Works in place, as write never overtakes read. A separator that is converted and then dropped
// counts twice: "a", two backslashes and "b" with '/' become "a/b" and return 3.
int32_t normalizeSlashes(char *text, char separator) {
  if (separator == 0) separator = kSep;
  int32_t changes = 0;
  size_t write = 0;
  for (size_t read = 0; text[read] != '\0'; ++read) {
    char c = text[read];
    if (isSeparator(c) || c == separator) {
      if (c != separator) ++changes;
      c = separator;
      // Runs collapse, but a pair at the very start survives.
      if (write >= 2 && text[write - 1] == separator) {
        ++changes;
        continue;
      }
    }
    text[write++] = c;
  }
  text[write] = '\0';
  return changes;
}

void stripTrailingSeparators(char *buffer, int64_t size) {
  if (size <= 0) return;
  // strnlen keeps the scan inside the buffer even when no terminator is present.
  size_t length = strnlen(buffer, static_cast<size_t>(size));
  while (length > 1 && isSeparator(buffer[length - 1])) buffer[--length] = '\0';
}

void appendPathComponent(char *buffer, const char *name, int64_t size) {
  if (size <= 0) return;
  size_t length = strnlen(buffer, static_cast<size_t>(size));
  // No terminator within size means there is no end to append at, so the buffer is left alone.
  if (length == static_cast<size_t>(size)) return;
  const bool haveName = name && *name;
  if (length > 0 && !isSeparator(buffer[length - 1]) && haveName) strcatBounded(buffer, size, kSepText);
  if (!haveName) return;
  // Only one leading separator is skipped: "a" with "/b" gives "a/b", and an empty buffer receives
  // just "b".
  if (isSeparator(name[0])) ++name;
  strcatBounded(buffer, size, name);
}

} // namespace ZnUtils
