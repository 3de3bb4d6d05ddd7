/*
 * Opens image files with retries and presents an open file to the loaders as a PStream.
 * openImageFile runs attempts through retryImageOpen, taking the open call, error lookup, clock
 * and sleep from an ImageOpenOps table, and leaves the handle in an ImageFile. makeImageFileStream
 * then moves that handle into a stream, which owns it until Close or destruction. After Close the
 * stream object stays usable, but its calls report failure or end of file.
 */
#include "znutils/imageio/ImageFileOpen.h"

#include "znutils/core/ImageErrors.h"
#include "znutils/core/Utf8Conversion.h"
#include "znutils/core/platform/System.h"
#include "znutils/core/platform/ThreadPrimitives.h"

namespace ZnUtils {

namespace {

// The C library's buffered reads of one open file.
class ImageFileStream final : public PStream {
public:
  explicit ImageFileStream(ImageFile file) : file_(std::move(file)) {}
  ErrorCode Open() override { return {}; }
  ErrorCode Close() override {
    file_.reset();
    return {};
  }
  ErrorCode Flush() override { return {}; }
  // The count is zeroed even though the call fails; WriteString passes null for it, hence the
  // test.
  ErrorCode Write(const void *, int32_t, int32_t *written) override {
    if (written)
      *written = 0;
    return ErrorCode("ImageFileStream::Write", -1, "Stream is read-only");
  }
  ErrorCode WriteString(const char *) override { return Write(nullptr, 0, nullptr); }
  ErrorCode Read(void *data, int32_t size, int32_t *read) override {
    if (read)
      *read = 0;
    // A negative size has to stop here, since the cast to size_t below would turn it into a huge
    // count.
    if (!file_ || size < 0)
      return ErrorCode("ImageFileStream::Read", kImageReadError, "Invalid read");
    const size_t got = std::fread(data, 1, static_cast<size_t>(size), file_.get());
    if (read)
      *read = static_cast<int32_t>(got);
    // A short read at the end of the file is a success: with 100 bytes left, a request for 65536
    // returns no error and sets the count to 100.
    if (got < static_cast<size_t>(size) && std::ferror(file_.get()))
      return ErrorCode("ImageFileStream::Read", kImageReadError, "Read error");
    return {};
  }
  ErrorCode Seek(int64_t position) override { return seekTo(position, SEEK_SET); }
  ErrorCode SeekOff(int64_t offset) override { return seekTo(offset, SEEK_CUR); }
  // The offset counts backwards from the end, so SeekEnd(10) lands ten bytes before it.
  ErrorCode SeekEnd(int64_t offset) override { return seekTo(-offset, SEEK_END); }
  // Measures by seeking to the end and back, so the position is kept on success. The seeks also
  // clear the C library's end-of-file flag, so isEof then returns 0 for an open file.
  int64_t getSize() override {
    const int64_t here = getPosition();
    if (here < 0 || std::fseek(file_.get(), 0, SEEK_END) != 0)
      return -1;
    const int64_t end = std::ftell(file_.get());
    return std::fseek(file_.get(), static_cast<long>(here), SEEK_SET) == 0 ? end : -1;
  }
  int64_t getPosition() override { return file_ ? std::ftell(file_.get()) : -1; }
  // The flag is set only once a read has tried to go past the last byte; reading exactly up to it
  // still gives 0.
  int isEof() override { return !file_ || std::feof(file_.get()); }
  int isOpen() override { return file_ ? 1 : 0; }

private:
  ErrorCode seekTo(int64_t offset, int whence) {
    if (!file_ || std::fseek(file_.get(), static_cast<long>(offset), whence) != 0)
      return ErrorCode("ImageFileStream::Seek", kImageReadError, "Seek failed");
    return {};
  }
  ImageFile file_;
};

} // namespace

std::unique_ptr<PStream> makeImageFileStream(ImageFile file) {
  return std::make_unique<ImageFileStream>(std::move(file));
}

const ImageOpenOps &defaultImageOpenOps() {
  static const ImageOpenOps ops{
      fopenUtf8, Platform::lastSystemError, Platform::isTransientOpenError,
      [] { return static_cast<uint32_t>(Platform::tickCountMs()); },
      [](uint32_t milliseconds) { Platform::sleepMs(milliseconds); }};
  return ops;
}

uint32_t imageOpenRetryDelay(uint32_t tickCount) {
  // The low three decimal digits of the tick count spread the waits: 0 gives 5000, 500 gives 2650,
  // 999 gives 304. The product is at most 4695300, so the unsigned subtraction can't wrap.
  return (5000000u - (tickCount % 1000u) * 4700u) / 1000u;
}

ErrorCode openImageFile(const char *path, const char *context, ImageFile &file,
                        const ImageOpenOps &ops) {
  // Any file the caller still held is closed first, so a failed open leaves the handle empty.
  file.reset();
  FILE *opened = nullptr;
  const bool ok = retryImageOpen(
      [&] {
        // Cleared before each attempt, so the loop never judges a failure by an error number left
        // from earlier work.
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
  result.makeFormatted(context, kImageCannotOpen, "Failed to open file: %i (%i)", err,
                       ops.lastError());
  return result;
}

} // namespace ZnUtils
