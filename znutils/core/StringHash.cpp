#include "znutils/core/StringHash.h"

// FarmHash is built from its source with SSE4.2 (third_party/farmhash), so
// farmhashte::Hash64 is the function processors with SSE4.1 compute:
// farmhashxo below 512 bytes, the long-input function with the seeds k2 and
// k1 from 512 bytes on. The public header does not declare it.
namespace farmhashte {
uint64_t Hash64(const char *s, size_t len);
} // namespace farmhashte

namespace ZnUtils {

uint64_t hash64(const void *data, size_t length) {
  if (!data)
    return farmhashte::Hash64("", 0);
  return farmhashte::Hash64(static_cast<const char *>(data), length);
}

} // namespace ZnUtils
