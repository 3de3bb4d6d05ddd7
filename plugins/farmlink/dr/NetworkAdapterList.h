#pragma once
// The IPv4 addresses of this machine's network adapters, listed on first
// use, so that an announcement from this machine can be recognised.
// Thread-safe.

#include <cstdint>
#include <mutex>
#include <vector>

#include "plugins/farmlink/platform/Adapters.h"

namespace Farmlink {

class NetworkAdapterList {
public:
  /// Index of the first adapter with that address (first octet highest), or -1.
  int findAddress(uint32_t address);
  bool enumerate();

private:
  std::mutex lock_;
  std::vector<Platform::AdapterInfo> adapters_;
  bool enumerated_ = false;
  bool result_ = false;
};

} // namespace Farmlink
