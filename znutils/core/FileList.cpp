/*
 * Expands a wildcard pattern into heap-allocated path names and appends them to a list. listFiles
 * gathers old and new names in a temporary table and replaces the list's array only after every
 * allocation has succeeded, which is why a failure leaves the list unchanged.
 */
#include "znutils/core/FileList.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "znutils/core/Table.h"
#include "znutils/core/platform/FileSystem.h"

namespace ZnUtils {
namespace {

constexpr size_t kMaxNameBytes = 1039;

bool skipped(const std::string &name) { return name == "." || name.rfind("..", 0) == 0; }

} // namespace

FileList::FileList(const char *pattern) { listFiles(*this, pattern); }

const char *FileList::getFile(int32_t index) const noexcept {
  return index >= 0 && index < count ? names[index] : nullptr;
}

void FileList::clear() noexcept {
  for (int32_t i = 0; i < count; ++i) std::free(names[i]);
  std::free(names);
  names = nullptr;
  count = 0;
}


bool listFiles(FileList &list, const char *pattern) {
  if (!pattern || !*pattern) return false;
  std::vector<std::string> found;
  if (!Platform::listDirectory(pattern, &found)) return false;
  const char *lastSeparator = nullptr;
  for (const char *p = pattern; *p; ++p) {
    if (*p == '\\' || *p == '/') lastSeparator = p;
  }
  // Keeps the separator, so "logs/a*.txt" gives "logs/"; a pattern without one gives an empty
  // prefix.
  const std::string folder = lastSeparator ? std::string(pattern, lastSeparator + 1) : std::string();

  Table<char *> collected;
  // These pointers still belong to the list. Placing them first means that indexes from list.count
  // up are the new names, the only ones the failure paths may free.
  for (int32_t i = 0; i < list.count; ++i) collected.appendOrThrow(list.names[i]);
  for (std::string &name : found) {
    if (skipped(name)) continue;
    if (name.size() > kMaxNameBytes) name.resize(kMaxNameBytes);
    std::string path = folder + name;
    char *copy = strdup(path.c_str());
    if (!copy || !collected.append(copy)) { // a list with names missing would be a silent half-result
      std::free(copy);
      for (int32_t i = list.count; i < collected.count; ++i)
        std::free(collected[i]);
      throw std::bad_alloc();
    }
  }
  char **exact = collected.count > 0
                     ? static_cast<char **>(std::malloc(sizeof(char *) * collected.count))
                     : nullptr;
  if (collected.count > 0 && !exact) {
    // Keep the old list intact; drop only the new names.
    for (int32_t i = list.count; i < collected.count; ++i) std::free(collected[i]);
    throw std::bad_alloc();
  }
  for (int32_t i = 0; i < collected.count; ++i) exact[i] = collected[i];
  // Frees just the old pointer array; the strings themselves now belong to the new one.
  std::free(list.names);
  list.names = exact;
  list.count = collected.count;
  return true;
}

} // namespace ZnUtils
