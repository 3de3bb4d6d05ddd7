#pragma once
// The machine's network interfaces with IPv4 addresses.

#include <cstdint>
#include <vector>

namespace Farmlink::Platform {

struct AdapterInfo {
  char caption[128] = {};
  uint32_t address = 0; ///< first octet in the highest byte
  uint8_t mac[6] = {};
};

/// False when the interfaces cannot be listed.
bool listAdapters(std::vector<AdapterInfo> &out);

} // namespace Farmlink::Platform
