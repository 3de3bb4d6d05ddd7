#include "znutils/imageio/ImageFileOpen.h"

#include "znutils/core/ImageErrors.h"
#include "znutils/core/Utf8Conversion.h"
#include "znutils/core/platform/System.h"
#include "znutils/core/platform/ThreadPrimitives.h"

namespace ZnUtils {

const ImageOpenOps &defaultImageOpenOps() {
  static const ImageOpenOps ops{
      fopenUtf8, Platform::lastSystemError, Platform::isTransientOpenError,
      [] { return static_cast<uint32_t>(Platform::tickCountMs()); },
      [](uint32_t milliseconds) { Platform::sleepMs(milliseconds); }};
  return ops;
}

uint32_t imageOpenRetryDelay(uint32_t tickCount) {
  return (5000000u - (tickCount % 1000u) * 4700u) / 1000u;
}

ErrorCode openImageFile(const char *path, const char *context, ImageFile &file,
                        const ImageOpenOps &ops) {
  file.reset();
  FILE *opened = nullptr;
  const bool ok = retryImageOpen(
      [&] {
        Platform::setLastSystemError(0);
        opened = path ? ops.open(path, "rb") : nullptr;
        if (!path)
          Platform::setLastSystemError(Platform::invalidArgumentError());
        return opened != nullptr;
      },
      ops);
  if (ok) {
    file.reset(opened);
    return {};
  }
  const int32_t err = Platform::lastSystemError();
  ErrorCode result;
  makeFormattedError(result, context, kImageCannotOpen, "Failed to open file: %i (%i)", err,
                     ops.lastError());
  return result;
}

} // namespace ZnUtils
