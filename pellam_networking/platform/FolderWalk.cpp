// FolderFd over openat, mkdirat, renameat, unlinkat and utimensat.
#include "platform/FolderWalk.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Pellam::Platform {

namespace {
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

int openFolderAt(int at, const char *name) {
  int fd;
  do {
    fd = ::openat(at, name, kFolderFlags);
  } while (fd < 0 && errno == EINTR);
  return fd;
}
} // namespace

// The folder held so far is closed first; other is left at -1, so the descriptor has one owner.
FolderFd &FolderFd::operator=(FolderFd &&other) noexcept {
  if (this != &other) {
    reset();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void FolderFd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool FolderFd::openParentOf(const char *folder, const char *relative, bool make, std::string &leaf) {
  reset();
  leaf.clear();
  if (!folder || !*folder || !relative) {
    errno = EINVAL;
    return false;
  }
  // The receiving folder itself is the caller's, named by its owner: it is
  // opened as given (it may be reached through links of its own).
  int current = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // From here on current is owned by this function: it is closed on each way out except success,
  // where fd_ takes it over.
  if (current < 0) return false;
  const std::string name = relative;
  size_t at = 0;
  // For "a//b/c.bin" the loop enters a, skips the empty part, enters b and leaves "c.bin" in leaf.
  // "a/" ends with an empty leaf and is refused, but with make, a has been created by then.
  for (;;) {
    const size_t slash = name.find('/', at);
    const std::string part = name.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
    if (slash == std::string::npos) {
      if (part.empty() || part == "." || part == "..") {
        ::close(current);
        errno = EINVAL;
        return false;
      }
      leaf = part;
      fd_ = current;
      return true;
    }
    at = slash + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      ::close(current);
      errno = EINVAL;
      return false;
    }
    // EEXIST is no failure here, as the name may be there already or have just been made by
    // another process; the open that follows decides whether it is a real folder.
    if (make && ::mkdirat(current, part.c_str(), 0755) != 0 && errno != EEXIST) {
      const int e = errno;
      ::close(current);
      errno = e;
      return false;
    }
    const int next = openFolderAt(current, part.c_str());
    // Kept because closing the parent may overwrite the errno of the failed open.
    const int e = errno;
    ::close(current);
    if (next < 0) {
      errno = e;
      return false;
    }
    current = next;
  }
}

int FolderFd::openLocked(const char *name, int flags, bool exclusive) const {
  int fd;
  do {
    fd = ::openat(fd_, name, flags | O_NOFOLLOW | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  // Negated errno, so a result below 0 is an error and others are descriptors the caller must
  // close.
  if (fd < 0) return -errno;
  if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    const int e = errno;
    ::close(fd);
    return -e;
  }
  return fd;
}

bool FolderFd::rename(const char *from, const char *to) const { return ::renameat(fd_, from, fd_, to) == 0; }

bool FolderFd::remove(const char *name) const { return ::unlinkat(fd_, name, 0) == 0; }

bool FolderFd::setModTime(const char *name, int64_t seconds) const {
  struct timespec times[2];
  times[0].tv_sec = 0;
  // The access time is left unchanged.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(seconds);
  times[1].tv_nsec = 0;
  return ::utimensat(fd_, name, times, AT_SYMLINK_NOFOLLOW) == 0;
}

} // namespace Pellam::Platform
