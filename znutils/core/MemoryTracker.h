#pragma once
// Memory tracking part of the thread pool. It lets memory allocated on worker
// threads be attributed to the tag of the thread that started the work. This
// build records nothing: the hooks are empty and there is no parent tracker,
// so the tag lists stay empty and tracking has no effect.

#include <atomic>
#include <cstdint>
#include <vector>

namespace ZnUtils {

/// A tag record shared through an atomic count; it frees itself through its
/// own release function.
struct MemoryTagRecord {
  std::atomic<int32_t> refCount{1};
  void (*release)(MemoryTagRecord *record) = nullptr;
  uint64_t key = 0;
};

using MemoryTagList = std::vector<MemoryTagRecord *>;

class MemoryTrackedDefaultImpl {
public:
  virtual ~MemoryTrackedDefaultImpl() = default;
  virtual void startTracking() { tracking_ = true; }
  virtual void stopTracking() { tracking_ = false; }
  virtual bool isTracking() const { return tracking_; }
  /// True when this tracker records allocations; never in this build.
  virtual bool isActiveTracker() const { return false; }
  /// Appends every tag record this tracker holds (none in this build).
  virtual void collectTags(MemoryTagList & /*into*/) const {}

private:
  bool tracking_ = false;
};

} // namespace ZnUtils
