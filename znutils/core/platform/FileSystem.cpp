/*
 * Wraps POSIX file, status and directory calls behind integer handles; functions that return int
 * give 0 on success and an errno value on failure. Names pass through systemPath, which turns
 * backslashes into slashes, before they reach the system. openFile maps access, sharing and
 * disposition onto open flags and flock locks. The read and write loops repeat short transfers
 * until the size is reached, an error occurs or, for reads, the file ends.
 */
#include "znutils/core/platform/FileSystem.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ZnUtils::Platform {
namespace {

constexpr uint32_t kWriteAccess = 0x40000000u;
constexpr uint32_t kShareWrite = 0x2;

// Never 0, so a failed call cannot be taken for success.
int lastError() { return errno != 0 ? errno : EIO; }

} // namespace

std::string systemPath(const char *name) {
  std::string path = name ? name : "";
  for (char &c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

int openFile(const char *name, const OpenRequest &request, intptr_t *file) {
  *file = kInvalidFile;
  const bool reading = (request.access & 0x80000000u) != 0;
  const bool writing = (request.access & kWriteAccess) != 0;
  int flags = O_CLOEXEC;
  flags |= writing ? (reading ? O_RDWR : O_WRONLY) : O_RDONLY;
  switch (request.disposition) {
  case Disposition::OpenExisting: break;
  case Disposition::OpenAlways: flags |= O_CREAT; break;
  case Disposition::CreateAlways: flags |= O_CREAT | O_TRUNC; break;
  case Disposition::CreateNew: flags |= O_CREAT | O_EXCL; break;
  }
  if (request.writeThrough) flags |= O_DSYNC;
  // Truncation waits until the share check passed, as it would not happen
  // on a refused open.
  const bool truncate = (flags & O_TRUNC) != 0;
  // Refused before the open, so no file is created; a descriptor without write access could not be
  // truncated later.
  if (truncate && !writing) return EACCES;
  flags &= ~O_TRUNC;
  std::string path = systemPath(name);
  int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) return lastError();
  // Opens that deny writing lock the file: exclusively when they write
  // themselves, shared otherwise. Writers that allow writing take a shared
  // lock, so they still collide with a writer that denies it.
  if ((request.share & kShareWrite) == 0) {
    // LOCK_NB makes a clash fail at once, and it comes back as EBUSY, which isSharingConflict
    // recognises. Two readers that deny writing can share the file, but a writer that denies it is
    // then refused. A reader that allows writing takes no lock. These locks are advisory: they
    // bind only programs that use flock too.
    int lock = writing ? LOCK_EX : LOCK_SH;
    if (::flock(fd, lock | LOCK_NB) != 0) {
      int error = errno == EWOULDBLOCK ? EBUSY : lastError();
      ::close(fd);
      return error;
    }
  } else if (writing && ::flock(fd, LOCK_SH | LOCK_NB) != 0) {
    int error = errno == EWOULDBLOCK ? EBUSY : lastError();
    ::close(fd);
    return error;
  }
  struct stat info {};
  // A directory can be opened for reading on POSIX systems, so it has to be rejected here.
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    return EISDIR;
  }
  if (truncate && ::ftruncate(fd, 0) != 0) {
    int error = lastError();
    ::close(fd);
    return error;
  }
  // Only a hint to the system, so its result is ignored.
  if (request.sequentialScan) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  *file = fd;
  return 0;
}

bool isSharingConflict(int error) { return error == EBUSY; }

int closeFile(intptr_t file) {
  if (file < 0) return EBADF;
  return ::close(static_cast<int>(file)) == 0 ? 0 : lastError();
}

int flushFile(intptr_t file) {
  if (file < 0) return EBADF;
  return ::fsync(static_cast<int>(file)) == 0 ? 0 : lastError();
}

void startWriteback(intptr_t file) {
#ifdef SYNC_FILE_RANGE_WRITE
  // Offset 0 and length 0 cover the whole file. This starts the write-out without waiting for it
  // to complete; flushFile is the call that waits.
  if (file >= 0)
    (void)::sync_file_range(static_cast<int>(file), 0, 0, SYNC_FILE_RANGE_WRITE);
#else
  (void)file;
#endif
}

// The end of the file is not an error: asking for 100 bytes with 60 left returns 0 and sets
// transferred to 60. After an error, transferred still holds the bytes read before it.
int readFile(intptr_t file, void *data, int32_t size, int32_t *transferred) {
  *transferred = 0;
  if (file < 0) return EBADF;
  if (size < 0) return EINVAL;
  auto *bytes = static_cast<uint8_t *>(data);
  while (*transferred < size) {
    ssize_t n = ::read(static_cast<int>(file), bytes + *transferred,
                       static_cast<size_t>(size - *transferred));
    if (n < 0) {
      // A signal interrupted the call before any data came, so it is repeated.
      if (errno == EINTR) continue;
      return lastError();
    }
    if (n == 0) break; // end of file
    *transferred += static_cast<int32_t>(n);
  }
  return 0;
}

int readFileAt(intptr_t file, int64_t offset, void *data, int32_t size, int32_t *transferred) {
  *transferred = 0;
  if (file < 0) return EBADF;
  if (size < 0 || offset < 0) return EINVAL;
  auto *bytes = static_cast<uint8_t *>(data);
  while (*transferred < size) {
    // pread leaves the file position alone. Each round continues after the bytes already read:
    // offset 4096 with 1000 done reads at 5096.
    ssize_t n = ::pread(static_cast<int>(file), bytes + *transferred,
                        static_cast<size_t>(size - *transferred), static_cast<off_t>(offset + *transferred));
    if (n < 0) {
      if (errno == EINTR) continue;
      return lastError();
    }
    if (n == 0) break; // end of file
    *transferred += static_cast<int32_t>(n);
  }
  return 0;
}

int writeFile(intptr_t file, const void *data, int32_t size, int32_t *transferred) {
  *transferred = 0;
  if (file < 0) return EBADF;
  if (size < 0) return EINVAL;
  const auto *bytes = static_cast<const uint8_t *>(data);
  while (*transferred < size) {
    ssize_t n = ::write(static_cast<int>(file), bytes + *transferred,
                        static_cast<size_t>(size - *transferred));
    if (n < 0) {
      if (errno == EINTR) continue;
      return lastError();
    }
    // Without this, a write that makes no progress would loop forever.
    if (n == 0) return ENOSPC;
    *transferred += static_cast<int32_t>(n);
  }
  return 0;
}

int seekFile(intptr_t file, int64_t distance, SeekFrom from, int64_t *newPosition) {
  if (newPosition) *newPosition = -1;
  if (file < 0) return EBADF;
  int whence = from == SeekFrom::Start ? SEEK_SET : from == SeekFrom::Current ? SEEK_CUR : SEEK_END;
  off_t result = ::lseek(static_cast<int>(file), static_cast<off_t>(distance), whence);
  if (result < 0) return lastError();
  if (newPosition) *newPosition = static_cast<int64_t>(result);
  return 0;
}

int fileSize(intptr_t file, int64_t *size) {
  *size = -1;
  if (file < 0) return EBADF;
  struct stat info {};
  if (::fstat(static_cast<int>(file), &info) != 0) return lastError();
  *size = static_cast<int64_t>(info.st_size);
  return 0;
}

// The current position becomes the size: at position 40 a file of 100 bytes is cut to 40, and at
// 150 it grows with zero bytes.
int truncateFile(intptr_t file) {
  int64_t position = 0;
  if (int error = seekFile(file, 0, SeekFrom::Current, &position)) return error;
  return ::ftruncate(static_cast<int>(file), static_cast<off_t>(position)) == 0 ? 0 : lastError();
}

namespace {
void fillStatus(const struct stat &info, FileStatus *status) {
  status->size = static_cast<int64_t>(info.st_size);
  status->modificationTime = static_cast<int64_t>(info.st_mtime);
  status->accessTime = static_cast<int64_t>(info.st_atime);
  status->changeTime = static_cast<int64_t>(info.st_ctime);
  status->isDirectory = S_ISDIR(info.st_mode);
  status->isRegular = S_ISREG(info.st_mode);
  status->device = static_cast<uint64_t>(info.st_dev);
  status->inode = static_cast<uint64_t>(info.st_ino);
}
} // namespace

int statPath(const char *name, FileStatus *status) {
  std::string path = systemPath(name);
  struct stat info {};
  errno = 0;
  if (::stat(path.c_str(), &info) != 0) return errno != 0 ? errno : EINVAL;
  fillStatus(info, status);
  return 0;
}

int statFile(intptr_t file, FileStatus *status) {
  if (file < 0) return EBADF;
  struct stat info {};
  if (::fstat(static_cast<int>(file), &info) != 0) return lastError();
  fillStatus(info, status);
  return 0;
}

bool wildcardMatch(const char *pattern, const char *name) {
  // Iterative match with one backtrack point for the latest '*'.
  const char *starPattern = nullptr;
  const char *starName = nullptr;
  while (*name != '\0') {
    if (*pattern == '*') {
      starPattern = ++pattern;
      starName = name;
    } else if (*pattern == '?' || *pattern == *name) {
      ++pattern;
      ++name;
    } else if (starPattern) {
      // On a mismatch the latest star takes one more character and matching resumes behind it. For
      // "*.txt" and "a.b.txt" the first dot matches but "b" is not "t", so the star grows until it
      // covers "a.b".
      pattern = starPattern;
      name = ++starName;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  // Stars left at the end match nothing, so "a*" accepts "a".
  return *pattern == '\0';
}

bool listDirectory(const char *pattern, std::vector<std::string> *names) {
  std::string path = systemPath(pattern);
  size_t slash = path.find_last_of('/');
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
  if (leaf.empty()) return false;
  DIR *dir = ::opendir(folder.c_str());
  if (!dir) return false;
  bool found = false;
  while (const dirent *entry = ::readdir(dir)) {
    if (wildcardMatch(leaf.c_str(), entry->d_name)) {
      // Names come without the folder and in the order readdir gives them; "*" also matches "."
      // and "..".
      names->emplace_back(entry->d_name);
      found = true;
    }
  }
  ::closedir(dir);
  return found;
}

std::string temporaryFolder() {
  const char *tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  return tmp && *tmp ? std::string(tmp) : std::string("/tmp");
}

std::string currentFolder() {
  std::string buffer(PATH_MAX, '\0');
  if (!::getcwd(buffer.data(), buffer.size())) return std::string();
  // Cuts the buffer from PATH_MAX down to the length of the path.
  buffer.resize(std::strlen(buffer.c_str()));
  return buffer;
}

int changeFolder(const char *name) {
  std::string path = systemPath(name);
  // The working folder belongs to the whole process, so relative names in other threads are
  // affected too.
  return ::chdir(path.c_str()) == 0 ? 0 : lastError();
}

} // namespace ZnUtils::Platform
