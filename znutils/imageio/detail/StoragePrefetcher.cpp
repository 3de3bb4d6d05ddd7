#include "znutils/imageio/detail/StoragePrefetcher.h"

#include <algorithm>

#include "znutils/core/platform/MemoryPopulate.h"

namespace ZnUtils::detail {

namespace {
constexpr std::size_t kSliceBytes = std::size_t(256) << 10;
}

StoragePrefetcher::~StoragePrefetcher() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    queue_.clear();
    stop_ = true;
  }
  work_.notify_one();
  if (thread_.joinable())
    thread_.join();
}

void StoragePrefetcher::request(std::span<const Range> ranges) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (failed_)
      return;
    // No thread or no room for the request: the writer maps its pages
    // itself, and the loaders it serves never see an exception.
    try {
      if (!thread_.joinable())
        thread_ = std::thread([this] { run(); });
      queue_.insert(queue_.end(), ranges.begin(), ranges.end());
    } catch (...) {
      failed_ = true;
      return;
    }
  }
  work_.notify_one();
}

void StoragePrefetcher::cancel() {
  std::unique_lock<std::mutex> lock(mutex_);
  queue_.clear();
  idle_.wait(lock, [this] { return !busy_; });
}

bool StoragePrefetcher::busy() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return busy_ || !queue_.empty();
}

void StoragePrefetcher::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    if (stop_)
      return;
    const auto [storage, bytes] = queue_.front();
    queue_.pop_front();
    busy_ = true;
    lock.unlock();
    // In slices: the system holds the process's memory map while it maps
    // in, and a writer that allocates waits for that.
    auto *bytesAt = static_cast<char *>(storage);
    for (std::size_t done = 0; done < bytes; done += kSliceBytes)
      Platform::populateForWriting(bytesAt + done, std::min(kSliceBytes, bytes - done));
    lock.lock();
    busy_ = false;
    idle_.notify_all();
  }
}

} // namespace ZnUtils::detail
