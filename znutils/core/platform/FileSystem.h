#pragma once
// The file layer's whole operating-system surface: files with share modes,
// dispositions, sizes and seeks; folder listing with '*' and '?' wildcards;
// the temporary and current folders. Names are UTF-8 path text in which '\'
// and '/' both separate; '/' is what the system gets. Functions returning
// int give 0 on success, else the errno value.

#include <cstdint>
#include <string>
#include <vector>

namespace ZnUtils::Platform {

enum class Disposition {
  OpenExisting, ///< fails when the file does not exist
  OpenAlways,   ///< opens, creating when missing
  CreateAlways, ///< creates or truncates
  CreateNew,    ///< fails when the file exists
};

struct OpenRequest {
  uint32_t access = 0;        ///< 0x80000000 read, 0x40000000 write
  uint32_t share = 0;         ///< 1 read, 2 write, 4 delete
  Disposition disposition = Disposition::OpenExisting;
  bool sequentialScan = false;
  bool writeThrough = false;
};

constexpr intptr_t kInvalidFile = -1;

/// Share modes are kept with advisory locks, per open: an open that denies
/// writing and writes itself excludes every other locked open; one that
/// denies writing without writing, or writes while allowing writing, shares.
/// A conflict gives EBUSY. Folders cannot be opened (EISDIR).
int openFile(const char *name, const OpenRequest &request, intptr_t *file);
/// True for the error of an open refused by another open's share mode.
bool isSharingConflict(int error);
int closeFile(intptr_t file);
int flushFile(intptr_t file);
/// Starts writing the file's changed pages to disk without waiting for it
/// (a hint: nothing happens where the system has no such call). A later
/// flushFile then has less left to wait for.
void startWriteback(intptr_t file);
/// One transfer attempt loop for the whole size; the count is always set.
int readFile(intptr_t file, void *data, int32_t size, int32_t *transferred);
/// readFile at a byte offset, leaving the file position alone: several
/// threads may read one file this way at once.
int readFileAt(intptr_t file, int64_t offset, void *data, int32_t size, int32_t *transferred);
int writeFile(intptr_t file, const void *data, int32_t size, int32_t *transferred);
enum class SeekFrom { Start, Current, End };
int seekFile(intptr_t file, int64_t distance, SeekFrom from, int64_t *newPosition);
int fileSize(intptr_t file, int64_t *size);
/// Cuts the file at its current position.
int truncateFile(intptr_t file);

struct FileStatus {
  int64_t size = 0;
  int64_t modificationTime = 0;
  int64_t accessTime = 0;
  int64_t changeTime = 0;
  bool isDirectory = false;
  bool isRegular = false; ///< a plain file (links followed): not a FIFO, device or socket
  uint64_t device = 0;    ///< with inode: the same pair is the same file, whatever its name
  uint64_t inode = 0;
};
int statPath(const char *name, FileStatus *status);
/// The status of an open file.
int statFile(intptr_t file, FileStatus *status);

/// '\' turned into '/'.
std::string systemPath(const char *name);
/// True for '*' and '?' patterns only: '*' any run, '?' one byte.
bool wildcardMatch(const char *pattern, const char *name);
/// Entries of the pattern's folder (all of the pattern up to its last
/// separator; "." when none) whose names match its last component, in
/// directory order, "." and ".." included when they match. False when the
/// folder cannot be read or nothing matches.
bool listDirectory(const char *pattern, std::vector<std::string> *names);

/// TMPDIR when set and not empty, else "/tmp".
std::string temporaryFolder();
std::string currentFolder();
int changeFolder(const char *name);

} // namespace ZnUtils::Platform
