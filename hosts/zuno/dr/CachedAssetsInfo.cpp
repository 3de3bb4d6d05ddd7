/*
 * Prepares the asset cache folder, records access times by path, and deletes cached files that
 * exceed a limit on age or total size. The limits work on the file list the caller passes and on
 * each file's size and modification time on disk.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>

#include "zuno/dr/RendererObjects.h"
#include "zuno/dr/Services.h"

namespace Zuno {

CachedAssetsInfo::CachedAssetsInfo() = default;
CachedAssetsInfo::~CachedAssetsInfo() = default;

ZnUtils::ErrorCode CachedAssetsInfo::init(int controlPort, ProgressCallback *log) {
  std::lock_guard<std::mutex> guard(lock_);
  port_ = controlPort;
  std::string folder;
  if (ZnUtils::ErrorCode error = prepareAssetsCacheFolder(folder, true))
    return error;
  if (log)
    log->debug("Asset cache folder %s (port %05d)", folder.c_str(), controlPort);
  return {};
}

void CachedAssetsInfo::setAccessTime(const char *path, int64_t time) {
  if (!path)
    return;
  std::lock_guard<std::mutex> guard(lock_);
  // A time of 0 means now.
  access_[path] = time ? time : static_cast<int64_t>(std::time(nullptr));
}

void CachedAssetsInfo::applyAssetsCacheLimitations(ProgressCallback *log,
                                                   const std::vector<std::string> &files,
                                                   CacheLimitType type, float limit) {
  struct Entry {
    std::string path;
    int64_t size;
    int64_t time;
  };
  std::vector<Entry> entries;
  int64_t total = 0;
  for (const std::string &f : files) {
    struct stat st;
    // Missing files and anything but regular files are neither counted nor removed.
    if (stat(f.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
      continue;
    entries.push_back({f, st.st_size, st.st_mtime});
    total += st.st_size;
  }
  // Oldest first, so a size limit gives up the oldest files: with 0.6, 0.5 and 0.3 GiB and a limit
  // of 1, only the first goes, as the remaining 0.8 fits.
  std::sort(entries.begin(), entries.end(),
            [](const Entry &a, const Entry &b) { return a.time < b.time; });
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  for (const Entry &e : entries) {
    bool remove = false;
    // limit is in hours here: 2 means older than 7200 seconds.
    if (type == CacheLimitType::Age)
      remove = static_cast<double>(now - e.time) > static_cast<double>(limit) * 3600.0;
    else if (type == CacheLimitType::SizeGb)
      remove = static_cast<double>(total) > static_cast<double>(limit) * 1073741824.0;
    if (!remove)
      continue;
    if (unlink(e.path.c_str()) == 0) {
      // A file that could not be deleted still counts, so newer files may go in its place.
      total -= e.size;
      if (log)
        log->info("Cached asset \"%s\" removed by the cache limit", e.path.c_str());
    }
  }
}

} // namespace Zuno
