#pragma once
// File, folder, environment, time and text helpers of the networking
// library's own build of the utility layer. Paths are UTF-8 with '/' (the
// native separator here; '\' is accepted on input). Every file operation
// returns a ZnUtils::ErrorCode: null on success, else one record whose
// context names the operation.

#include <cstdint>
#include <string>
#include <vector>

#include "pellam_export.h"
#include "znutils/core/CharString.h"
#include "znutils/core/ErrorCode.h"

namespace ZnUtils {

/// Paths this long or longer are refused by createPath (the Windows limit
/// the library's peers keep).
constexpr int kPnMaxPath = 260;
/// "already exists, but is not a valid directory" (ERROR_ALREADY_EXISTS).
constexpr int32_t kPnErrorAlreadyExists = 183;

PELLAM_API ErrorCode createPathImpl(const char *path, bool createLast);
/// Creates every component, the last one included.
PELLAM_API ErrorCode createPath(const char *path);
/// Creates the folders of a file path (components that end in a separator).
PELLAM_API ErrorCode createPathForFile(const char *path);
PELLAM_API ErrorCode deleteFileImpl(const char *path, bool missingIsFine);
PELLAM_API ErrorCode deleteFile(const char *path);
PELLAM_API ErrorCode deleteFileStrict(const char *path);
PELLAM_API ErrorCode moveFile(const char *source, const char *destination);
PELLAM_API ErrorCode removeDirectory(const char *path);
PELLAM_API bool isDirectory(const char *path);
/// True when the path exists (file or folder).
PELLAM_API bool fileExists(const char *path);

/// Result of listDirectory: the matching names, each prefixed with the
/// pattern's folder part, and a read cursor.
class PELLAM_API DirectoryListing {
public:
  /// The name at the cursor, then the cursor moves on; null at the end.
  const char *nextFile();
  int32_t count() const { return static_cast<int32_t>(names_.size()); }

private:
  friend PELLAM_API bool listDirectory(DirectoryListing &list, const char *pattern);
  std::vector<std::string> names_;
  int32_t cursor_ = 0;
};
/// Names matching a wildcard pattern ("dir/*.*", "dir/*.txt"), each after
/// the pattern's folder part; "." and ".." are left out, every other name
/// is listed (dot names such as "..foo" too; a leading dot matches like any
/// character). False when the folder cannot be read.
PELLAM_API bool listDirectory(DirectoryListing &list, const char *pattern);

/// The system temporary folder with its trailing '/', computed once.
PELLAM_API const char *getTempDirectory();
/// PELLAM_GROUP_WORK_DIR, else the user's data folder + "/PellamGroup";
/// null string when neither is known. Not created here.
PELLAM_API CharString getWorkDirectory();
/// Makes a fresh, private (0700) folder "<prefix><seconds>_XXXXXX" with
/// mkdtemp; the prefix is base, or the temporary folder + "pellam_tmp_".
/// 0 with the path in result, -1 after ten failed attempts.
PELLAM_API int createUniqueTempDirectory(CharString &result, const char *base);

/// False (result untouched) for an unset or empty variable.
PELLAM_API bool getEnvVariable(const char *name, CharString &result);

/// A setting read from the environment once per process.
class PELLAM_API EnvSetting {
public:
  EnvSetting(const char *name, const char *defaultValue);
  void get(CharString &result);

private:
  const char *name_;
  bool loaded_ = false;
  CharString value_;
  CharString default_;
};

struct PreciseTime {
  int64_t seconds;
  int32_t nanoseconds;
};
PELLAM_API PreciseTime getSystemTimePrecise();

/// 0 normal or above, 1 below normal, 2 idle.
PELLAM_API int getThreadPriorityLevel(Pellam::DWORD threadId);
PELLAM_API int setThreadPriorityLevel(Pellam::DWORD threadId, int level);

/// "(%i) " and, for a non-zero number, the C library's text for it.
PELLAM_API CharString getErrnoText(int errnoValue);
/// Strict decimal: a digit or sign first, nothing left over, no overflow
/// of a 32-bit long. The result is written only on success.
PELLAM_API bool parseInt(int &result, const char *text);

} // namespace ZnUtils
