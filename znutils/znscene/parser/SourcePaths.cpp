/*
 * Splits, joins and classifies paths purely as text, without asking the file system.
 */
#include "znutils/znscene/parser/SourcePaths.h"

#include <cstring>

namespace ZnUtils::SourcePaths {

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

const char *lastSeparator(const char *text) {
  const char *found = nullptr;
  for (const char *p = text; p && *p; ++p)
    if (isSeparator(*p))
      found = p;
  return found;
}

} // namespace

// "C:/a", "//host/a" and "/a" are absolute. "\a" counts as relative, since a single leading
// separator is absolute only when it is '/'.
bool isRelative(const char *path) {
  if (!path || !path[0])
    return true;
  if (path[1] == ':')
    return false;
  if (isSeparator(path[0]) && path[1] == path[0])
    return false;
  return path[0] != '/'; // a rooted POSIX path
}

CharString join(const CharString &base, const CharString &path) {
  if (base.empty() || !isRelative(path.ptr()))
    return path;
  CharString result(base);
  const char *b = base.c_str();
  // The base is known not to be empty here, so there is a last character to look at.
  if (!isSeparator(b[std::strlen(b) - 1]))
    result += "/";
  result += path;
  return result;
}

CharString directoryOf(const CharString &path) {
  const char *sep = lastSeparator(path.ptr());
  CharString result;
  if (sep) {
    // A file directly under the root yields "/", because an empty result would mean that the path
    // has no directory.
    if (sep == path.ptr())
      return CharString("/");
    result.assign(path.ptr(), sep - path.ptr());
  }
  return result;
}

CharString fileNameOf(const CharString &path) {
  const char *sep = lastSeparator(path.ptr());
  return sep ? CharString(sep + 1) : path;
}

} // namespace ZnUtils::SourcePaths
