#pragma once
// A scratch folder of the benchmark process below $TMPDIR (or /tmp), made
// on first use and removed with everything in it when the process ends, and
// the median of a few rounds' figures.

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace ZnBench {

class ScratchDir {
public:
  /// The process's folder; empty when it cannot be made.
  static const std::string &path() {
    static ScratchDir dir;
    return dir.path_;
  }
  /// A file name inside the folder.
  static std::string file(const std::string &name) { return path() + "/" + name; }

  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;

private:
  ScratchDir() {
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/zn_bench_XXXXXX";
    if (mkdtemp(pattern.data()))
      path_ = pattern;
  }
  ~ScratchDir() {
    // Only the process that made the folder removes it (children exec or _exit).
    if (!path_.empty() && getpid() == owner_) {
      std::error_code ignored;
      std::filesystem::remove_all(path_, ignored);
    }
  }
  std::string path_;
  pid_t owner_ = getpid();
};

/// The median of the values (the mean of the middle two for an even count); 0 when empty.
inline double median(std::vector<double> v) {
  if (v.empty())
    return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

} // namespace ZnBench
