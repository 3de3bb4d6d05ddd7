/*
 * Implements a stream over a POSIX descriptor. Create and OpenFile store the name and the
 * direction in the object, and openWith turns that state into a descriptor, which lets Open repeat
 * the earlier call without arguments. Read and Write advance the same kernel file offset that the
 * seek methods set and getPosition reports. fd_ is -1 while no file is open.
 */
#include "plugins/farmlink/util/FileStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "znutils/core/Format.h"

namespace Farmlink {

namespace {
ZnUtils::ErrorCode systemError(const char *context) {
  // Saved first, because the calls below may change errno.
  const int e = errno;
  const ZnUtils::CharString text = ZnUtils::getSystemErrorText(static_cast<uint32_t>(e));
  return ZnUtils::ErrorCode(context, e, "%s", text.c_str());
}
} // namespace

FileStream::~FileStream() { Close(); }

ZnUtils::ErrorCode FileStream::openWith(const char *context, bool truncate) {
  if (name_.empty())
    return ZnUtils::ErrorCode(context, -1, "Empty file name");
  // Releases an earlier descriptor before fd_ is overwritten; an empty name has returned by now
  // and leaves that descriptor open.
  Close();
  // truncate matters only when writing, so a created_ flag left over from Create has no effect
  // after OpenFile.
  const int flags = writing_ ? (O_WRONLY | O_CREAT | (truncate ? O_TRUNC : 0)) : O_RDONLY;
  fd_ = ::open(name_.c_str(), flags | O_CLOEXEC, 0600);
  if (fd_ < 0)
    return systemError(context);
  return {};
}

ZnUtils::ErrorCode FileStream::Create(const char *name) {
  name_ = name ? name : "";
  writing_ = true;
  created_ = true;
  return openWith("FileStream::Create", true);
}

ZnUtils::ErrorCode FileStream::OpenFile(const char *name) {
  name_ = name ? name : "";
  writing_ = false;
  return openWith("FileStream::OpenFile", false);
}

ZnUtils::ErrorCode FileStream::Open() {
  // A created file reopened by the transport starts empty again.
  return openWith("FileStream::Open", created_);
}

ZnUtils::ErrorCode FileStream::Close() {
  if (fd_ >= 0 && ::close(fd_) != 0) {
    // The number is dropped even on failure, so a later Close or the destructor cannot close a
    // descriptor that has since been reused.
    fd_ = -1;
    return systemError("FileStream::Close");
  }
  fd_ = -1;
  return {};
}

ZnUtils::ErrorCode FileStream::Write(const void *data, int32_t size, int32_t *written) {
  if (written)
    *written = 0;
  if (fd_ < 0)
    return ZnUtils::ErrorCode("FileStream::Write", -1, "File not open");
  const char *p = static_cast<const char *>(data);
  int32_t done = 0;
  // write may accept only part of the data, so the loop goes on from done. An interrupted call is
  // repeated, and on an error written still tells how much got through.
  while (done < size) {
    const ssize_t n = ::write(fd_, p + done, static_cast<size_t>(size - done));
    if (n < 0) {
      if (errno == EINTR)
        continue;
      if (written)
        *written = done;
      return systemError("FileStream::Write");
    }
    done += static_cast<int32_t>(n);
  }
  if (written)
    *written = done;
  return {};
}

ZnUtils::ErrorCode FileStream::Read(void *data, int32_t size, int32_t *read) {
  if (read)
    *read = 0;
  if (fd_ < 0)
    return ZnUtils::ErrorCode("FileStream::Read", -1, "File not open");
  char *p = static_cast<char *>(data);
  int32_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd_, p + done, static_cast<size_t>(size - done));
    if (n < 0) {
      if (errno == EINTR)
        continue;
      if (read)
        *read = done;
      return systemError("FileStream::Read");
    }
    // End of file is not an error: asking for 10 bytes with 6 left returns success and sets read
    // to 6, so callers must check the count.
    if (n == 0)
      break;
    done += static_cast<int32_t>(n);
  }
  if (read)
    *read = done;
  return {};
}

ZnUtils::ErrorCode FileStream::Seek(int64_t position) {
  if (fd_ < 0 || ::lseek(fd_, position, SEEK_SET) < 0)
    return systemError("FileStream::Seek");
  return {};
}
ZnUtils::ErrorCode FileStream::SeekOff(int64_t offset) {
  if (fd_ < 0 || ::lseek(fd_, offset, SEEK_CUR) < 0)
    return systemError("FileStream::SeekOff");
  return {};
}
// The offset is added to the file size, so -4 in a 10-byte file moves to position 6.
ZnUtils::ErrorCode FileStream::SeekEnd(int64_t offset) {
  if (fd_ < 0 || ::lseek(fd_, offset, SEEK_END) < 0)
    return systemError("FileStream::SeekEnd");
  return {};
}

int64_t FileStream::getSize() {
  struct stat st;
  if (fd_ < 0 || fstat(fd_, &st) != 0)
    return -1;
  return st.st_size;
}

int64_t FileStream::getPosition() {
  if (fd_ < 0)
    return -1;
  // A seek by zero reports the offset without moving it.
  return ::lseek(fd_, 0, SEEK_CUR);
}

} // namespace Farmlink
