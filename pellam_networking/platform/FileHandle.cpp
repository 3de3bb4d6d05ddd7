// FileHandleRAII and FileStatInfo over POSIX descriptors, and closing
// descriptors off the caller's thread.
#include "pellam_file_handle.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pellam_utils.h"
#include "platform/Platform.h"

namespace {
constexpr const char *kPnSourceFile = "asset_file";

// An flock that is already held elsewhere fails at once, as a share
// violation did.
int openLocked(const char *path, int flags, bool exclusive) {
  // The result is the descriptor, or the errno value negated, so one int carries both: a lock held
  // elsewhere comes back as -EWOULDBLOCK, and callers print -fd to show the plain number. The lock
  // belongs to the open file and goes when its last descriptor is closed.
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -errno;
  if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    // Saved before the close, which may itself change errno.
    const int e = errno;
    ::close(fd);
    return -e;
  }
  return fd;
}
} // namespace

namespace Pellam::Networking {

// An error already in err returns before close(), so the file held so far stays open. After that
// point the old file is given up even if the new open fails. Without createNew an existing file is
// opened with its contents kept, since O_TRUNC is not among the flags; with it, O_EXCL makes an
// existing name fail.
pmbool FileHandleRAII::create(Err &err, pmbool createNew, const char *path) {
  if (err.isError()) return false;
  close();
  const int flags = O_RDWR | O_CREAT | O_NOFOLLOW | (createNew ? O_EXCL : 0);
  const int fd = openLocked(path ? path : "", flags, true);
  if (fd < 0) return PN_SET_ERROR(err, kErrFileIO, "Failed to create %s (error %d)", path ? path : "", -fd);
  handle = fd;
  return true;
}

// Readers take a shared lock and may hold the file together; opening for writing takes the
// exclusive lock, which fails while any other lock is held.
pmbool FileHandleRAII::openExisting(Err &err, const char *path, pmbool readOnly) {
  if (err.isError()) return false;
  close();
  const int fd = openLocked(path ? path : "", readOnly ? O_RDONLY : O_RDWR, !readOnly);
  if (fd < 0) return PN_SET_ERROR(err, kErrFileIO, "Failed to open %s (error %d)", path ? path : "", -fd);
  handle = fd;
  return true;
}

// Reads on from the file position until the wanted bytes are in or the file ends. Reaching the end
// is still success, with a smaller count in got; after an error got stays 0, although part of
// buffer may have been filled.
pmbool FileHandleRAII::read(void *buffer, uint64_t n, uint64_t *got) {
  if (got) *got = 0;
  if (handle == kInvalid || (!buffer && n)) return false;
  size_t want = static_cast<uint32_t>(n);
  size_t done = 0;
  auto *out = static_cast<char *>(buffer);
  while (done < want) {
    const ssize_t r = ::read(handle, out + done, want - done);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  if (got) *got = done;
  return true;
}

// The system may take fewer bytes than offered, so the loop goes on from done. A failure can
// therefore leave the first part of the data in the file and the position moved past it.
pmbool FileHandleRAII::write(const void *data, uint64_t n) {
  if (handle == kInvalid || (!data && n)) return false;
  const auto *in = static_cast<const char *>(data);
  uint64_t done = 0;
  while (done < n) {
    const ssize_t w = ::write(handle, in + done, static_cast<size_t>(n - done));
    if (w < 0 && errno == EINTR) continue;
    // A result of 0 counts as failure too; going on would repeat the same call without progress.
    if (w <= 0) return false;
    done += static_cast<uint64_t>(w);
  }
  return true;
}

// pread takes its own offset and leaves the file position alone, so this does not disturb read(),
// write() or seek() on the same handle. A file that ends early gives success with a smaller got.
pmbool FileHandleRAII::readAt(void *buffer, uint64_t n, uint64_t offset, uint64_t *got) const {
  if (got) *got = 0;
  if (handle == kInvalid || (!buffer && n) || offset > static_cast<uint64_t>(INT64_MAX)) return false;
  const size_t want = static_cast<uint32_t>(n);
  size_t done = 0;
  auto *out = static_cast<char *>(buffer);
  while (done < want) {
    const ssize_t r = ::pread(handle, out + done, want - done, static_cast<off_t>(offset + done));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  if (got) *got = done;
  return true;
}

pmbool FileHandleRAII::writeAt(const void *data, uint64_t n, uint64_t offset) const {
  // n is checked first so that the subtraction cannot wrap. Together the two tests keep offset +
  // done within off_t for the whole loop: with n = 10, the highest offset accepted is INT64_MAX -
  // 10.
  if (handle == kInvalid || (!data && n) || n > static_cast<uint64_t>(INT64_MAX) ||
      offset > static_cast<uint64_t>(INT64_MAX) - n) return false;
  const auto *in = static_cast<const char *>(data);
  uint64_t done = 0;
  while (done < n) {
    const ssize_t w = ::pwrite(handle, in + done, static_cast<size_t>(n - done), static_cast<off_t>(offset + done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    done += static_cast<uint64_t>(w);
  }
  return true;
}

// Starts writing the dirty pages of the range and does not wait for them, so true does not mean
// the data is on disk. To the system a length of 0 means everything from offset to the end of the
// file.
pmbool FileHandleRAII::startWriteBack(uint64_t offset, uint64_t n) const {
  if (handle == kInvalid || offset > static_cast<uint64_t>(INT64_MAX) || n > static_cast<uint64_t>(INT64_MAX) - offset)
    return false;
  return ::sync_file_range(handle, static_cast<off_t>(offset), static_cast<off_t>(n), SYNC_FILE_RANGE_WRITE) == 0;
}

pmbool FileHandleRAII::dropCachedRange(uint64_t offset, uint64_t n) const {
  if (handle == kInvalid || offset > static_cast<uint64_t>(INT64_MAX) || n > static_cast<uint64_t>(INT64_MAX) - offset)
    return false;
  // posix_fadvise returns the error number itself and does not set errno. Pages still dirty are
  // not dropped, so the range has to be written back first for this to have its full effect.
  return ::posix_fadvise(handle, static_cast<off_t>(offset), static_cast<off_t>(n), POSIX_FADV_DONTNEED) == 0;
}

pmbool FileHandleRAII::seek(uint64_t position) {
  if (handle == kInvalid || position > static_cast<uint64_t>(INT64_MAX)) return false;
  return ::lseek(handle, static_cast<off_t>(position), SEEK_SET) >= 0;
}

// The file position ends up at the new end, also when the length was right already. A position
// beyond the present end lengthens the file with a hole that reads as zeros.
pmbool FileHandleRAII::truncateAt(uint64_t position) {
  if (!seek(position)) return false;
  // A file that already ends there is left alone: ext4 takes a truncation
  // to 0 for a file being replaced and, when the file is closed, allocates
  // and writes out every block still held in memory, even once the file
  // was deleted. For a sparse receive that is abandoned, that means
  // writing and then discarding each scattered block: seconds per file.
  uint64_t length = 0;
  if (getFileLength(&length) && length == position) return true;
  return ::ftruncate(handle, static_cast<off_t>(position)) == 0;
}

pmbool FileHandleRAII::getFileLength(uint64_t *size) const {
  struct stat st;
  if (handle == kInvalid || ::fstat(handle, &st) != 0) return false;
  if (size) *size = static_cast<uint64_t>(st.st_size);
  return true;
}

// The path is copied, so the caller's string need not live on; null or an empty path cancels the
// deletion. Set it after create() or openExisting(), because both call close() first, which would
// delete the file and forget the path.
void FileHandleRAII::setAutoDeleteOnClose(const char *path) {
  std::free(autoDeletePath);
  autoDeletePath = (path && *path) ? ::strdup(path) : nullptr;
}

// The path is acted on even when no descriptor is open. Both fields are cleared afterwards, so a
// second call does nothing.
void FileHandleRAII::close() {
  if (handle != kInvalid) {
    ::close(handle);
    handle = kInvalid;
  }
  if (autoDeletePath) {
    ZnUtils::deleteFile(autoDeletePath);
    std::free(autoDeletePath);
    autoDeletePath = nullptr;
  }
}

// Takes over the descriptor and the pending deletion together, after closing what this object
// held. The other object is emptied so that its own close() neither closes the descriptor nor
// deletes the file. A null other just closes this one.
void FileHandleRAII::moveAssign(FileHandleRAII *other) {
  if (other == this) return;
  close();
  if (!other) return;
  handle = other->handle;
  autoDeletePath = other->autoDeletePath;
  other->handle = kInvalid;
  other->autoDeletePath = nullptr;
}

namespace {
pmbool fillFromStat(FileStatInfo &info, const struct stat &st) {
  info.size = static_cast<uint64_t>(st.st_size);
  info.modTime = FileStatInfo::wireTime(st.st_mtim.tv_sec);
  return true;
}
} // namespace

pmbool FileStatInfo::getFromFile(const char *path) {
  // These values stand for unknown and remain if the stat fails, so that old results are not
  // mistaken for new ones.
  size = UINT64_MAX;
  modTime = -1;
  struct stat st;
  if (!path || ::stat(path, &st) != 0) return false;
  return fillFromStat(*this, st);
}

pmbool FileStatInfo::getFromOpenFile(int fd) {
  size = UINT64_MAX;
  modTime = -1;
  struct stat st;
  if (fd == FileHandleRAII::kInvalid || ::fstat(fd, &st) != 0) return false;
  return fillFromStat(*this, st);
}

pmbool FileStatInfo::updateFileModTime(const char *path, bool) const {
  if (modTime == -1 || !path) return false;
  struct timespec times[2];
  times[0].tv_sec = 0;
  // Leaves the access time as it is; only the modification time is set, in whole seconds.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(modTime);
  times[1].tv_nsec = 0;
  return ::utimensat(AT_FDCWD, path, times, 0) == 0;
}

} // namespace Pellam::Networking

// closeInBackground: one closing thread at a time, started when the first
// descriptor waits and ending when none is left. A descriptor still waiting
// when the process ends is closed by the kernel.
namespace Pellam::Platform {

namespace {

struct Closing {
  std::mutex lock;
  std::deque<int> waiting;
  bool closerRuns = false;
};

Closing &closing() {
  static Closing *state = new Closing; // never destroyed: a closer may outlive static destruction
  return *state;
}

void closeWaiting() {
  Closing &c = closing();
  std::unique_lock<std::mutex> guard(c.lock);
  while (!c.waiting.empty()) {
    const int fd = c.waiting.front();
    c.waiting.pop_front();
    // The lock is not held during the close, which can take long, so callers can go on queueing
    // meanwhile.
    guard.unlock();
    ::close(fd);
    guard.lock();
  }
  // Cleared under the same lock hold that saw the queue empty. A descriptor queued later finds the
  // flag false and starts a new thread, so none is left behind.
  c.closerRuns = false;
}

} // namespace

void closeInBackground(int fd) {
  if (fd < 0) return;
  Closing &c = closing();
  std::lock_guard<std::mutex> guard(c.lock);
  c.waiting.push_back(fd);
  if (c.closerRuns) return;
  try {
    // The new thread first needs the lock held here, so it cannot finish and clear closerRuns
    // before the next line sets it. If it could, the flag would stay true with no thread running.
    std::thread(closeWaiting).detach();
    c.closerRuns = true;
  } catch (const std::system_error &) {
    // No thread to be had: close here rather than keep the descriptor.
    c.waiting.pop_back();
    ::close(fd);
  }
}

} // namespace Pellam::Platform
