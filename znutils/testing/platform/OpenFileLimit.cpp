/*
 * Sets the process's soft open-file limit and keeps the hard one; a value above that fails.
 */
#include "znutils/testing/OpenFileLimit.h"

#include <sys/resource.h>

namespace ZnTest {

bool limitOpenFiles(uint64_t files) {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
    return false;
  limit.rlim_cur = static_cast<rlim_t>(files);
  return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

} // namespace ZnTest
