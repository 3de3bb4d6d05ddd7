/*
 * Wraps POSIX calls for directories, deletion, timestamps and lengths, and does path and text work
 * purely on strings. getNormalizedPath is the centre of the path half: it splits on either slash
 * and rebuilds the components, and joinPaths runs its inputs and the joined result through it.
 * replaceAll does the substitution for expandEnvVariables, one reference per round. Depending on
 * the function, a failure comes back as an ErrorCode, an errno value, -1, 0 or false.
 */
#include "plugins/farmlink/util/FileOps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "znutils/core/Format.h"

namespace Farmlink {

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }
bool isDrive(const std::string &c) {
  return c.size() == 2 && c[1] == ':' &&
         ((c[0] >= 'A' && c[0] <= 'Z') || (c[0] >= 'a' && c[0] <= 'z'));
}

} // namespace

ZnUtils::ErrorCode createPathImpl(const char *path, bool lastIsDirectory) {
  if (!path || !*path)
    return ZnUtils::ErrorCode("createPathImpl", -1, "Empty string argument");
  const size_t length = std::strlen(path);
  if (length >= static_cast<size_t>(kMaxPath))
    return ZnUtils::ErrorCode("createPathImpl", -1, "Path length exceeds MAX_PATH");
  std::string p(path);
  for (char &c : p)
    if (c == '\\')
      c = '/';
  // Leading separators are skipped, so the root itself is never tested or created.
  size_t i = 0;
  while (i < p.size() && p[i] == '/')
    ++i;
  // Holds the first errno of a run of failures. A deeper directory that exists or can be created
  // clears it, so a parent that could not be made counts only if nothing below it worked either.
  int failure = 0;
  size_t failedAt = 0;
  // For "a/b/f" the loop handles "a" at index 1 and "a/b" at index 3; "f" is made only when
  // lastIsDirectory is true.
  for (; i < p.size(); ++i) {
    const bool last = i + 1 == p.size();
    if (p[i] != '/' && !(last && lastIsDirectory))
      continue;
    // The prefix up to and including this character names the directory
    // in messages; the system calls take it without the separator.
    const std::string prefix = p.substr(0, p[i] == '/' ? i : i + 1);
    // A doubled separator gives a prefix such as "a/", whose directory the previous step has
    // already handled.
    if (prefix.empty() || prefix.back() == '/')
      continue;
    const size_t shown = i + 1;
    struct stat st;
    if (stat(prefix.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode))
        return ZnUtils::ErrorCode("createPathImpl", 183, "%s already exists, but is not a valid directory",
                                  p.substr(0, shown).c_str());
      failure = 0;
      continue;
    }
    // EEXIST counts as success because another process may create the directory between the stat
    // and this call.
    if (mkdir(prefix.c_str(), 0700) == 0 || errno == EEXIST) {
      failure = 0;
    } else if (failure == 0) {
      failure = errno;
      failedAt = shown;
    }
  }
  if (failure) {
    const ZnUtils::CharString text = ZnUtils::getSystemErrorText(static_cast<uint32_t>(failure));
    return ZnUtils::ErrorCode("createPathImpl", failure, "%s %s", p.substr(0, failedAt).c_str(),
                              text.c_str());
  }
  return {};
}

ZnUtils::ErrorCode createPath(const char *path) { return createPathImpl(path, false); }

// A null path is treated as ENOENT, so with missingIsFine it succeeds just like a file that is
// gone.
ZnUtils::ErrorCode deleteFileImpl(const char *path, bool missingIsFine) {
  if (path && unlink(path) == 0)
    return {};
  const int e = path ? errno : ENOENT;
  if (missingIsFine && e == ENOENT)
    return {};
  const ZnUtils::CharString text = ZnUtils::getSystemErrorText(static_cast<uint32_t>(e));
  return ZnUtils::ErrorCode("deleteFileImpl", e, "%s", text.c_str());
}

ZnUtils::ErrorCode deleteFile(const char *path) { return deleteFileImpl(path, true); }

// Collects the non-empty components first, then resolves them with out as a stack. For
// "/a/./b/../c" it pushes a and b, pops b at "..", pushes c and returns "/a/c".
ZnUtils::CharString getNormalizedPath(const char *path) {
  if (!path || !*path)
    return ZnUtils::CharString("");
  const bool network = isSeparator(path[0]) && isSeparator(path[1]);
  const bool rooted = !network && isSeparator(path[0]);
  std::vector<std::string> parts;
  {
    std::string current;
    for (const char *p = path; *p; ++p) {
      if (isSeparator(*p)) {
        if (!current.empty())
          parts.push_back(current);
        current.clear();
      } else {
        current += *p;
      }
    }
    if (!current.empty())
      parts.push_back(current);
  }
  const bool relative = !network && !rooted;
  std::vector<std::string> out;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string &c = parts[i];
    const bool last = i + 1 == parts.size();
    if (c == ".") {
      if (i == 0 && relative)
        out.push_back(c); // a leading "./" stays
      continue;
    }
    if (c == "..") {
      if (out.empty()) {
        if (relative)
          out.push_back(c); // nothing above the root of a rooted path
        continue;
      }
      const std::string &previous = out.back();
      // A kept ".." or leading "." names no folder that could be popped, so "../../x" keeps both
      // of its steps up.
      if (previous == ".." || (previous == "." && out.size() == 1)) {
        out.push_back(c);
        continue;
      }
      if (out.size() == 1 && relative && !isDrive(previous)) {
        // The first component of a relative path stays; a final ".." with it.
        if (last)
          out.push_back(c);
        continue;
      }
      // A drive is a root: "C:/.." stays "C:".
      if (out.size() == 1 && isDrive(previous))
        continue;
      out.pop_back();
      continue;
    }
    out.push_back(c);
  }
  std::string result = network ? "//" : (rooted ? "/" : "");
  for (size_t i = 0; i < out.size(); ++i) {
    if (i)
      result += '/';
    result += out[i];
  }
  return ZnUtils::CharString(result.c_str());
}

bool isRelativePath(const char *path) {
  if (!path || !*path)
    return true;
  if (isSeparator(path[0]))
    return false;
  // Testing path[1] first proves that two characters exist before the two-character string is
  // built.
  return !(path[1] == ':' && isDrive(std::string(path, 2)));
}

bool hasParentComponent(const char *path) {
  if (!path)
    return false;
  const char *start = path;
  // The terminator ends a component just as a separator does, so a final ".." is found too. The
  // length test keeps names such as "..b" from matching.
  for (const char *p = path;; ++p) {
    if (*p == 0 || isSeparator(*p)) {
      if (p - start == 2 && start[0] == '.' && start[1] == '.')
        return true;
      if (*p == 0)
        return false;
      start = p + 1;
    }
  }
}

ZnUtils::CharString joinPaths(const char *base, const char *relative) {
  if (!base || !*base)
    return getNormalizedPath(relative);
  if (!relative || !*relative)
    return getNormalizedPath(base);
  const ZnUtils::CharString b = getNormalizedPath(base);
  const ZnUtils::CharString r = getNormalizedPath(relative);
  // A rooted or drive path replaces the base instead of being appended to it.
  if (!isRelativePath(r.c_str()))
    return r;
  std::string joined = b.c_str();
  joined += '/';
  joined += r.c_str();
  // Normalising again folds a leading ".." of the second part into the base: "/a/b" and "../c"
  // give "/a/c".
  return getNormalizedPath(joined.c_str());
}

bool fileExists(const char *path) {
  struct stat st;
  return path && stat(path, &st) == 0;
}

int statFile(FileStat *out, const char *path) {
  struct stat st;
  if (!path || stat(path, &st) != 0)
    return errno ? errno : 22;
  out->size = st.st_size;
  out->modified = st.st_mtime;
  out->accessed = st.st_atime;
  out->changed = st.st_ctime;
  return 0;
}

int64_t getFileTime(const char *path) {
  FileStat s;
  if (!path || !*path || statFile(&s, path) != 0)
    return 0;
  return s.modified;
}

int64_t getStreamLength(FILE *file) {
  if (!file)
    return -1;
  // The length comes from the descriptor, so the stream position is untouched, but bytes still in
  // the stdio buffer are not counted.
  const int fd = fileno(file);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0)
    return -1;
  return st.st_size;
}

bool setFileTime(const char *path, int64_t seconds) {
  if (!path)
    return false;
  timespec times[2];
  // utimensat takes the access time first and the modification time second; UTIME_OMIT leaves the
  // former as it is.
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(seconds);
  times[1].tv_nsec = 0;
  return utimensat(AT_FDCWD, path, times, 0) == 0;
}

// Builds the result in a separate string and assigns it last, since s points into text during the
// scan. Inserted text is not searched again, so replacing "a" by "aa" ends. A null replacement
// deletes the matches.
void replaceAll(ZnUtils::CharString &text, const char *search, const char *replacement) {
  if (!text.ptr() || !search || !*search)
    return;
  const char *s = text.ptr();
  const size_t n = std::strlen(search);
  std::string out;
  for (;;) {
    const char *hit = std::strstr(s, search);
    if (!hit) {
      out += s;
      break;
    }
    out.append(s, static_cast<size_t>(hit - s));
    out += replacement ? replacement : "";
    s = hit + n;
  }
  text = out.c_str();
}

void expandEnvVariables(ZnUtils::CharString &text) {
  // Innermost reference first: the last "${" before the first "}". Repeated
  // until the text no longer changes.
  while (text.ptr()) {
    const std::string t = text.c_str();
    const size_t close = t.find('}');
    if (close == std::string::npos || t.find("${") == std::string::npos || close == 0)
      return;
    // Searching back from the first "}" finds the innermost reference: in "${A_${B}}" the brace at
    // 7 pairs with the "${" at 4, so B is expanded before the outer name is read. The earlier test
    // for close == 0 keeps close - 1 from wrapping.
    const size_t open = t.rfind("${", close - 1);
    if (open == std::string::npos)
      return;
    const std::string name = t.substr(open + 2, close - open - 2);
    const char *value = std::getenv(name.c_str());
    const std::string reference = t.substr(open, close - open + 1);
    replaceAll(text, reference.c_str(), value ? value : "");
    // A variable whose value is its own reference leaves the text unchanged; without this test the
    // loop would not end.
    if (t == text.c_str())
      return;
  }
}

} // namespace Farmlink
