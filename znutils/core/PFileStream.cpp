/*
 * Wraps one platform file handle as a stream and turns platform error numbers into error records.
 * setFile only stores the name, access, sharing and flags; Open then acts on them, while Create
 * brings its own access and flags. Both close a handle still held before they open the next. A
 * failed write is returned at once and also recorded, so that Close can report it to a caller who
 * checks only there.
 */
#include "znutils/core/PFileStream.h"

#include <cstdlib>
#include <cstring>

#include "znutils/core/Format.h"
#include "znutils/core/platform/FileSystem.h"

namespace ZnUtils {
namespace {

Platform::OpenRequest requestFor(uint32_t access, uint32_t share, int32_t flags,
                                 Platform::Disposition disposition) {
  Platform::OpenRequest request;
  request.access = access;
  request.share = share;
  request.disposition = disposition;
  request.sequentialScan = (flags & PFileStream::kFlagSequential) != 0;
  request.writeThrough = (flags & PFileStream::kFlagWriteThrough) != 0;
  return request;
}

} // namespace

PFileStream::PFileStream() = default;

// Closes the handle directly, not through Close, so a recorded write error or a failing close goes
// unreported here. Call Close first when the result matters.
PFileStream::~PFileStream() {
  if (handle_ != Platform::kInvalidFile) Platform::closeFile(handle_);
  std::free(name_);
}

void PFileStream::setFile(const char *name, uint32_t access, uint32_t share, int32_t flags) {
  // A caller may pass the stored name itself, which is then kept. Any other name is copied before
  // the old one is freed, so a pointer into the old string also works.
  if (name != name_) {
    char *copy = name ? strdup(name) : nullptr;
    std::free(name_);
    name_ = copy;
  }
  access_ = access;
  share_ = share;
  flags_ = flags;
}

ErrorCode PFileStream::OpenFile(const char *name, uint32_t access, uint32_t share, int32_t flags) {
  setFile(name, access, share, flags);
  return Open();
}

// A stream opened again first closes the handle it holds (with that
// close's error, if any), so the open count stays the number of handles.
ErrorCode PFileStream::closeOpenHandle() {
  if (handle_ == Platform::kInvalidFile) return ErrorCode();
  // The qualified call bypasses virtual dispatch, so an override of Close in a derived class does
  // not run here.
  return PFileStream::Close();
}

ErrorCode PFileStream::Open() {
  if (!name_ || !*name_) return ErrorCode("PFileStream::Open", -1, "Empty file name");
  // An error from closing the old handle ends the call before the new open. Close has already
  // dropped that handle, so a repeated Open goes on to open the file.
  if (ErrorCode closed = closeOpenHandle()) return closed;
  Platform::Disposition disposition = Platform::Disposition::OpenExisting;
  // kFlagCreateNew wins over the mode bits. Modes not named here, append among them, need a file
  // that already exists.
  if (flags_ & kFlagCreateNew)
    disposition = Platform::Disposition::CreateNew;
  else if ((flags_ & kModeMask) == kModeOpenAlways)
    disposition = Platform::Disposition::OpenAlways;
  else if ((flags_ & kModeMask) == kModeCreateAlways)
    disposition = Platform::Disposition::CreateAlways;
  intptr_t file = Platform::kInvalidFile;
  int error = Platform::openFile(name_, requestFor(access_, share_, flags_, disposition), &file);
  // Mode 1 with write access appends, as the transport's reopen expects.
  if (!error && (access_ & kGenericWrite) && (flags_ & kModeMask) == kModeAppend) {
    // The position moves to the end once, at opening; a later Seek can still move it, and writes
    // then follow from there.
    error = Platform::seekFile(file, 0, Platform::SeekFrom::End, nullptr);
    if (error) {
      // handle_ does not hold this file yet, so without this close the handle would leak.
      Platform::closeFile(file);
      file = Platform::kInvalidFile;
    }
  }
  // A failed open leaves the stream without a handle.
  handle_ = file;
  if (error) return makeSystemError("PFileStream::Open", error);
  ++openCount_;
  return ErrorCode();
}

// A null name reuses the stored one. The flags given here serve this call only: flags_ stays as it
// was, and a later Open follows flags_. Access is read and write with shared reading, whatever
// access_ and share_ say.
ErrorCode PFileStream::Create(const char *name, int32_t flags) {
  if (name) setFile(name, access_, share_, flags_);
  if (!name_ || !*name_) return ErrorCode("PFileStream::Create", -1, "Empty file name");
  if (ErrorCode closed = closeOpenHandle()) return closed;
  // Unlike Open, the default here is CreateAlways; append uses OpenAlways instead, so that
  // existing content stays and a missing file is created.
  Platform::Disposition disposition = Platform::Disposition::CreateAlways;
  const bool append = !(flags & kFlagCreateNew) && (flags & kModeMask) == kModeAppend;
  if (flags & kFlagCreateNew)
    disposition = Platform::Disposition::CreateNew;
  else if (append)
    disposition = Platform::Disposition::OpenAlways;
  intptr_t file = Platform::kInvalidFile;
  int error = Platform::openFile(
      name_, requestFor(kGenericRead | kGenericWrite, kShareRead, flags, disposition), &file);
  if (!error && append) {
    error = Platform::seekFile(file, 0, Platform::SeekFrom::End, nullptr);
    if (error) Platform::closeFile(file);
  }
  handle_ = error ? Platform::kInvalidFile : file;
  if (error) return makeSystemError("PFileStream::Create", error);
  ++openCount_;
  return ErrorCode();
}

ErrorCode PFileStream::Close() {
  // Taken first, so that a failing close is added to the earlier write error instead of replacing
  // it.
  ErrorCode result = takeWriteError();
  int error = Platform::closeFile(handle_);
  const bool wasOpen = handle_ != Platform::kInvalidFile;
  // Dropped even when the close failed, so neither the destructor nor a second Close uses the old
  // handle value again.
  handle_ = Platform::kInvalidFile;
  if (error) {
    result.pushChain(makeSystemError("PFileStream::Close", error));
    return result;
  }
  // Closing a stream that holds no handle leaves the count alone.
  if (wasOpen && openCount_ > 0) --openCount_;
  return result;
}

ErrorCode PFileStream::Flush() {
  int error = Platform::flushFile(handle_);
  return error ? makeSystemError("PFileStream::Flush", error) : ErrorCode();
}

ErrorCode PFileStream::Write(const void *data, int32_t size, int32_t *written) {
  int32_t count = 0;
  int error = Platform::writeFile(handle_, data, size, &count);
  // The count is passed on even when the write failed, so the caller can see how much was written
  // before the error.
  if (written) *written = count;
  unflushed_ += count;
  // Bytes add up over several calls; a step of 0 turns this off. With a step of 1000 and writes of
  // 600, the second write reaches 1200, starts the writeback and sets the sum to 0; the extra 200
  // are not carried over.
  if (writebackStep_ > 0 && unflushed_ >= writebackStep_) {
    Platform::startWriteback(handle_);
    unflushed_ = 0;
  }
  if (!error) return ErrorCode();
  ErrorCode result = makeSystemError("PFileStream::Write", error);
  recordWriteError(result);
  return result;
}

ErrorCode PFileStream::WriteString(const char *text) {
  return writeCharacters("PFileStream::WriteString", text);
}

ErrorCode PFileStream::Read(void *data, int32_t size, int32_t *read) {
  int32_t count = 0;
  int error = Platform::readFile(handle_, data, size, &count);
  if (read) *read = count;
  return error ? makeSystemError("PFileStream::Read", error) : ErrorCode();
}

// Takes the position as an argument and changes no field of the stream, which is why it can be
// const.
ErrorCode PFileStream::ReadAt(int64_t position, void *data, int32_t size, int32_t *read) const {
  int32_t count = 0;
  int error = Platform::readFileAt(handle_, position, data, size, &count);
  if (read) *read = count;
  return error ? makeSystemError("PFileStream::ReadAt", error) : ErrorCode();
}

ErrorCode PFileStream::Seek(int64_t position) {
  int error = Platform::seekFile(handle_, position, Platform::SeekFrom::Start, nullptr);
  return error ? makeSystemError("PFileStream::Seek", error) : ErrorCode();
}

ErrorCode PFileStream::SeekOff(int64_t offset) {
  int error = Platform::seekFile(handle_, offset, Platform::SeekFrom::Current, nullptr);
  return error ? makeSystemError("PFileStream::SeekOff", error) : ErrorCode();
}

ErrorCode PFileStream::SeekEnd(int64_t offset) {
  // The offset is passed on unchanged and without a range check, whereas PBufStream::SeekEnd
  // counts a non-negative offset back from the end.
  int error = Platform::seekFile(handle_, offset, Platform::SeekFrom::End, nullptr);
  return error ? makeSystemError("PFileStream::SeekEnd", error) : ErrorCode();
}

int64_t PFileStream::getSize() {
  int64_t size = -1;
  // -1 stands for a failed query; a size of 0 is a valid empty file.
  return Platform::fileSize(handle_, &size) == 0 ? size : -1;
}

int64_t PFileStream::getPosition() {
  int64_t position = -1;
  return Platform::seekFile(handle_, 0, Platform::SeekFrom::Current, &position) == 0 ? position : -1;
}

int PFileStream::isEof() {
  int64_t position = getPosition();
  int64_t size = getSize();
  // A position beyond the end also counts as the end. When the size query fails, its -1 makes the
  // result 1, so a read loop testing isEof stops; when only the position query fails, the result
  // is 0.
  return position >= size ? 1 : 0;
}

int PFileStream::isOpen() { return openCount_; }

ErrorCode PFileStream::Truncate() {
  int error = Platform::truncateFile(handle_);
  return error ? makeSystemError("PFileStream::Truncate", error) : ErrorCode();
}

// Asks by path, so no stream has to be opened; a null or empty name and a failed query all give
// -1.
int64_t PFileStream::getFileSizeByName(const char *name) {
  if (!name || !*name) return -1;
  Platform::FileStatus status;
  return Platform::statPath(name, &status) == 0 ? status.size : -1;
}

} // namespace ZnUtils
