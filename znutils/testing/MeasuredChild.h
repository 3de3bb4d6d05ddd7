#pragma once
// Runs a piece of a test in a child process and reports what it returned
// and its peak resident memory, so that a test can bound the memory one
// operation takes (a decompression bomb, a hostile header) without the
// test process's own history in the figure.

#include <cstdint>
#include <functional>
#include <string>

namespace ZnTest {

struct MeasuredChildResult {
  std::string output;    ///< the text the body returned
  bool exited = false;   ///< the child ended normally (no signal, no limit hit)
  int64_t peakKiB = 0;   ///< the child's peak resident set in KiB
  bool limited = false;  ///< the memory limit asked for was applied
};

/// Forks; the child runs `body` and sends its text back. `memoryLimitBytes`
/// (0: none) caps the child's data segment so that a regression fails the
/// test instead of exhausting the machine; it is not applied in sanitizer
/// builds, whose shadow memory it would count.
MeasuredChildResult runMeasuredChild(const std::function<std::string()> &body,
                                     int64_t memoryLimitBytes = 0);

} // namespace ZnTest
