#include "znutils/core/StringHash.h"

// The packaged library is built without NDEBUG, so its public util::Hash64
// scrambles every result ("debug tweak") and never takes the SSE4.1 path.
// The release function below 512 bytes is the exported farmhashxo variant,
// which the public header does not declare.
namespace farmhashxo {
uint64_t Hash64(const char *s, size_t len);
} // namespace farmhashxo

namespace ZnUtils {

uint64_t hash64(const void *data, size_t length) {
  if (!data)
    return farmhashxo::Hash64("", 0);
  return farmhashxo::Hash64(static_cast<const char *>(data), length);
}

} // namespace ZnUtils
