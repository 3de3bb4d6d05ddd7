/*
 * Creates a uniquely named folder, writes test files into it and deletes the whole tree on
 * destruction. The constructor either leaves path_ set to a folder it made itself or throws, so
 * the other methods can rely on it.
 */
#include "znutils/testing/TempDir.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>

#include "znutils/core/platform/FileSystem.h"
#include "znutils/testing/Files.h"

namespace ZnTest {

TempDir::TempDir(const char *prefix) {
  namespace fs = std::filesystem;
  // Shared by all objects in the process, so two names differ even if the random parts match.
  static std::atomic<uint64_t> serial{0};
  std::random_device seed;
  const fs::path base = ZnUtils::Platform::temporaryFolder();
  // create_directory reports whether it made the folder, so a name taken
  // meanwhile is never shared.
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    const fs::path candidate =
        base / (std::string(prefix) + "-" + std::to_string(seed()) + "-" + std::to_string(serial++));
    std::error_code error;
    // False without an error means the folder already existed; either way the next attempt uses a
    // new name.
    if (fs::create_directory(candidate, error))
      path_ = candidate.string();
  }
  if (path_.empty())
    throw std::runtime_error("cannot create a temporary folder under " + base.string());
}

TempDir::~TempDir() {
  // Errors go into this code instead of being thrown from the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(const std::string &name) const { return path_ + "/" + name; }

std::string TempDir::write(const std::string &name, std::string_view bytes) const {
  return write(name, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

std::string TempDir::write(const std::string &name, const std::vector<uint8_t> &bytes) const {
  const std::string full = file(name);
  std::error_code ignored;
  // A name such as "a/b.bin" needs folder "a" first.
  std::filesystem::create_directories(std::filesystem::path(full).parent_path(), ignored);
  writeFile(full, bytes);
  return full;
}

} // namespace ZnTest
