#pragma once
// The server end of a pump session over HTTP. Its timers, work event and
// downstream writes run on the server worker of its downstream connection;
// upstream bodies are processed on the workers of their connections.

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "pellam_networking_private/PumpDrainWatch.h"
#include "pellam_networking_private/PumpRegularCommon.h"
#include "pellam_networking_private/PumpServerHooks.h"
#include "pellam_pump_server.h"
#include "znutils/core/HashMap.h"

struct event;

namespace Pellam::Networking {

/// Sessions of one endpoint by ID, with the bounds that keep one peer from
/// holding them.
struct SessionTable {
  /// Sessions one peer address may hold, so that one peer cannot take
  /// every slot of the endpoint.
  static constexpr int kDefaultMaxPerPeer = 64;
  /// What the block records of the files all sessions of one peer receive
  /// may hold together (each session alone: ReceiveLimits).
  static constexpr uint64_t kDefaultPeerBlockRecordBytes = 256ull << 20;
  /// What the memory attachments in reassembly of all sessions of one peer
  /// may hold together (each session alone: ReceiveLimits).
  static constexpr uint64_t kDefaultPeerReassemblyBytes = 2ull << 30;
  std::mutex lock;
  /// Made for 10 sessions, load factors 0.8 and 0.25 (16 slots at first);
  /// it halves again as sessions leave.
  ZnUtils::HashMap<uint64_t, PumpServerSide *> byId{10, 0.8f, 0.25f};
  std::unordered_map<std::string, int> perPeer; ///< sessions in byId by peer address
  /// The block-record account of each peer address, while a session of it
  /// or a file its sessions received into holds it.
  std::unordered_map<std::string, std::weak_ptr<BlockRecordAccount>> peerRecords;
  /// The reassembly account of each peer address, while a session of it
  /// or a message in reassembly holds it.
  std::unordered_map<std::string, std::weak_ptr<PeerReassemblyAccount>> peerReassembly;
  uint64_t peerReassemblyBytes = kDefaultPeerReassemblyBytes;
  int maxPerPeer = kDefaultMaxPerPeer;
  uint64_t peerBlockRecordBytes = kDefaultPeerBlockRecordBytes;
  /// Counts a new session of peer in; its block records lie within the
  /// peer's account.
  void addPeerSession(PumpServerSide &session, const std::string &peer);
  /// A downstream whose peer takes none of the bytes waiting for it for
  /// this long ends its session (DownstreamDrainWatch); the server's write
  /// time-out by default.
  uint32_t drainTimeoutMs = HttpServer::kIoTimeoutMs;
  /// Unties the connection from the session; true when it was the
  /// session's last one (the session then left the table).
  bool removeConnection(PumpServerSide *session, ServerConnectionRecord *connection);
};

class PumpServerSide final : public PumpRegularCommon {
public:
  static constexpr int kMaxUpstreams = 6;
  enum WorkBits : uint32_t { kWorkTeardown = 0x1, kWorkEndOfSession = 0x2, kWorkTimed = 0x100, kWorkSend = 0x200 };
  enum LinkBits : uint32_t { LS_SecretRequired = 0x2, LS_ChecksumRequired = 0x4 };

  PumpServerSide(const PumpCallbacks *callbacks, void *userData, uint64_t id, uint64_t secret, uint32_t requestFlags,
                 ServerPumpEndpoint *endpoint, ServerConnectionRecord *connection, PumpRequestRecord *request);
  ~PumpServerSide() override;

  /// The first use and the accepted notice; false when the worker's events
  /// could not be made.
  bool start();
  /// The body of one upstream POST; false with the reply text in text.
  bool processUpstreamBody(Buffer &body, uint64_t cid, char *text, size_t room);
  /// Write-done hook of the downstream: the next chunk.
  void sendNextDownstreamChunk();
  void queueOutgoingFragment(Fragment *fragment) override;
  void signalWork(uint32_t bits) override;
  void armTimedCallbacksOnWorker() override;
  void finishTeardown() override;
  /// The downstream connection ended: no keep-alives, nothing to write to.
  void downstreamGone();
  /// Frees the session's events (on its worker).
  void freeEvents();

  FragmentQueues out;
  uint64_t nextDownstreamChunkId = 1;
  PumpRequestRecord *downstreamRequest;
  ServerConnectionRecord *downstreamConnection;
  ServerConnectionRecord *upstreamLinks[kMaxUpstreams] = {};
  ServerWorker *worker;
  ServerPumpEndpoint *endpoint;
  std::string peer; ///< the downstream's peer address, its slot in SessionTable::perPeer

protected:
  FragmentQueues &outgoingQueue() override { return out; }
  pmbool sendImpl(Err &err, SendMessageOptions &options) override;

private:
  static void onWorkEvent(int, short, void *arg);
  static void onKeepAlive(int, short, void *arg);
  static void onEndOfSessionTimer(int, short, void *arg);
  static void onDrainSample(int, short, void *arg);
  void armKeepAlive();
  void armDrainSample();
  /// The downstream's peer took nothing for the drain time-out: reported
  /// once (OnSessionError type 1, a time-out) and the session ends.
  void endUndrained(uint64_t waitingBytes, int64_t peerWindow);
  void teardown();
  event *workEvent_ = nullptr;
  event *keepAliveTimer_ = nullptr;
  event *endOfSessionTimer_ = nullptr;
  event *drainTimer_ = nullptr;
  DownstreamDrainWatch drain_;
  std::atomic<uint32_t> pendingWork_{0};
  std::atomic<bool> eventsFreed_{false};
};

} // namespace Pellam::Networking
