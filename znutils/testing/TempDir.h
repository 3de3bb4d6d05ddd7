#pragma once
// A fresh private folder for one test (or one test binary), removed with
// everything in it when the object goes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ZnTest {

class TempDir {
public:
  /// A new folder under the system's temporary folder (TMPDIR when set),
  /// named after prefix.
  explicit TempDir(const char *prefix = "zntest");
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  const std::string &path() const noexcept { return path_; }
  /// path() + "/" + name; nothing is created.
  std::string file(const std::string &name) const;
  /// Writes the bytes to file(name), creating folders on the way, and
  /// returns that path.
  std::string write(const std::string &name, std::string_view bytes) const;
  std::string write(const std::string &name, const std::vector<uint8_t> &bytes) const;

private:
  std::string path_;
};

} // namespace ZnTest
