#pragma once
// Small questions about files and folders, UTF-8 names.

#include <cstdint>

#include "znutils/core/CharString.h"

namespace ZnUtils {

struct FileStat {
  int64_t size = 0;
  int64_t modificationTime = 0; ///< seconds since 1970
  int64_t accessTime = 0;
  int64_t changeTime = 0;
};

CharString getCurrentDirectory();
/// Enters the folder of fileName (made absolute first) and writes the new
/// current folder into result when given. 1 on success; 0 for a null or
/// empty name (result set to "") or when the folder cannot be entered.
int32_t setCurrentDirToFileDir(const char *fileName, char *result, int64_t resultSize);
/// TMPDIR, else "/tmp"; trailing separators removed.
void getTempDirectory(char *buffer, int64_t size);
bool fileExists(const char *name);
/// 0, or the C library error number (22 when none is set).
int32_t statUtf8(const char *name, FileStat *result);
/// -1 when the name is null, empty or cannot be examined.
int64_t getFileSize(const char *name);
/// Modification time, 0 when the name is null, empty or cannot be examined.
int64_t getFileTime(const char *name);

} // namespace ZnUtils
