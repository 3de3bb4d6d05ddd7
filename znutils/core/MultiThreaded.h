#pragma once
// A parallel job: every worker of a run executes `run` at the same time.

#include <atomic>
#include <cstdint>

namespace ZnUtils {

/// Shared stop code of a job: 0 while the job may run; any other value stops
/// every worker and is the run's result. Accessed with relaxed atomics.
using StopCode = std::atomic<int32_t>;
/// One worker's count of finished items, summed for progress reports.
using ProgressCounter = std::atomic<int32_t>;

class MultiThreaded {
public:
  virtual ~MultiThreaded() = default;

  /// Does this worker's share. `stopCode` is the job's shared stop code,
  /// `counter` this worker's own progress counter (never null). Returns the
  /// stop code as the worker last saw it.
  virtual int run(StopCode *stopCode, ProgressCounter *counter, int threadIndex,
                  int threadCount) = 0;
  /// Thread name shown in debuggers, or null.
  virtual const char *getName() { return nullptr; }

  /// Items finished that the job counts itself (added to the workers'
  /// counters for progress reports).
  std::atomic<int32_t> itemsDone{0};
  StopCode stopCode{0};
};

} // namespace ZnUtils
