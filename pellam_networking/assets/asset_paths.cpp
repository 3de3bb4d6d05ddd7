// Composing asset paths and keeping wire names inside their folder.
#include "pellam_networking_private/AssetPaths.h"

#include <cctype>
#include <cstring>
#include <string>

#include "znutils/core/Paths.h"

namespace Pellam::Networking {

namespace {
// Joins a base folder with a relative name and refuses results that leave that folder. When a base
// is given, composeAssetPath first has isSafeSpecificPath judge the name as text, then joins the
// two, and lastly compares the joined path with the normalised folder, so a name has to pass two
// separate checks. Names that begin with ':' take a stricter route, without separators, and end up
// as ".tmp" files.
bool isSeparator(char c) { return c == '/' || c == '\\'; }

bool hasDotDotComponent(const char *p, size_t n) {
  size_t start = 0;
  // i runs up to n itself so that the final component is closed too. For "a/.." (n = 4) start is 2
  // when i reaches 4 and the two dots are found; "a..b" is one component of length 4 and passes.
  for (size_t i = 0; i <= n; ++i) {
    if (i == n || isSeparator(p[i])) {
      if (i - start == 2 && p[start] == '.' && p[start + 1] == '.') return true;
      start = i + 1;
    }
  }
  return false;
}
} // namespace

bool isSafeSpecificPath(const char *name, size_t length) {
  if (!name || length == 0 || std::memchr(name, 0, length)) return false;
  if (name[0] == ':') {
    // Ephemeral: what is left after two characters is a plain file name.
    if (length < 3) return false;
    const char *rest = name + 2;
    const size_t n = length - 2;
    for (size_t i = 0; i < n; ++i)
      if (isSeparator(rest[i]) || rest[i] == ':') return false;
    return !(n == 1 && rest[0] == '.') && !(n == 2 && rest[0] == '.' && rest[1] == '.');
  }
  const char *p = name;
  size_t n = length;
  if (isSeparator(p[0])) { // one leading separator means "relative to the folder"
    ++p;
    --n;
  }
  // Refuses a lone "/" and a doubled one such as "//x", where a separator still leads after the
  // first is skipped.
  if (n == 0 || isSeparator(p[0])) return false;
  if (n >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]))) return false;
  return !hasDotDotComponent(p, n);
}

bool composeAssetPath(const ZnUtils::CharString &basePath, const ZnUtils::CharString &specificPath,
                      ZnUtils::CharString &out) {
  if (basePath.empty()) {
    if (specificPath.empty()) return false;
    out = specificPath;
    return true;
  }
  if (specificPath.empty()) return false;
  const char *name = specificPath.ptr();
  const size_t length = static_cast<size_t>(specificPath.length());
  if (!isSafeSpecificPath(name, length)) return false;
  std::string relative;
  if (name[0] == ':') {
    relative.assign(name + 2, length - 2);
    relative += ".tmp";
  } else {
    relative.assign(isSeparator(name[0]) ? name + 1 : name);
  }
  ZnUtils::CharString joined = ZnUtils::joinPaths(basePath.ptr(), relative.c_str());
  // The normalised result must still be below the normalised folder.
  const ZnUtils::CharString base = ZnUtils::getNormalizedPath(basePath.ptr());
  const std::string b = base.c_str();
  const std::string j = joined.c_str();
  // The trailing slash keeps siblings apart: for the folder "/data/a" the prefix is "/data/a/",
  // which "/data/ab/x" does not match.
  const std::string prefix = (!b.empty() && b.back() == '/') ? b : b + "/";
  if (j.size() <= prefix.size() || j.compare(0, prefix.size(), prefix) != 0) return false;
  out = joined;
  return true;
}

} // namespace Pellam::Networking
