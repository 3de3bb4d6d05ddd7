// resolvesInside over realpath.
#include "platform/FileSystemChecks.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

namespace Pellam::Platform {

namespace {
bool real(const std::string &path, std::string &out) {
  char buffer[PATH_MAX];
  if (!::realpath(path.c_str(), buffer)) return false;
  out = buffer;
  return true;
}
} // namespace

bool resolvesInside(const char *folder, const char *path) {
  if (!folder || !*folder || !path || !*path) return false;
  std::string realFolder;
  if (!real(folder, realFolder)) return false;
  std::string probe = path;
  std::string resolved;
  // Climbs to the nearest part that exists: for /data/a/b.txt with a missing, it tries that path,
  // then /data/a, then /data. Errors other than ENOENT refuse the path.
  while (!real(probe, resolved)) {
    if (errno != ENOENT) return false;
    const size_t slash = probe.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return false;
    probe.erase(slash);
  }
  if (resolved == realFolder) return true;
  // The added slash keeps /database/x from passing as inside /data; the root already ends in one.
  const std::string prefix = realFolder == "/" ? realFolder : realFolder + "/";
  return resolved.compare(0, prefix.size(), prefix) == 0;
}

} // namespace Pellam::Platform
