/*
 * Turns the name a scene gives for a file into a path that opens. resolveSceneFilePath drives the
 * search and stops at the first candidate canOpenForReading accepts; SceneFileInfo adds the time
 * and size. The asset folders sit in a process-wide table, split from the environment variable
 * when a search first needs it. addAssetsSearchPath changes the variable and empties the table, so
 * the next search that gets as far as the asset folders splits it again.
 */
#include "znutils/znscene/preview/SearchPaths.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "znutils/core/FileQueries.h"
#include "znutils/core/Format.h"
#include "znutils/core/Paths.h"
#include "znutils/core/TextTools.h"
#include "znutils/core/Utf8Conversion.h"
#include "znutils/core/platform/FileSystem.h"
#include "znutils/core/platform/System.h"
#include "znutils/core/platform/ThreadPrimitives.h"

namespace ZnUtils::Znscene::Preview {

namespace {

constexpr const char *kBaseVariable = "ZUNO_SCENE_BASE_PATH";
constexpr const char *kAssetsVariable = "ZUNO_ASSETS_PATH";
constexpr size_t kEnvironmentBuffer = 32767;
constexpr size_t kCandidateBuffer = 2048;

// The folders of ZUNO_ASSETS_PATH in order, an empty text standing for an
// empty part of the list. An unset variable leaves one empty entry, which
// marks the table as read.
std::vector<std::string> assetsSearchPaths;

Platform::CriticalSection &assetsSearchPathsLock() {
  static Platform::CriticalSection lock;
  return lock;
}

bool endsWithSeparator(const std::string &s) { return !s.empty() && (s.back() == '/' || s.back() == '\\'); }

} // namespace

bool canOpenForReading(const char *name) {
  if (!name || !*name)
    return false;
  std::FILE *f = fopenUtf8(name, "rb");
  if (!f)
    return false;
  std::fclose(f);
  // fopen opens folders here; a folder is no scene or mesh file.
  Platform::FileStatus st;
  return Platform::statPath(name, &st) == 0 && !st.isDirectory;
}

// Folder "/s" and name "a/b.x" give "/s/a/b.x". A separator is added where the folder lacks one,
// and one leading separator of the name is dropped to keep the join from doubling it.
CharString joinSearchPath(const char *name, const char *folder) {
  CharString n(name);
  if (!folder || !*folder || !isRelativePath(n))
    return n;
  std::string s = folder;
  if (!endsWithSeparator(s))
    s += '/';
  const char *rest = name ? name : "";
  if (*rest == '/' || *rest == '\\')
    ++rest;
  s += rest;
  return CharString(s.c_str());
}

void addAssetsSearchPath(const char *folder) {
  if (!folder || !*folder)
    return;
  // Folder "/a" with the variable at "b;c" makes "/a/;b;c", so the new folder is searched before
  // the older ones.
  std::string entry = std::string(folder) + "/;";
  if (const char *current = Platform::environmentValue(kAssetsVariable)) {
    if (std::strstr(current, entry.c_str()))
      return;
    entry += current;
  }
  std::vector<char> buffer(kEnvironmentBuffer);
  snprintfTruncate(buffer.data(), int64_t(buffer.size()), "%s", entry.c_str());
  Platform::setEnvironmentValue(kAssetsVariable, buffer.data());
  assetsSearchPaths.clear();
}

// A table with at least one entry counts as read and is left alone. The text "a;;b" gives three
// entries, the middle one empty, and "a;b;" gives two.
void loadAssetsSearchPaths() {
  std::lock_guard<Platform::CriticalSection> hold(assetsSearchPathsLock());
  if (!assetsSearchPaths.empty())
    return;
  const char *value = Platform::environmentValue(kAssetsVariable);
  if (!value) {
    assetsSearchPaths.emplace_back();
    return;
  }
  // Every ';' ends one entry; an empty text after the last one adds none.
  const char *p = value;
  while (const char *semi = std::strchr(p, ';')) {
    assetsSearchPaths.emplace_back(p, semi);
    p = semi + 1;
  }
  if (*p)
    assetsSearchPaths.emplace_back(p);
}

// For "sub/a.x" and folder "/lib" the bare file name goes first, as "/lib/a.x", then the whole
// text, as "/lib/sub/a.x". A name with ':' as its second character, such as "C:/sub/a.x", gets
// just the first try, since a drive cannot follow a folder.
bool findInAssetsSearchPaths(CharString &path) {
  const char *text = path.c_str() ? path.c_str() : "";
  const bool hasDrive = std::strlen(text) >= 2 && text[1] == ':';
  const char *slash = std::strrchr(text, '/');
  const char *back = std::strrchr(text, '\\');
  const char *last = slash;
  if (back && (!last || back > last))
    last = back;
  const char *fileName = last ? last + 1 : text;
  // Candidates are assembled in a buffer of kCandidateBuffer characters.
  const auto candidate = [](const std::string &folder, const char *tail) {
    std::string s = folder + tail;
    if (s.size() > kCandidateBuffer - 1)
      s.resize(kCandidateBuffer - 1);
    return s;
  };
  for (const std::string &entry : assetsSearchPaths) {
    // Without this skip an empty entry would get a '/' appended below and the search would look in
    // the root folder.
    if (entry.empty())
      continue;
    std::string folder = entry.substr(0, kCandidateBuffer - 1);
    if (!endsWithSeparator(folder))
      folder += '/';
    std::string name = candidate(folder, fileName);
    if (canOpenForReading(name.c_str())) {
      path = name.c_str();
      return true;
    }
    if (!hasDrive) {
      name = candidate(folder, text);
      if (canOpenForReading(name.c_str())) {
        path = name.c_str();
        return true;
      }
    }
  }
  return false;
}

bool resolveSceneFilePath(CharString &path) {
  if (!path.c_str() || !*path.c_str())
    return false;
  // Variables are expanded in a copy, so path keeps its original text when each step fails.
  CharString name = path;
  expandEnvVariables(name);
  const char *base = Platform::environmentValue(kBaseVariable);
  if (isRelativePath(name) && base && *base) {
    CharString candidate = joinSearchPath(name.c_str(), base);
    if (canOpenForReading(candidate.c_str())) {
      path = candidate;
      return true;
    }
  }
  if (canOpenForReading(name.c_str())) {
    path = name;
    return true;
  }
  loadAssetsSearchPaths();
  // An unset variable leaves an empty first entry, and then there is no folder to search.
  if (!assetsSearchPaths.empty() && !assetsSearchPaths.front().empty()) {
    CharString copy(name.c_str());
    if (findInAssetsSearchPaths(copy)) {
      path = copy;
      return true;
    }
  }
  return false;
}

SceneFileInfo::SceneFileInfo(const char *name) : path(name) {
  found = resolveSceneFilePath(path);
  if (found) {
    // Both are read from the resolved path, not from the name passed in.
    time = uint64_t(getFileTime(path.c_str()));
    size = uint64_t(getFileSize(path.c_str()));
  }
}

} // namespace ZnUtils::Znscene::Preview
