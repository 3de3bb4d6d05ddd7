#pragma once
// Names matching a wildcard pattern ('*' and '?' in the last component),
// each prefixed with the pattern's folder part. The list owns its names.

#include <cstdint>

namespace ZnUtils {

class FileList {
public:
  FileList() = default;
  /// Empty list, then listFiles(pattern).
  explicit FileList(const char *pattern);
  FileList(const FileList &) = delete;
  FileList &operator=(const FileList &) = delete;
  ~FileList() { clear(); }

  /// Null for an index outside 0..count-1.
  const char *getFile(int32_t index) const noexcept;
  int32_t getCount() const noexcept { return count; }
  bool isEmpty() const noexcept { return count == 0; }
  /// Frees every name and the array.
  void clear() noexcept;

  char **names = nullptr;
  int32_t count = 0;
};

/// Appends the matches of pattern to list, in directory order; "." and names
/// beginning with ".." are skipped. True when the search found any entry
/// (even if all were skipped), false when it failed or matched nothing.
/// Throws std::bad_alloc when the names cannot all be kept (the list is
/// then as before).
bool listFiles(FileList &list, const char *pattern);

} // namespace ZnUtils
