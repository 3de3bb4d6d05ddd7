#pragma once
// Opening an image file with a bounded retry: the one step of the loaders'
// path entry points, which then read the file as a PStream.

#include <cstdint>
#include <cstdio>
#include <memory>

#include "znutils/core/ErrorCode.h"
#include "znutils/core/PStream.h"
#include "znutils/core/platform/System.h"

namespace ZnUtils {

struct FileCloser {
  void operator()(FILE *file) const noexcept {
    if (file)
      std::fclose(file);
  }
};
using ImageFile = std::unique_ptr<FILE, FileCloser>;

inline constexpr int kImageOpenAttempts = 10;

/// How one attempt opens and how the loop waits; replaceable for tests.
struct ImageOpenOps {
  FILE *(*open)(const char *path, const char *mode);
  int32_t (*lastError)();
  bool (*isTransient)(int32_t errnoValue, int32_t systemError);
  uint32_t (*tickCount)();
  void (*sleep)(uint32_t milliseconds);
};
/// The real file system and clock.
const ImageOpenOps &defaultImageOpenOps();

/// Milliseconds to wait before the next attempt: 304 to 5000.
uint32_t imageOpenRetryDelay(uint32_t tickCount);

/// Opens path for binary reading, retrying transient failures (at most
/// kImageOpenAttempts in all). On failure: code 1, context `context`, text
/// "Failed to open file: %i (%i)" with the error number and the system error.
ErrorCode openImageFile(const char *path, const char *context, ImageFile &file,
                        const ImageOpenOps &ops = defaultImageOpenOps());

/// A read-only PStream over an open file (owned, closed with the stream).
std::unique_ptr<PStream> makeImageFileStream(ImageFile file);

/// openImageFile, then f(PStream &) over the file; the result of either.
template <class Read>
ErrorCode withImageStream(const char *path, const char *context, Read &&f,
                          const ImageOpenOps &ops = defaultImageOpenOps()) {
  ImageFile file;
  if (ErrorCode error = openImageFile(path, context, file, ops))
    return error;
  const std::unique_ptr<PStream> stream = makeImageFileStream(std::move(file));
  return f(*stream);
}

/// The retry loop of openImageFile around any open operation: true when an
/// attempt succeeded. The error number is left as the last attempt set it.
template <class TryOpen>
bool retryImageOpen(TryOpen &&tryOpen, const ImageOpenOps &ops) {
  for (int attempt = 1;; ++attempt) {
    if (tryOpen())
      return true;
    const int32_t err = Platform::lastSystemError();
    const int32_t systemError = ops.lastError();
    if (attempt >= kImageOpenAttempts || !ops.isTransient(err, systemError))
      return false;
    ops.sleep(imageOpenRetryDelay(ops.tickCount()));
    Platform::setLastSystemError(err);
  }
}

} // namespace ZnUtils
