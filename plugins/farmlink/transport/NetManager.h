#pragma once
// ZNNetMan: the network manager. It owns the sockets and the worker jobs
// that listen, accept, connect and receive, the connection and listener
// tables, the host list and the stream tables, sends frames, and turns
// received frames into calls on an NMCallback.
//
// Threads: every listener and connection runs one job on the manager's
// worker pool; frames are dispatched on it. Locks (in nesting order): the
// stream-table lock, then a connection's send lock or a table's read lock;
// the host-list lock is taken alone.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "plugins/farmlink/platform/Socket.h"
#include "plugins/farmlink/platform/Sync.h"
#include "plugins/farmlink/platform/WorkerPool.h"
#include "plugins/farmlink/transport/ConnectionTable.h"
#include "plugins/farmlink/transport/Frame.h"
#include "plugins/farmlink/transport/MessageData.h"
#include "zuno/dr/DrTypes.h"
#include "zuno/dr/ZunoDR1API.h"

namespace ZnUtils {
class PStream;
}

namespace Farmlink {

using Zuno::ConnectionId;
using Zuno::DrAddress;
class PParser;

// Transport result codes.
inline constexpr int kNetCouldNotCreateThread = -65536;
inline constexpr int kNetInvalidSocket = -65535;
inline constexpr int kNetAnotherConnection = -65534;
inline constexpr int kNetConnectionTimeout = -65533;

inline constexpr int kDefaultControlPort = 20204;
inline constexpr int kDefaultBroadcastPort = 20203;
inline constexpr int kReceiveBufferSize = 65000;
inline constexpr int kTcpSendPiece = 64000;
inline constexpr uint32_t kSharedFrameBuffer = 0xA00000;

/// One frame as the receiving worker decoded it. `payload` holds `length`
/// bytes; for an application message whose large body was received apart,
/// it holds the message header only and `body` the data, which dispatch
/// may take.
struct NetMessage {
  uint32_t sequence = 0;
  ConnectionId connection;
  uint8_t peer[4] = {0, 0, 0, 0};
  uint32_t transportType = 0;
  uint32_t parameter = 0;
  const uint8_t *payload = nullptr;
  uint32_t length = 0;
  MessageData *body = nullptr;
};

/// An application message handed up. `data` is malloc'ed (a copy, or for a
/// large message the block it was received into, whose frame-budget bytes
/// `charge` holds); a callee that keeps it sets the pointer to null and
/// takes the charge with it.
struct AppMessage {
  ConnectionId connection;
  uint8_t peer[4] = {0, 0, 0, 0};
  int32_t sessionId = 0;
  int32_t messageType = 0;
  int32_t deliveryMode = 0;
  int32_t param1 = 0;
  int32_t param2 = 0;
  int32_t param3 = 0;
  void *data = nullptr;
  int32_t length = 0;
  FrameCharge charge;
};

struct StreamNotice {
  ConnectionId connection;
  uint32_t streamId = 0;
  uint32_t streamType = 0;
};

/// What the transport calls upward.
class NMCallback {
public:
  virtual ~NMCallback() = default;
  /// 1 asks a shared-memory reader to stop.
  virtual int onAppMessage(AppMessage &message) = 0;
  /// A stream for a peer's request (asSink false: a source this side reads
  /// and sends) or the sink of this side's own request (asSink true).
  virtual ZnUtils::PStream *openStream(ConnectionId connection, uint32_t streamId, uint32_t type,
                                       const uint8_t *request, int32_t length, bool asSink) = 0;
  virtual void onStreamDone(const StreamNotice &notice, ZnUtils::PStream *stream, int failed) = 0;
};

struct HostRecord {
  uint8_t address[4] = {0, 0, 0, 0};
  char name[64] = {};
  ConnectionId id;
};

class ZNNetMan {
public:
  ZNNetMan();
  virtual ~ZNNetMan();
  ZNNetMan(const ZNNetMan &) = delete;
  ZNNetMan &operator=(const ZNNetMan &) = delete;

  virtual PParser *createParser();
  virtual void releaseParser(PParser *parser);
  virtual int onHostConnected(ConnectionId id);
  virtual int onHostDisconnected(ConnectionId id);

  int InitNM(NMCallback *callback, int sendTimeoutMs, int receiveTimeoutMs, int bufferSize,
             int broadcastPort);
  /// Shuts everything down and waits for every job; later calls do nothing.
  int DoneNM();
  bool isInitialised() const noexcept { return initialised_.load(); }

  /// TCP listener on port (0: ZUNO_DR_CONTROLPORT or 20204), or with the
  /// broadcast flag the UDP listener on the broadcast port. The listener
  /// binds the address ZUNO_DR_BIND_ADDRESS names (any address by default).
  void AcceptHosts(ConnectionId *id, int port, bool broadcast, int *result);
  void AcceptBCHosts(ConnectionId *id, int *result);
  void ConnectHost(ConnectionId *id, const DrAddress &address, int port, bool broadcast,
                   int *result);
  int openConnection(uint32_t address, int port, int socketType, ConnectionId *id,
                     uint32_t timeoutMs);
  int openListener(uint32_t address, int port, int socketType, ConnectionId *id);
  int CloseConnection(ConnectionId id);
  void RemoveHost(ConnectionId id);
  void ClearHostList();
  int CloseAllStreams();

  HostRecord getHostRecord(int index);
  int hostCount();
  int findHost(ConnectionId id);
  uint32_t getHostAddress(ConnectionId id);
  int getHostName(ConnectionId id, char *buffer, int size);
  void removeHostRecord(ConnectionId id);
  Zuno::DrPeerAddress getConnectionAddress(ConnectionId id);
  int getConnectionPort(ConnectionId id);
  uint32_t connectionCount() { return connections_.count(); }
  /// Registers a connected socket that the caller serves itself (feeding
  /// its bytes through a chop of createParser()); for tools and tests.
  ConnectionId registerConnection(const ConnectionRecord &record) { return connections_.add(record); }
  /// True when the connection's frames go through shared memory.
  bool usesSharedMemory(ConnectionId id) { return connections_.find(id).sendChannel != nullptr; }
  /// The socket a connection is registered with; for tests.
  Platform::SocketHandle connectionSocket(ConnectionId id) { return connections_.find(id).socket; }
  uint32_t listenerCount() { return listeners_.count(); }
  int getBroadcastPort() const noexcept { return broadcastPort_; }

  static void getNetErrorText(int code, char *buffer, int size);
  static int getDRControlPort();
  static void formatAddress(DrAddress &address);
  static void parseAddress(DrAddress &address, const char *text);

  // Sending (NetSend.cpp).
  int SendNetMessage(ConnectionId peer, uint32_t transportType, uint32_t parameter,
                     const void *payload, uint32_t length);
  int SendNetMessage(ConnectionId peer, const AppHeader &header, const void *data, uint32_t length);
  int SendMessage(ConnectionId peer, int32_t session, int32_t type, int32_t param1, int32_t param2);
  int SendMessage(ConnectionId peer, int32_t session, int32_t type, int32_t param1, int32_t param2,
                  int32_t param3, const void *data, uint32_t length);
  int BroadcastMessage(int32_t session, int32_t type, int32_t param1, int32_t param2,
                       int32_t param3);
  /// Writes a built frame to one connection under its send lock: 0, -1 or
  /// -3 (send time-out, or a shared-memory buffer busy for 500 ms).
  int tsendBuffer(const ConnectionRecord &record, const uint8_t *buffer, uint32_t length);
  /// Sequence number the next frame will carry.
  uint32_t nextSequence() const noexcept { return sequence_.load(); }

  // Streams (NetStreams.cpp).
  int RequestStream(ConnectionId peer, uint32_t streamId, uint32_t streamType, const void *request,
                    uint32_t requestLength, ZnUtils::PStream *sink);
  /// Ends this side's sink slots of that stream with a failure notice.
  void cancelStream(uint32_t streamId, uint32_t streamType);
  /// Bytes of that stream written so far into this side's sinks (0 when it
  /// has none): a stream whose count grows is making progress.
  uint64_t streamBytesArrived(uint32_t streamId, uint32_t streamType);

  // Receive path (called by the parser and the jobs).
  int dispatch(const NetMessage &message);
  int parserConnected(ConnectionId id);
  int parserDisconnected(ConnectionId id);

  struct Impl;

protected:
  NMCallback *callback() const noexcept { return callback_.load(); }

private:
  friend struct Impl;
  struct StreamSlot {
    ZnUtils::PStream *stream = nullptr;
    uint32_t type = 0;
    uint32_t id = 0;
    ConnectionId connection;
    uint64_t bytes = 0; ///< written into a sink so far
    bool used = false;
  };

  int openBroadcastSocket();
  void dispatchStreamStart(const NetMessage &m);
  void dispatchStreamNext(const NetMessage &m, const StreamHeader &h);
  void dispatchStreamChunk(const NetMessage &m);
  void dispatchStreamEnd(const NetMessage &m, bool failed);
  void dispatchApp(const NetMessage &m, const uint8_t peer[4], int *result);
  void dispatchHostName(const NetMessage &m);
  void closeStreamsOf(ConnectionId id);
  static int putSlot(std::vector<StreamSlot> &table, const StreamSlot &slot);

  ConnectionTable connections_;
  ConnectionTable listeners_;
  // The parser and the pool change, and jobs start, under jobsLock_: a job
  // asked for from another thread while DoneNM runs is refused instead of
  // meeting a pool being freed.
  std::mutex jobsLock_;
  PParser *parser_ = nullptr;
  std::unique_ptr<Platform::WorkerPool> pool_;
  std::atomic<bool> initialised_{false};
  std::atomic<bool> stopping_{false};
  std::mutex broadcastOpenLock_;
  std::atomic<uint32_t> sequence_{7000};
  int sendTimeout_ = 0;
  int receiveTimeout_ = 0;
  int bufferSize_ = 0;
  int broadcastPort_ = kDefaultBroadcastPort;

  std::mutex hostLock_;
  std::vector<HostRecord> hosts_;
  std::recursive_mutex streamLock_;
  std::vector<StreamSlot> sources_;
  std::vector<StreamSlot> sinks_;
  std::atomic<NMCallback *> callback_{nullptr};
};

} // namespace Farmlink
