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

private:
  Platform::SharedChannel shared_;
};

/// True when ZUNO_RT_USE_IPC (read once) is non-zero, the port is 20206,
/// 20207 or 20214 and the address is 127.0.0.1 or 0.0.0.0.
bool isIpcEndpoint(uint32_t address, uint32_t port);

} // namespace Farmlink
