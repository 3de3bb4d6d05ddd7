/*
 * Answers questions about files and folders through the Platform layer, reporting failure by
 * return value. getFileSize and getFileTime both go through statUtf8, and the folder functions
 * share copyBounded for output to the caller's buffer.
 */
#include "znutils/core/FileQueries.h"

#include <cstring>
#include <string>

#include "znutils/core/Format.h"
#include "znutils/core/Paths.h"
#include "znutils/core/platform/FileSystem.h"

namespace ZnUtils {
namespace {

// The buffer is emptied first because strcatBounded appends to what is already there. A null
// buffer or a size of 0 or less is ignored, which makes the result optional.
void copyBounded(char *buffer, int64_t size, const std::string &text) {
  if (!buffer || size <= 0) return;
  buffer[0] = '\0';
  strcatBounded(buffer, size, text.c_str());
}

} // namespace

CharString getCurrentDirectory() { return CharString(Platform::currentFolder().c_str()); }

int32_t setCurrentDirToFileDir(const char *fileName, char *result, int64_t resultSize) {
  if (!fileName || !*fileName) {
    copyBounded(result, resultSize, std::string());
    return 0;
  }
  std::string full = Platform::systemPath(fileName);
  // Makes a relative name absolute, so the search below always finds a slash. From "/home",
  // "data/x.txt" yields the folder "/home/data"; "/x.txt" has its slash at 0 and needs the special
  // case, as substr would return an empty string.
  if (full[0] != '/') full = Platform::currentFolder() + "/" + full;
  const size_t slash = full.find_last_of('/');
  const std::string folder = slash == 0 ? std::string("/") : full.substr(0, slash);
  // On this failure the result buffer is left untouched, whereas an empty file name clears it.
  if (Platform::changeFolder(folder.c_str()) != 0) return 0;
  copyBounded(result, resultSize, Platform::currentFolder());
  return 1;
}

void getTempDirectory(char *buffer, int64_t size) {
  std::string folder = Platform::temporaryFolder();
  if (folder.empty()) folder = "/tmp";
  copyBounded(buffer, size, folder);
  stripTrailingSeparators(buffer, size);
}

bool fileExists(const char *name) {
  if (!name || !*name) return false;
  Platform::FileStatus status;
  return Platform::statPath(name, &status) == 0;
}

// Returns 0 on success and a nonzero error otherwise; result is written only on success.
int32_t statUtf8(const char *name, FileStat *result) {
  if (!name || !result) return 22;
  Platform::FileStatus status;
  if (int error = Platform::statPath(name, &status)) return error;
  result->size = status.size;
  result->modificationTime = status.modificationTime;
  result->accessTime = status.accessTime;
  result->changeTime = status.changeTime;
  return 0;
}

int64_t getFileSize(const char *name) {
  if (!name || !*name) return -1;
  FileStat stat;
  return statUtf8(name, &stat) == 0 ? stat.size : -1;
}

// Failure gives 0, which a caller cannot tell from a real time of 0.
int64_t getFileTime(const char *name) {
  if (!name || !*name) return 0;
  FileStat stat;
  return statUtf8(name, &stat) == 0 ? stat.modificationTime : 0;
}

} // namespace ZnUtils
