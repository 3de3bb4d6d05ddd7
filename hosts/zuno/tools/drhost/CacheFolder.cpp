/*
 * Picks a server's asset cache folder, publishes it through the environment and removes it at the
 * end unless it was there before or is to be kept. The object must be built before the folder is
 * made, or it would count as an earlier one and stay. The default control port is read here too.
 */
#include "CacheFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace DrHost {

ServerCacheFolder::ServerCacheFolder(int port, bool keep) : keep_(keep) {
  const char *configured = std::getenv("ZUNO_ASSETS_CACHE_FOLDER");
  if (configured && *configured) {
    path_ = configured;
  } else {
    const char *tmp = std::getenv("TMPDIR");
    // User 1000 on port 20204 gets /tmp/zuno_assets_1000_20204, so servers on different ports do
    // not share a folder.
    path_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/zuno_assets_" +
            std::to_string(static_cast<unsigned>(geteuid())) + "_" + std::to_string(port);
    setenv("ZUNO_ASSETS_CACHE_FOLDER", path_.c_str(), 1);
  }
  struct stat st;
  // lstat also finds a dangling link, which then counts as existing and is left alone.
  existed_ = lstat(path_.c_str(), &st) == 0;
}

ServerCacheFolder::~ServerCacheFolder() {
  if (existed_ || keep_)
    return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

int defaultControlPort() {
  const char *v = std::getenv("ZUNO_DR_CONTROLPORT");
  int port = 0;
  if (v && *v) {
    const char *end = v + std::strlen(v);
    const auto [stop, error] = std::from_chars(v, end, port);
    // Values such as "80x", "0" or "70000" fall through to the default.
    if (error == std::errc() && stop == end && port > 0 && port < 65536)
      return port;
  }
  return 20204;
}

} // namespace DrHost
