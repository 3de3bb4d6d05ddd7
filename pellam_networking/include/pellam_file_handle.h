#pragma once
// FileHandleRAII, an owned file descriptor with an optional file to delete
// when it closes, and FileStatInfo, the size and modification time of a
// file as they travel with a file attachment.
//
// Sharing: a handle opened for reading and writing holds an exclusive
// flock, one opened read-only a shared one, so that a file being written is
// not opened by a second writer or reader of this library (the share modes
// of the peers' builds). Opens never follow a link in the last component
// when they create a file.
//
// Times: modTime is seconds since 1970 kept as the signed 32-bit value the
// wire carries, widened to 64 bits (-1 = unknown). Linux has no settable
// creation time: updateFileModTime sets the last-write time only and leaves
// the last-access time alone; alsoCreationTime has no effect here.

#include <cstdint>

#include "pellam_err.h"

namespace Pellam::Networking {

class PELLAM_API FileHandleRAII {
public:
  static constexpr int kInvalid = -1;

  FileHandleRAII() noexcept = default;
  FileHandleRAII(const FileHandleRAII &) = delete;
  FileHandleRAII &operator=(const FileHandleRAII &) = delete;
  ~FileHandleRAII() { close(); }

  /// Read and write, not shared, mode 0600 when created. createNew: the
  /// file must not exist yet. -813 "Failed to create %s (error %d)".
  pmbool create(Err &err, pmbool createNew, const char *path);
  /// An existing file; readOnly: shared reading, else read and write, not
  /// shared. -813 "Failed to open %s (error %d)".
  pmbool openExisting(Err &err, const char *path, pmbool readOnly);
  /// Up to n bytes (n taken as a 32-bit count); got = bytes read (0 on
  /// failure). Short only at the end of the file.
  pmbool read(void *buffer, uint64_t n, uint64_t *got);
  /// True only when all n bytes were written.
  pmbool write(const void *data, uint64_t n);
  /// read and write at an offset, leaving the file pointer alone: several
  /// threads may use one descriptor at once.
  pmbool readAt(void *buffer, uint64_t n, uint64_t offset, uint64_t *got) const;
  pmbool writeAt(const void *data, uint64_t n, uint64_t offset) const;
  /// Starts writing the cached bytes of [offset, offset + n) to disk and
  /// returns without waiting for it.
  pmbool startWriteBack(uint64_t offset, uint64_t n) const;
  /// Lets the cached pages of [offset, offset + n) go; pages not yet on
  /// disk stay. The file's contents are not changed.
  pmbool dropCachedRange(uint64_t offset, uint64_t n) const;
  pmbool seek(uint64_t position);
  /// Sets the file pointer and ends the file there; false without a handle.
  pmbool truncateAt(uint64_t position);
  pmbool getFileLength(uint64_t *size) const;
  /// Stores a copy of a non-empty path (null or empty: none).
  void setAutoDeleteOnClose(const char *path);
  const char *getAutoDeletePath() const { return autoDeletePath; }
  /// Closes the descriptor, then deletes the auto-delete file (a missing
  /// file is fine) and forgets its path.
  void close();
  /// close(), then takes other's descriptor and path; other is left empty.
  void moveAssign(FileHandleRAII *other);
  bool isOpen() const { return handle != kInvalid; }

  int handle = kInvalid;          ///< the descriptor, kInvalid when none
  char *autoDeletePath = nullptr; ///< owned copy (malloc), or null
};

struct PELLAM_API FileStatInfo {
  uint64_t size = UINT64_MAX; ///< -1 while unknown
  int64_t modTime = -1;       ///< -1 while unknown

  /// Size and time of a path without opening it (links followed).
  pmbool getFromFile(const char *path);
  /// Size and time of an open descriptor; false for kInvalid.
  pmbool getFromOpenFile(int handle);
  /// Sets the path's last-write time to modTime (false when modTime is -1
  /// or the path does not exist).
  pmbool updateFileModTime(const char *path, bool alsoCreationTime) const;

  bool sameSizeAndTime(const FileStatInfo &other) const {
    return size == other.size && modTime == other.modTime;
  }
  /// The wire form of a time in seconds since 1970.
  static int64_t wireTime(int64_t seconds) {
    return static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(seconds)));
  }
};

} // namespace Pellam::Networking
