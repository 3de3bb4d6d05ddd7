/*
 * Lets a test put scene files on disk and then check what was reported while they were read. The
 * folder lives as long as its object, so paths taken from it are good just that long. Messages are
 * stored already formatted, in the order they arrive.
 */
#pragma once
// Helpers of the scene preview tests: a scratch folder for scene files and
// a progress object that records the messages it is given.

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <random>

#include "znutils/core/DefaultProgress.h"

namespace PreviewTest {

class ScratchFolder {
public:
  ScratchFolder() {
    static std::atomic<int> counter{0};
    // The random number keeps test processes apart, the counter keeps folders within one process
    // apart.
    path_ = std::filesystem::temp_directory_path() /
            ("znscene-preview-" + std::to_string(std::random_device{}()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ec;
    // The error_code overload reports failure without throwing, which a destructor must not do.
    std::filesystem::remove_all(path_, ec);
  }
  /// Writes the text into name (folders made as needed); returns the path.
  std::string write(const std::string &name, const std::string &text) const {
    const std::filesystem::path p = path_ / name;
    std::filesystem::create_directories(p.parent_path());
    // The temporary stream closes at the end of this statement, so the text is written out before
    // the path is returned. Binary mode keeps line ends as given.
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  std::string file(const std::string &name) const { return (path_ / name).string(); }
  std::string str() const { return path_.string(); }

private:
  std::filesystem::path path_;
};

class RecordingProgress : public ZnUtils::DefaultProgress {
public:
  RecordingProgress() : DefaultProgress(0) {}
// The variadic arguments cannot be forwarded directly, so each override turns them into a va_list
// for add.
#define ZN_RECORD(fn)                                                                                         \
  void fn(const char *format, ...) override {                                                                  \
    va_list args;                                                                                              \
    va_start(args, format);                                                                                    \
    add(format, args);                                                                                         \
    va_end(args);                                                                                              \
  }
  ZN_RECORD(debug)
  ZN_RECORD(warning)
  ZN_RECORD(error)
  ZN_RECORD(info)
#undef ZN_RECORD
  void vprint(int, const char *, va_list) override {}

  /// True when a recorded message contains the text.
  bool saw(const std::string &text) const {
    for (const std::string &m : messages)
      if (m.find(text) != std::string::npos)
        return true;
    return false;
  }
  std::vector<std::string> messages;

private:
  void add(const char *format, va_list args) {
    // Longer messages are cut to 4095 characters, so saw cannot find text beyond that.
    char text[4096];
    std::vsnprintf(text, sizeof text, format, args);
    messages.emplace_back(text);
  }
};

} // namespace PreviewTest
