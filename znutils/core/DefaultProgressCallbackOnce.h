#pragma once
// Thread-safe report-once set owned by a progress object.

#include <mutex>

#include "znutils/core/HashMap.h"
#include "znutils/core/ProgressCallbackOnce.h"

namespace ZnUtils {

class ProgressCallback;

class DefaultProgressCallbackOnce final : public ProgressCallbackOnce {
public:
  /// A 16-byte key: keyLow in bytes 0-7, keyHigh in bytes 8-15.
  struct Key {
    uint64_t low;
    uint64_t high;
  };

  explicit DefaultProgressCallbackOnce(ProgressCallback *owner);

  PluginBase *getOwner() override;
  /// Deletes the object.
  void release() override;

  void clearReported() override;
  int forgetReported(uint64_t keyLow, uint64_t keyHigh) override;
  int isNotReported(uint64_t keyLow, uint64_t keyHigh) override;
  int markReported(uint64_t keyLow, uint64_t keyHigh) override;

  /// Slots of the set (for diagnostics and tests).
  uint32_t capacity();

private:
  ~DefaultProgressCallbackOnce() override = default;

  ProgressCallback *owner;
  std::mutex lock;
  HashMap<Key> reported;
};

} // namespace ZnUtils
