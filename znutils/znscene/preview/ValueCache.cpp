/*
 * Supplies the keys and equality tests by which AnimatedValueCache::store shares values; a
 * transform passes through canonical in both, so equal ones get the same key.
 */
#include "znutils/znscene/preview/ValueCache.h"

#include "znutils/core/Lookup3.h"

namespace ZnUtils::Znscene::Preview::CacheDetail {

// With size 0 the data pointer, which may be null, is not passed on.
uint32_t bytesKey(const void *data, size_t size) noexcept {
  return hashlittle(size ? data : "", size, 0);
}
uint32_t valueKey(int32_t v) noexcept { return static_cast<uint32_t>(v); }
uint32_t valueKey(const TraceTransform &v) noexcept {
  const TraceTransform c = canonical(v);
  return bytesKey(&c, sizeof c);
}
bool sameValue(int32_t a, int32_t b) noexcept { return a == b; }
bool sameValue(const TraceTransform &a, const TraceTransform &b) noexcept {
  const TraceTransform x = canonical(a), y = canonical(b);
  return std::memcmp(&x, &y, sizeof x) == 0;
}

} // namespace ZnUtils::Znscene::Preview::CacheDetail
