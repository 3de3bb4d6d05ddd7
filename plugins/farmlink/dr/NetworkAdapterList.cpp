/*
 * Lists the machine's adapters at the first lookup or whenever enumerate() is called, and answers
 * address lookups from that stored copy.
 */
#include "plugins/farmlink/dr/NetworkAdapterList.h"

namespace Farmlink {

bool NetworkAdapterList::enumerate() {
  std::vector<Platform::AdapterInfo> found;
  const bool ok = Platform::listAdapters(found);
  std::lock_guard<std::mutex> guard(lock_);
  adapters_ = found;
  enumerated_ = true;
  result_ = ok;
  return ok;
}

int NetworkAdapterList::findAddress(uint32_t address) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    // A failed listing counts too, so later lookups don't repeat it.
    if (!enumerated_) {
      enumerated_ = true;
      result_ = Platform::listAdapters(adapters_);
    }
    for (size_t i = 0; i < adapters_.size(); ++i)
      if (adapters_[i].address == address)
        return static_cast<int>(i);
  }
  return -1;
}

} // namespace Farmlink
