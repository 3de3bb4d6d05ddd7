// ServiceProcessUniqueID: machine address, a random part drawn once per
// process, the pool's address bits and the process id.
#include <mutex>

#include "pellam_address.h"
#include "pellam_asset_pool.h"
#include "platform/Platform.h"

namespace Pellam::Networking {

namespace {
// Puts together an id meant to differ between machines, processes and pools. The machine and
// random parts are computed once per process and shared by every call to generate, which adds the
// service value, the pool's address bits and the process id. Without a usable network interface
// the machine part stays at all ones.
struct ProcessParts {
  uint32_t machine = 0xFFFFFFFFu;
  uint32_t random = 0;
};

uint64_t scramble(uint64_t x) {
  x ^= x >> 20;
  x ^= x << 41;
  x ^= x >> 5;
  return x;
}

ProcessParts computeProcessParts() {
  ProcessParts parts;
  Err err;
  NetworkInterfaceInfo::Array interfaces;
  if (NetworkInterfaceInfo::listLocalInterfaces(err, interfaces)) {
    if (const NetworkInterfaceInfo *best = interfaces.findLikelyRealPublicInterface()) {
      if (best->address.isV4()) {
        const uint8_t *b = best->address.v4Bytes();
        parts.machine = static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
                        static_cast<uint32_t>(b[2]) << 8 | b[3];
      } else {
        const auto *b = reinterpret_cast<const uint8_t *>(best->address.words);
        parts.machine = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                        static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
      }
    }
  }
  uint64_t x = static_cast<uint64_t>(Platform::tickCountMs()) ^ 0x38ECAC5FB3251675ull;
  x = scramble(x) * 0x6A5D39EAE116586Dull;
  x = scramble(x);
  // The factor's low 16 bits are zero, so those of the product are too, leaving room for the
  // service value.
  parts.random = static_cast<uint32_t>(x) * 0x586D0000u;
  return parts;
}
} // namespace

void ServiceProcessUniqueID::generate(uint64_t address, int32_t serviceValue) {
  static std::once_flag once;
  static ProcessParts parts;
  std::call_once(once, [] { parts = computeProcessParts(); });
  machinePart = parts.machine;
  // Only 15 bits of the service value are kept, so 0x12345 becomes 0x2345 and cannot disturb the
  // random bits.
  servicePart = (static_cast<uint32_t>(serviceValue) & 0x7FFFu) | parts.random;
  // Drops the 3 lowest address bits and keeps the next 14.
  poolPart = static_cast<uint32_t>(address >> 3) & 0x3FFFu;
  processPart = Platform::currentProcessId() & 0x3FFFFFu;
}

} // namespace Pellam::Networking
