// The asset cache folder. Its default place is a shared temporary folder,
// where another user may have made an entry of that name first (a symlink
// into their own tree, or a folder they can read or write): an existing
// entry is used only when it is a real directory of this user that nobody
// else may enter, and a new one is made for this user alone.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zuno/dr/Services.h"

namespace Zuno {

namespace {

constexpr const char *kContext = "assetsCacheFolder";

std::string defaultFolderName() {
  const char *configured = std::getenv("ZUNO_ASSETS_CACHE_FOLDER");
  if (configured && *configured)
    return configured;
  const char *tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/zuno_assets_" +
         std::to_string(static_cast<unsigned>(geteuid()));
}

} // namespace

ZnUtils::ErrorCode prepareAssetsCacheFolder(std::string &folder, bool create) {
  folder = defaultFolderName();
  const char *name = folder.c_str();
  bool made = false;
  if (create) {
    if (mkdir(name, 0700) == 0)
      made = true;
    else if (errno != EEXIST)
      return ZnUtils::ErrorCode(kContext, errno, "Cannot create the asset cache folder %s: %s", name,
                                std::strerror(errno));
  }
  struct stat st;
  if (lstat(name, &st) != 0) {
    if (!create && errno == ENOENT)
      return {}; // not made yet: there is nothing in it
    return ZnUtils::ErrorCode(kContext, errno, "Cannot examine the asset cache folder %s: %s", name,
                              std::strerror(errno));
  }
  if (!S_ISDIR(st.st_mode))
    return ZnUtils::ErrorCode(kContext, -1, "The asset cache folder %s is not a directory (%s); refused", name,
                              S_ISLNK(st.st_mode) ? "a symbolic link" : "another kind of file");
  if (st.st_uid != geteuid())
    return ZnUtils::ErrorCode(kContext, -1, "The asset cache folder %s belongs to user %u, not to this user (%u); refused",
                              name, static_cast<unsigned>(st.st_uid), static_cast<unsigned>(geteuid()));
  if ((st.st_mode & 07777) != 0700) {
    // A folder made just now may lack bits the umask took away.
    if (!made || chmod(name, 0700) != 0)
      return ZnUtils::ErrorCode(kContext, -1, "The asset cache folder %s has mode %04o, not 0700; refused", name,
                                static_cast<unsigned>(st.st_mode & 07777));
  }
  return {};
}

bool getAssetsCacheFolder(char *buffer, int size, bool create) {
  if (!buffer || size <= 0)
    return false;
  std::string folder;
  if (prepareAssetsCacheFolder(folder, create))
    return false;
  if (folder.size() >= static_cast<size_t>(size) || folder.size() >= 1024)
    return false;
  std::memcpy(buffer, folder.c_str(), folder.size() + 1);
  return true;
}

} // namespace Zuno
