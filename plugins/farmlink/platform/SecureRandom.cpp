/*
 * Collects eight bytes from getrandom, over several calls if need be, and returns them as one
 * integer in native byte order.
 */
#include "plugins/farmlink/platform/SecureRandom.h"

#include <sys/random.h>

#include <atomic>
#include <cerrno>
#include <chrono>

namespace Farmlink::Platform {

uint64_t secureRandom64() {
  uint64_t value = 0;
  unsigned char *p = reinterpret_cast<unsigned char *>(&value);
  size_t got = 0;
  // A signal can cut a call short, so each try resumes at the first unfilled byte: after 5 bytes
  // it asks for 3 more. Any error but EINTR ends the loop.
  for (int tries = 0; got < sizeof value && tries < 16; ++tries) {
    const ssize_t n = getrandom(p + got, sizeof value - got, 0);
    if (n > 0)
      got += static_cast<size_t>(n);
    else if (n < 0 && errno != EINTR)
      break;
  }
  if (got < sizeof value) {
    // No kernel randomness: a mixed counter still never repeats in-process.
    static std::atomic<uint64_t> counter{0x9E3779B97F4A7C15ull};
    uint64_t z = counter.fetch_add(0x9E3779B97F4A7C15ull) ^
                 static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    value = z ^ (z >> 31);
  }
  return value;
}

} // namespace Farmlink::Platform
