/*
 * Builds the destination of broadcast frames, starting from the limited broadcast address and
 * letting the environment override it.
 */
#include "plugins/farmlink/transport/Broadcast.h"

#include <cstdlib>

namespace Farmlink {

int makeBroadcastAddr(const char *text, int port, Platform::Ipv4 *out) {
  uint32_t address = 0;
  if (text && !Platform::parseDottedIpv4(text, &address))
    return Platform::kErrInvalidArgument;
  out->address = address;
  out->port = static_cast<uint16_t>(port);
  return 0;
}

Platform::Ipv4 broadcastDestination(int port) {
  Platform::Ipv4 to{0xFFFFFFFFu, static_cast<uint16_t>(port)};
  const char *subnet = std::getenv("ZUNO_DR_SUBNET");
  // Text that does not parse leaves `to` at 255.255.255.255.
  if (subnet && *subnet)
    makeBroadcastAddr(subnet, port, &to);
  return to;
}

} // namespace Farmlink
