#pragma once
// Extension of a progress object that remembers which messages were already
// reported, keyed by two 64-bit words chosen by the caller.

#include <cstdint>

#include "znutils/core/PluginBase.h"

namespace ZnUtils {

class ProgressCallbackOnce : public PluginInterface {
public:
  static constexpr uint64_t kInterfaceId = 0x2020113014ull;

  uint64_t getInterfaceId() override { return kInterfaceId; }
  const char *getInterfaceName() override { return "EXT_PROGRESS_CALLBACK_ONCE"; }

  virtual void clearReported() = 0;
  /// 1 when the key was present and is now removed, 0 otherwise.
  virtual int forgetReported(uint64_t keyLow, uint64_t keyHigh) = 0;
  /// 1 when the key was not reported yet; nothing changes.
  virtual int isNotReported(uint64_t keyLow, uint64_t keyHigh) = 0;
  /// 1 when the key was new and is now marked (the caller prints), else 0.
  virtual int markReported(uint64_t keyLow, uint64_t keyHigh) = 0;
};

} // namespace ZnUtils
