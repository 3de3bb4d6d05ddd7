#pragma once
// Live connections and listeners of a network manager by ConnectionId: an
// open-addressing map with a bounded probe window under a spinning
// reader/writer lock. The table owns the records' shared-memory channels.

#include <cstdint>
#include <functional>
#include <atomic>
#include <memory>
#include <mutex>

#include "plugins/farmlink/platform/Socket.h"
#include "zuno/dr/DrTypes.h"
#include "znutils/core/RWSpinLock.h"

namespace Farmlink {

using Zuno::ConnectionId;
class IpcChannel;

/// State shared by every copy of one connection's record: the send lock
/// that keeps frames whole on the wire, and the closing flag.
struct ConnectionShared {
  std::mutex sendLock;
  std::atomic<bool> closing{false};
};

struct ConnectionRecord {
  ConnectionId id;
  Platform::SocketHandle socket = Platform::kInvalidSocket;
  int32_t socketType = 0; ///< 1 stream, 2 datagram
  uint8_t remoteAddress[4] = {0, 0, 0, 0};
  int32_t remotePort = 0;
  uint8_t localAddress[4] = {0, 0, 0, 0};
  int32_t localPort = 0;
  /// Shared-memory channels (owned by the table; shared with the job and
  /// senders that copied the record, so a copy stays valid after removal).
  std::shared_ptr<IpcChannel> sendChannel;
  std::shared_ptr<IpcChannel> receiveChannel;
  std::shared_ptr<ConnectionShared> shared;

  bool hasSocket() const noexcept { return socket != Platform::kInvalidSocket; }
};

class ConnectionTable {
public:
  static constexpr int kInitialWindow = 4;
  static constexpr float kMaxLoad = 0.8f;
  static constexpr float kMinLoad = 0.25f;
  static constexpr uint32_t kMinSize = 10;
  static constexpr int kIdTries = 20001;

  ConnectionTable();
  ~ConnectionTable();
  ConnectionTable(const ConnectionTable &) = delete;
  ConnectionTable &operator=(const ConnectionTable &) = delete;

  /// Registers the record under a fresh id (a datagram record under
  /// BROADCAST_PEER, replacing an earlier one) and returns it; 0 when no
  /// free id was found.
  ConnectionId add(ConnectionRecord record);
  /// Copy of the record; an empty record when absent.
  ConnectionRecord find(ConnectionId id);
  /// Removes the entry; with a socket given, only when the entry still
  /// holds that socket (a datagram slot may have been taken over).
  void remove(ConnectionId id, Platform::SocketHandle onlySocket = Platform::kInvalidSocket);

  uint32_t count();
  uint32_t capacity();
  /// Calls fn for each record under the write lock (fn takes no other lock).
  void forEach(const std::function<void(const ConnectionRecord &)> &fn);

private:
  struct Slot {
    ConnectionId key;
    ConnectionRecord record;
    bool empty = true;
  };

  uint32_t homeOf(ConnectionId id) const;
  int64_t lookup(ConnectionId id) const;
  void insert(ConnectionId id, ConnectionRecord &&record);
  bool placeEntry(ConnectionId id, ConnectionRecord &&record);
  void rehash(uint32_t newCapacity);
  void removeLocked(ConnectionId id);

  ZnUtils::RWSpinLock lock_;
  std::unique_ptr<Slot[]> slots_;
  uint32_t capacity_ = 16;
  uint32_t count_ = 0;
  int window_ = kInitialWindow;
};

} // namespace Farmlink
