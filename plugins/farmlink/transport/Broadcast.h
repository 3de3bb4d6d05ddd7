#pragma once
// Where broadcast frames go: ZUNO_DR_SUBNET (read for every frame) names the
// destination address itself; 255.255.255.255 when unset.

#include <cstdint>

#include "plugins/farmlink/platform/Socket.h"

namespace Farmlink {

/// Fills *out from dotted text (or the any-address for null); 0, or 10022
/// when the text is not a dotted address (then *out is left unchanged).
int makeBroadcastAddr(const char *text, int port, Platform::Ipv4 *out);
/// The destination of the next broadcast frame.
Platform::Ipv4 broadcastDestination(int port);

} // namespace Farmlink
