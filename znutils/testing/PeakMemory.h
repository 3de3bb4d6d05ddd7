#pragma once
// The process's peak resident memory, for tests that check that hostile
// input (decompression bombs, lying size fields) costs little memory. Each
// test runs in a process of its own under ctest, so the peak is the test's.

#include <cstdint>

namespace ZnTest {

/// Peak resident set size of this process so far, in MiB; -1 when unknown.
int64_t peakResidentMiB();

} // namespace ZnTest
