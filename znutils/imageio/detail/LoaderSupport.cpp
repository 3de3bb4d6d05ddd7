/*
 * Builds the read error for a file too short for its announced pixels; the sizes are cast to long
 * long because %lld requires that type, whatever int64_t is.
 */
#include "znutils/imageio/detail/LoaderSupport.h"

namespace ZnUtils::detail {

ErrorCode imageDataTooShort(int64_t width, int64_t height, int64_t needed, int64_t available) {
  return ErrorCode(nullptr, kImageReadError,
                   "error reading file: %lld x %lld pixels need %lld bytes of image data, which the "
                   "%lld bytes left in the file cannot hold",
                   static_cast<long long>(width), static_cast<long long>(height),
                   static_cast<long long>(needed), static_cast<long long>(available));
}

} // namespace ZnUtils::detail
