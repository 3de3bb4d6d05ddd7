/*
 * Answers both queries through stat, which follows symbolic links; a name that is null or cannot
 * be queried gives false.
 */
#include "znutils/core/platform/FileIdentity.h"

#include <sys/stat.h>

namespace ZnUtils {

bool isSameFile(const char *a, const char *b) {
  struct stat sa, sb;
  if (!a || !b || stat(a, &sa) != 0 || stat(b, &sb) != 0)
    return false;
  // Inode numbers are unique only within one device, so both must match.
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool isSpecialFile(const char *name) {
  struct stat s;
  return name && stat(name, &s) == 0 && !S_ISREG(s.st_mode);
}

} // namespace ZnUtils
