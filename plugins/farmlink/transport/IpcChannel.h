#pragma once
// One direction of the shared-memory transport between two local processes
// on one connection: a 0x100100-byte buffer holding a 4-byte length and up to
// 0xFFFFC bytes of frame stream, handed back and forth by two semaphores.

#include <cstdint>
#include <memory>

#include "plugins/farmlink/platform/SharedMemory.h"
#include "plugins/farmlink/platform/Socket.h"

namespace Farmlink {

class PChop;

class IpcChannel {
public:
  static constexpr uint32_t kBufferSize = 0x100100;
  static constexpr uint32_t kMaxSlice = 0xFFFFC;
  static constexpr uint32_t kWriteWaitMs = 500;

  /// Channel `index` of the connection between the listening port and the
  /// connecting side's port. The connecting side creates, the accepting side
  /// opens. Check isOpen() afterwards.
  IpcChannel(uint32_t index, uint32_t port, uint32_t connectorPort, bool create);
  bool isOpen() const noexcept { return shared_.isOpen(); }

  /// Writes one slice; false after 500 ms without a free buffer (-3).
  bool writeSlice(const uint8_t *data, uint32_t length);
  /// Waits up to ms for a slice; the bytes stay valid until release().
  bool waitSlice(uint32_t ms, const uint8_t **data, uint32_t *length);
  void release();

  /// How long each side waits for the other's empty slice when the pair
  /// joins (joinAsAcceptor, joinAsConnector).
  static constexpr uint32_t kJoinWaitMs = 1000;

private:
  Platform::SharedChannel shared_;
};

/// Before a connection's channels carry frames both sides must hold the same
/// objects: the objects are per user, so a connector whose peer runs as
/// another user (or a peer that only speaks TCP) created objects nobody
/// opens. The accepting side, once it opened both, writes an empty slice on
/// its sending channel and waits for an empty slice in answer; the
/// connecting side waits for the first and answers it. A side that sees no
/// slice within kJoinWaitMs uses the socket (false); the empty slices never
/// reach the chop.
bool joinAsAcceptor(IpcChannel &send, IpcChannel &receive);
bool joinAsConnector(IpcChannel &send, IpcChannel &receive);

/// True when ZUNO_RT_USE_IPC (read once) is non-zero, the port is 20206,
/// 20207 or 20214 and the address is 127.0.0.1 or 0.0.0.0.
bool isIpcEndpoint(uint32_t address, uint32_t port);

} // namespace Farmlink
