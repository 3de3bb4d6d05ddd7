#pragma once
// File, path and text operations of the plug-in. Paths are UTF-8 with '/'
// as separator ('\' is read as one too); Windows-style drive and network
// prefixes are understood, so paths from either kind of peer normalise.

#include <cstdint>
#include <cstdio>

#include "znutils/core/CharString.h"
#include "znutils/core/ErrorCode.h"

namespace Farmlink {

/// Longest path createPath takes.
inline constexpr int kMaxPath = 4096;

/// Creates every directory of the path's directory part (mode 0700).
ZnUtils::ErrorCode createPath(const char *path);
ZnUtils::ErrorCode createPathImpl(const char *path, bool lastIsDirectory);
/// Deletes a file; a file that is already gone is fine.
ZnUtils::ErrorCode deleteFile(const char *path);
ZnUtils::ErrorCode deleteFileImpl(const char *path, bool missingIsFine);

/// One separator between components, "." dropped, ".." folded where it can
/// be, no trailing separator (a root stays "/").
ZnUtils::CharString getNormalizedPath(const char *path);
ZnUtils::CharString joinPaths(const char *base, const char *relative);
/// False for "/x", "//x", "\\x" and "C:x"; true otherwise, also for null.
bool isRelativePath(const char *path);
/// True when a component of the path is "..".
bool hasParentComponent(const char *path);

struct FileStat {
  int64_t size = 0;
  int64_t modified = 0;
  int64_t accessed = 0;
  int64_t changed = 0;
};
bool fileExists(const char *path);
/// 0 or an errno value (22 when errno is 0).
int statFile(FileStat *out, const char *path);
/// Modification time in seconds; 0 for a null or empty path or a failure.
int64_t getFileTime(const char *path);
/// -1 for no file.
int64_t getStreamLength(FILE *file);
/// Sets only the modification time (seconds since 1970).
bool setFileTime(const char *path, int64_t seconds);

/// Every non-overlapping occurrence of search, left to right.
void replaceAll(ZnUtils::CharString &text, const char *search, const char *replacement);
/// Replaces each ${NAME}, innermost first, by the variable's value (empty
/// when unset). At most 64 substitutions.
void expandEnvVariables(ZnUtils::CharString &text);

} // namespace Farmlink
