/*
 * Scans forward with strstr, keeping the latest match, then copies a bounded, terminated tail.
 */
#include "znutils/imageio/HashText.h"

#include <cstring>

namespace ZnUtils {

int32_t extractHashText(const char *source, char *destination) {
  if (!source)
    return 0;
  static constexpr char kKey[] = "SHA-1=";
  const char *found = nullptr;
  // Restarting at p + 1 steps past the match just found, so the scan ends.
  for (const char *p = std::strstr(source, kKey); p; p = std::strstr(p + 1, kKey))
    found = p;
  if (!found)
    return 0;
  const char *text = found + sizeof kKey - 1;
  size_t n = std::strlen(text);
  if (n > 40)
    n = 40;
  std::memcpy(destination, text, n);
  destination[n] = '\0';
  return 1;
}

} // namespace ZnUtils
