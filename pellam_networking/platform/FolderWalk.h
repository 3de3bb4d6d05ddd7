#pragma once
// Files named from the wire, made and renamed relative to a held folder
// descriptor: the folders of the name are reached one component at a time
// from a descriptor of the receiving folder, never through a link, so a
// component swapped for a link between a check and its use is refused
// instead of followed out of the folder.

#include <cstdint>
#include <string>

namespace Pellam::Platform {

/// An open folder (O_DIRECTORY), closed with the object.
class FolderFd {
public:
  FolderFd() = default;
  ~FolderFd() { reset(); }
  FolderFd(const FolderFd &) = delete;
  FolderFd &operator=(const FolderFd &) = delete;
  FolderFd(FolderFd &&other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FolderFd &operator=(FolderFd &&other) noexcept;

  bool valid() const { return fd_ >= 0; }
  int get() const { return fd_; }
  void reset();

  /// Opens folder, then every folder component of relative below it (all
  /// but the last, which is put in leaf), each with O_NOFOLLOW |
  /// O_DIRECTORY relative to the one before; with make, a missing folder is
  /// made (0755) first. Empty and "." components are skipped; ".." and an
  /// empty leaf are refused (EINVAL). false with errno set (ELOOP or
  /// ENOTDIR for a component that is a link or no folder).
  bool openParentOf(const char *folder, const char *relative, bool make, std::string &leaf);

  /// openat of a name in this folder, never following a link as its last
  /// component; flock (exclusive or shared, without waiting) as the path
  /// opens of FileHandleRAII take. The descriptor, or -errno.
  int openLocked(const char *name, int flags, bool exclusive) const;
  /// renameat within this folder; false with errno.
  bool rename(const char *from, const char *to) const;
  /// unlinkat of a file in this folder; false with errno.
  bool remove(const char *name) const;
  /// The modification time (whole seconds) of a name in this folder,
  /// without following a link.
  bool setModTime(const char *name, int64_t seconds) const;

private:
  int fd_ = -1;
};

} // namespace Pellam::Platform
