/*
 * Passes slices through one shared buffer that writer and reader own in turn. The writer waits for
 * the buffer to be free, fills it and signals data; the reader waits for data, reads in place and
 * signals free through release. Each successful waitSlice therefore needs one release, or the next
 * write times out.
 */
#include "plugins/farmlink/transport/IpcChannel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Farmlink {

IpcChannel::IpcChannel(uint32_t index, uint32_t port, uint32_t connectorPort, bool create) {
  // The connecting side's port keeps two connections on one listening port
  // apart.
  char name[64];
  std::snprintf(name, sizeof name, "TNetIPC%u_%u_%u", index, port, connectorPort);
  shared_.open(name, kBufferSize, create);
}

bool IpcChannel::writeSlice(const uint8_t *data, uint32_t length) {
  // The wait comes last, so an oversized slice is refused without using up the free signal.
  if (!isOpen() || length > kMaxSlice || !shared_.waitBufferFree(kWriteWaitMs))
    return false;
  uint8_t *view = shared_.view();
  for (int i = 0; i < 4; ++i)
    view[i] = static_cast<uint8_t>(length >> (8 * i));
  if (length != 0)
    std::memcpy(view + 4, data, length);
  // Signalled only once length and bytes are in place, as the reader may start at once.
  shared_.signalDataReady();
  return true;
}

bool IpcChannel::waitSlice(uint32_t ms, const uint8_t **data, uint32_t *length) {
  if (!isOpen() || !shared_.waitDataReady(ms))
    return false;
  const uint8_t *view = shared_.view();
  uint32_t n = 0;
  for (int i = 0; i < 4; ++i)
    n |= static_cast<uint32_t>(view[i]) << (8 * i);
  *length = n > kMaxSlice ? kMaxSlice : n;
  *data = view + 4;
  return true;
}

void IpcChannel::release() { shared_.signalBufferFree(); }

namespace {
bool takeEmptySlice(IpcChannel &receive) {
  const uint8_t *data = nullptr;
  uint32_t length = 0;
  if (!receive.waitSlice(IpcChannel::kJoinWaitMs, &data, &length))
    return false;
  // Released even when the slice is not empty, so the buffer goes back to the writer.
  receive.release();
  return length == 0;
}
} // namespace

bool joinAsAcceptor(IpcChannel &send, IpcChannel &receive) {
  return send.writeSlice(nullptr, 0) && takeEmptySlice(receive);
}

// Mirrors joinAsAcceptor's order; if both sides waited first, neither slice would be sent.
bool joinAsConnector(IpcChannel &send, IpcChannel &receive) {
  return takeEmptySlice(receive) && send.writeSlice(nullptr, 0);
}

bool isIpcEndpoint(uint32_t address, uint32_t port) {
  static const bool enabled = [] {
    const char *v = std::getenv("ZUNO_RT_USE_IPC");
    int n = 0;
    return v && std::sscanf(v, "%d", &n) == 1 && n != 0;
  }();
  if (!enabled || (port != 20206 && port != 20207 && port != 20214))
    return false;
  return address == 0x7F000001u || address == 0;
}

} // namespace Farmlink
