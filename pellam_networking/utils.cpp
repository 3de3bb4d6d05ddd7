// File, folder, environment and time helpers (the networking library's own
// part of the utility layer).
#include "pellam_utils.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fnmatch.h>
#include <mutex>

#include "platform/Platform.h"
#include "znutils/core/Format.h"
#include "znutils/core/Paths.h"

namespace ZnUtils {

namespace P = Pellam::Platform;

// Works on a copy of the path, cutting it at each separator, testing or creating that prefix and
// putting the character back. With createLast the last name is a folder too, otherwise it is taken
// as a file name: "/a/b" gives "/a" and "/a/b" in the first case and just "/a" in the second. A
// trailing slash makes the last name a folder either way.
ErrorCode createPathImpl(const char *path, bool createLast) {
  if (!path || !*path) return ErrorCode("createPathImpl", -1, "Empty string argument");
  char buffer[1024];
  std::strncpy(buffer, path, 1023);
  buffer[1023] = 0;
  const size_t length = std::strlen(buffer);
  if (length >= static_cast<size_t>(kPnMaxPath))
    return ErrorCode("createPathImpl", -1, "Path length exceeds MAX_PATH");
  for (size_t i = 0; i < length; ++i)
    if (buffer[i] == '\\') buffer[i] = '/';

  // For "//srv/share/a" the separator after the server is at index 5 and the loop below moves
  // start to 6, so the first prefix tested is "//srv/share" and the server name alone is never
  // passed to makeDirectory.
  size_t start = 0;
  if (length >= 2 && buffer[0] == '/' && buffer[1] == '/') {
    // Network path: the walk starts at the separator that ends the server.
    const char *end = std::strchr(buffer + 2, '/');
    // A bare "//srv" has no such separator: the walk is then empty and the call succeeds without
    // creating anything.
    start = end ? static_cast<size_t>(end - buffer) : length;
  }
  while (start + 1 < length && buffer[start] == '/') ++start;

  // A folder that cannot be made does not end the walk. Deeper levels are still tried, but the
  // first failure is the one reported, with the prefix it happened on.
  int firstError = 0;
  size_t failedEnd = 0;
  for (size_t i = start; i < length; ++i) {
    const bool atSeparator = buffer[i] == '/';
    const bool atLast = i == length - 1 && createLast;
    if (!atSeparator && !atLast) continue;
    if (atSeparator && i == 0) continue; // the root folder itself
    const size_t cut = atSeparator ? i : i + 1;
    const char saved = buffer[cut];
    buffer[cut] = 0;
    if (P::pathExists(buffer)) {
      if (!P::isDirectory(buffer)) {
        // Built before the character is restored, so that the message names the offending prefix
        // and not the whole path.
        ErrorCode e("createPathImpl", kPnErrorAlreadyExists, "%s already exists, but is not a valid directory",
                    buffer);
        buffer[cut] = saved;
        return e;
      }
    } else {
      const int err = P::makeDirectory(buffer);
      // EEXIST means the folder appeared between the test and the call, for instance made by
      // another process, which is the outcome wanted here.
      if (err != 0 && err != EEXIST && firstError == 0) {
        firstError = err;
        failedEnd = cut;
      }
    }
    buffer[cut] = saved;
  }
  if (firstError != 0) {
    buffer[failedEnd] = 0;
    const CharString text = getSystemErrorText(static_cast<uint32_t>(firstError));
    return ErrorCode("createPathImpl", firstError, "%s %s", buffer, text.c_str());
  }
  return ErrorCode();
}

ErrorCode createPath(const char *path) { return createPathImpl(path, true); }
ErrorCode createPathForFile(const char *path) { return createPathImpl(path, false); }

// ENOENT counts as success only when missingIsFine is set, which is the one difference between
// deleteFile and deleteFileStrict.
ErrorCode deleteFileImpl(const char *path, bool missingIsFine) {
  const int err = P::removeFile(path ? path : "");
  if (err == 0 || (err == ENOENT && missingIsFine)) return ErrorCode();
  const CharString text = getSystemErrorText(static_cast<uint32_t>(err));
  return ErrorCode("deleteFileImpl", err, "%s", text.c_str());
}

ErrorCode deleteFile(const char *path) { return deleteFileImpl(path, true); }
ErrorCode deleteFileStrict(const char *path) { return deleteFileImpl(path, false); }

ErrorCode moveFile(const char *source, const char *destination) {
  const int err = P::moveFile(source ? source : "", destination ? destination : "");
  if (err == 0) return ErrorCode();
  const CharString text = getSystemErrorText(static_cast<uint32_t>(err));
  return ErrorCode("ZnUtils::moveFile", err, "%s %s", source ? source : "", text.c_str());
}

ErrorCode removeDirectory(const char *path) {
  if (!path || !*path) return ErrorCode("ZnUtils::removeDirectory", -1, "Empty string argument");
  const int err = P::removeDirectory(path);
  if (err == 0) return ErrorCode();
  const CharString text = getErrnoText(err);
  return ErrorCode("ZnUtils::removeDirectory", err, "%s", text.c_str());
}

bool isDirectory(const char *path) { return P::isDirectory(path); }
bool fileExists(const char *path) { return P::pathExists(path); }

// The pointer belongs to the list and dies when listDirectory fills the same object again.
const char *DirectoryListing::nextFile() {
  if (cursor_ < 0 || cursor_ >= count()) return nullptr;
  return names_[static_cast<size_t>(cursor_++)].c_str();
}

// Splits the pattern at its last separator and returns each match with the folder put back in
// front: "out\*.*" becomes folder "out/" and mask "*", giving names such as "out/a.txt". The old
// content is dropped even when the call fails. A pattern that ends in a slash leaves an empty
// mask, which matches no entry, yet the call returns true.
bool listDirectory(DirectoryListing &list, const char *pattern) {
  list.names_.clear();
  list.cursor_ = 0;
  if (!pattern || !*pattern) return false;
  std::string text(pattern);
  for (char &c : text)
    if (c == '\\') c = '/';
  const size_t slash = text.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : text.substr(0, slash + 1);
  std::string mask = slash == std::string::npos ? text : text.substr(slash + 1);
  if (mask == "*.*") mask = "*"; // the Windows "everything" pattern
  std::vector<P::DirEntry> entries;
  if (!P::listDirectory(folder.empty() ? "." : folder.c_str(), entries)) return false;
  for (const P::DirEntry &e : entries) {
    if (e.name == "." || e.name == "..") continue;
    // A leading dot is an ordinary character here: "*.txt" matches ".b.txt".
    if (mask != "*" && fnmatch(mask.c_str(), e.name.c_str(), 0) != 0) continue;
    list.names_.push_back(folder + e.name);
  }
  return true;
}

// The folder is determined once per process, and callers share the one static buffer, so the
// pointer stays valid and must not be freed.
const char *getTempDirectory() {
  static char buffer[1041];
  static std::once_flag once;
  std::call_once(once, [] {
    const std::string dir = P::systemTempDirectory();
    if (dir.size() < 1040) {
      std::memcpy(buffer, dir.c_str(), dir.size() + 1);
    } else {
      std::strcpy(buffer, "/tmp/");
    }
  });
  return buffer;
}

// The environment variable wins over the user data folder. It is read on the first call only, so
// later changes to it have no effect; an empty value counts as unset.
CharString getWorkDirectory() {
  static EnvSetting setting("PELLAM_GROUP_WORK_DIR", nullptr);
  CharString value;
  setting.get(value);
  if (!value.empty()) return value;
  const std::string data = P::userDataDirectory();
  if (data.empty()) return CharString();
  return joinPaths(data.c_str(), "PellamGroup");
}

int createUniqueTempDirectory(CharString &result, const char *base) {
  result.release();
  std::string prefix;
  if (base && *base) {
    prefix.assign(base, std::min<size_t>(std::strlen(base), 259));
  } else {
    prefix = std::string(getTempDirectory()) + "pellam_tmp_";
  }
  // The pauses grow from 0 to 90 ms, so a call that keeps failing spends about 450 ms here before
  // it returns -1.
  for (int attempt = 0; attempt < 10; ++attempt) {
    std::string name = prefix + std::to_string(static_cast<int32_t>(std::time(nullptr))) + "_XXXXXX";
    if (name.size() < 1024 && P::makeTempDirectory(name) == 0) {
      result = name.c_str();
      return 0;
    }
    P::sleepMs(static_cast<unsigned>(attempt * 10));
  }
  return -1;
}

bool getEnvVariable(const char *name, CharString &result) {
  if (!name) return false;
  const char *value = std::getenv(name);
  if (!value || !*value) return false;
  result = value;
  return true;
}

EnvSetting::EnvSetting(const char *name, const char *defaultValue) : name_(name), default_(defaultValue) {}

// The lock is static and therefore shared by all settings, which makes the first load happen once
// even with several threads. getEnvVariable leaves value_ alone when the variable is unset or
// empty, so the default assigned just before it survives.
void EnvSetting::get(CharString &result) {
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  if (!loaded_) {
    value_ = default_;
    getEnvVariable(name_, value_);
    loaded_ = true;
  }
  result = value_;
}

PreciseTime getSystemTimePrecise() {
  PreciseTime t;
  P::preciseTime(t.seconds, t.nanoseconds);
  return t;
}

int getThreadPriorityLevel(Pellam::DWORD threadId) { return P::getThreadPriorityLevel(threadId); }
int setThreadPriorityLevel(Pellam::DWORD threadId, int level) { return P::setThreadPriorityLevel(threadId, level); }

CharString getErrnoText(int errnoValue) {
  char text[200];
  if (errnoValue == 0) {
    std::snprintf(text, sizeof text, "(%i) ", errnoValue);
  } else {
    char message[128];
    // This is the GNU form of strerror_r, which may return a static string and leave message
    // unused, so the returned pointer must be read instead of the buffer.
    const char *m = strerror_r(errnoValue, message, sizeof message);
    std::snprintf(text, sizeof text, "(%i) %s", errnoValue, m ? m : "");
  }
  return CharString(text);
}

bool parseInt(int &result, const char *text) {
  if (!text) return false;
  const char c = text[0];
  // strtol would skip leading blanks; this test refuses them.
  if (!((c >= '0' && c <= '9') || c == '+' || c == '-')) return false;
  errno = 0;
  char *end = nullptr;
  const long value = std::strtol(text, &end, 10);
  // strtol reports overflow through errno alone, hence the reset above. A lone "-" fails on end ==
  // text and "12a" on the leftover character; in each failing case result keeps its old value.
  if (errno != 0 || end == text || *end != 0) return false;
  if (value < INT32_MIN || value > INT32_MAX) return false; // a Windows long is 32 bits
  result = static_cast<int>(value);
  return true;
}

} // namespace ZnUtils
