/*
 * Reads the name into a local buffer first, so the caller's buffer is written only when the whole
 * name and its NUL fit.
 */
#include "plugins/farmlink/platform/HostName.h"

#include <unistd.h>

#include <cctype>
#include <cstring>

namespace Farmlink::Platform {

int readComputerName(char *buffer, uint32_t *size) {
  if (!buffer || !size || *size == 0)
    return -1;
  // A truncated name may come back unterminated; the last zero byte, withheld from gethostname,
  // ends it.
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == 0 ||
      std::strlen(name) + 1 > *size) {
    *size = 0;
    return -1;
  }
  const size_t n = std::strlen(name);
  for (size_t i = 0; i < n; ++i)
    buffer[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
  buffer[n] = 0;
  *size = static_cast<uint32_t>(n + 1);
  return 0;
}

} // namespace Farmlink::Platform
