#include "znutils/core/platform/System.h"

#include <cerrno>
#include <cstdlib>
#include <strings.h>

namespace ZnUtils::Platform {

const char *environmentValue(const char *name) { return name ? std::getenv(name) : nullptr; }

bool setEnvironmentValue(const char *name, const char *value) {
  if (!name)
    return false;
  return (value ? ::setenv(name, value, 1) : ::unsetenv(name)) == 0;
}

bool environmentFlag(const char *name) {
  const char *value = environmentValue(name);
  return value && value[0] == '1' && value[1] == 0;
}

int32_t lastSystemError() { return errno; }
void setLastSystemError(int32_t value) { errno = value; }
int32_t invalidArgumentError() { return EINVAL; }

bool isTransientOpenError(int32_t errorValue, int32_t) {
  // EINVAL (the condition retried where this code came from) means a bad
  // name or mode on Linux, which no retry mends.
  return errorValue == EINTR || errorValue == EAGAIN || errorValue == EBUSY || errorValue == ETXTBSY;
}

int compareNoCase(const char *a, const char *b) { return strcasecmp(a, b); }
int compareNoCase(const char *a, const char *b, size_t n) { return strncasecmp(a, b, n); }

} // namespace ZnUtils::Platform
