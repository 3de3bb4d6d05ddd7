#include "znutils/znscene/preview/SearchPaths.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "znutils/core/FileQueries.h"
#include "znutils/core/Paths.h"
#include "znutils/core/TextTools.h"
#include "znutils/core/Utf8Conversion.h"
#include "znutils/core/platform/FileSystem.h"

namespace ZnUtils::Znscene::Preview {

namespace {

bool endsWithSeparator(const std::string &s) { return !s.empty() && (s.back() == '/' || s.back() == '\\'); }

} // namespace

bool canOpenForReading(const char *name) {
  if (!name || !*name)
    return false;
  std::FILE *f = fopenUtf8(name, "rb");
  if (!f)
    return false;
  std::fclose(f);
  // fopen accepts folders here; a folder is no scene or mesh file.
  Platform::FileStatus st;
  return Platform::statPath(name, &st) == 0 && !st.isDirectory;
}

SceneSearchPaths::SceneSearchPaths() {
  if (const char *b = std::getenv("ZUNO_SCENE_BASE_PATH"))
    base_ = b;
  if (const char *a = std::getenv("ZUNO_ASSETS_PATH"))
    assets_ = splitList(a);
}

SceneSearchPaths::SceneSearchPaths(const char *base, const char *assets) {
  if (base)
    base_ = base;
  if (assets)
    assets_ = splitList(assets);
}

std::vector<std::string> SceneSearchPaths::splitList(const char *value) {
  std::vector<std::string> out;
  if (!value)
    return out;
  const char *p = value;
  for (;;) {
    const char *semi = std::strchr(p, ';');
    if (!semi) {
      if (*p)
        out.emplace_back(p);
      break;
    }
    out.emplace_back(p, semi);
    p = semi + 1;
  }
  return out;
}

CharString SceneSearchPaths::join(const char *name, const char *folder) {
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

void SceneSearchPaths::addAssetsFolder(const char *folder) {
  if (!folder || !*folder)
    return;
  std::string entry = folder;
  if (!endsWithSeparator(entry))
    entry += '/';
  for (const std::string &e : assets_)
    if (e == entry)
      return;
  assets_.insert(assets_.begin(), entry);
}

bool SceneSearchPaths::findInAssets(CharString &path) const {
  const char *text = path.c_str();
  const size_t n = std::strlen(text);
  const bool hasDrive = n >= 2 && text[1] == ':';
  const char *slash = std::strrchr(text, '/');
  const char *back = std::strrchr(text, '\\');
  const char *last = slash;
  if (back && (!last || back > last))
    last = back;
  const char *fileName = last ? last + 1 : text;
  for (const std::string &entry : assets_) {
    if (entry.empty())
      continue;
    std::string folder = entry;
    if (!endsWithSeparator(folder))
      folder += '/';
    std::string candidate = folder + fileName;
    if (canOpenForReading(candidate.c_str())) {
      path = candidate.c_str();
      return true;
    }
    if (!hasDrive) {
      candidate = folder + (*text == '/' || *text == '\\' ? text + 1 : text);
      if (canOpenForReading(candidate.c_str())) {
        path = candidate.c_str();
        return true;
      }
    }
  }
  return false;
}

bool SceneSearchPaths::resolve(CharString &path) const {
  if (!path.c_str() || !*path.c_str())
    return false;
  CharString name = path;
  expandEnvVariables(name);
  if (!name.c_str())
    return false;
  if (isRelativePath(name) && !base_.empty()) {
    CharString candidate = join(name.c_str(), base_.c_str());
    if (canOpenForReading(candidate.c_str())) {
      path = candidate;
      return true;
    }
  }
  if (canOpenForReading(name.c_str())) {
    path = name;
    return true;
  }
  if (!assets_.empty() && !assets_.front().empty()) {
    CharString copy(name.c_str());
    if (findInAssets(copy)) {
      path = copy;
      return true;
    }
  }
  return false;
}

SceneFileInfo::SceneFileInfo(const char *name, const SceneSearchPaths &paths) : path(name) {
  found = paths.resolve(path);
  if (found) {
    time = getFileTime(path.c_str());
    size = getFileSize(path.c_str());
  }
}

} // namespace ZnUtils::Znscene::Preview
