#pragma once
// Maps in storage that is about to be written, on a thread of its own, so
// that the writer (a loader filling a memory sink row by row) finds its
// pages present instead of taking a page fault on each of them. Where the
// thread is late or cannot start, the writer takes the faults itself: the
// stored values never depend on it.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <span>
#include <thread>

namespace ZnUtils::detail {

class StoragePrefetcher {
public:
  StoragePrefetcher() = default;
  StoragePrefetcher(const StoragePrefetcher &) = delete;
  StoragePrefetcher &operator=(const StoragePrefetcher &) = delete;
  /// cancel(), then ends the thread.
  ~StoragePrefetcher();

  struct Range {
    void *storage;
    std::size_t bytes;
  };
  /// Queues each [storage, storage + bytes) to be mapped in, waking the
  /// thread once for all of them; requests run in order. The storage must
  /// stay allocated until cancel() returns.
  void request(std::span<const Range> ranges);
  /// Drops the requests not started and waits for the one running: after
  /// it, storage handed to request() may be freed.
  void cancel();
  /// True while requests are queued or one is running.
  bool busy();

private:
  void run();

  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable idle_;
  std::deque<Range> queue_;
  bool busy_ = false;
  bool stop_ = false;
  bool failed_ = false; ///< the thread could not start
  std::thread thread_;
};

} // namespace ZnUtils::detail
