#pragma once
// The render client of one renderer instance: its table of render hosts
// with their connections, the limit on hosts taking part at once and the
// waiting list, the DR session, host search, and the handler of what the
// render servers send (data requests, scene and asset streams, hashes,
// lists, pings, announcements).

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "plugins/farmlink/dr/NetworkAdapterList.h"
#include "plugins/farmlink/dr/Thread.h"
#include "zuno/dr/RendererObjects.h"
#include "zuno/dr/Services.h"

namespace Farmlink {

struct RenderHost {
  Zuno::DrHost host;
  ConnectionId connection;
  uint32_t lastPing = 0;
  uint32_t startStamp = 0;
  uint32_t state = 0; ///< 0 active, 1 waiting, 2 excluded
  uint64_t version = 0;
};

class RenderClient final : public Thread {
public:
  RenderClient();
  ~RenderClient() override;

  // Set by initClient.
  Zuno::ZunoRenderer *renderer = nullptr;
  Zuno::RendererDRInterface *dr = nullptr;
  /// Replaced by startDR on the caller's thread while the message thread
  /// may be logging, hence atomic; read it once per use.
  std::atomic<Zuno::ProgressCallback *> log{nullptr};
  Zuno::DrPathHook *pathHook = nullptr;
  int controlPort = 0;
  ConnectionId broadcastListener;
  char localName[512] = "0.0.0.0";
  /// Set under the global lock when doneClient takes the client down.
  bool beingDone = false;

  /// Empties the host table and the flags (initClient).
  void resetForInit();
  void setStopping(bool on) { stopping_.store(on); }
  /// Closes the handler gate and waits until no handler runs.
  void closeGate();
  void openGate();

  int startDR(const Zuno::DrHostTable &hosts, int maxHosts, Zuno::ProgressCallback *log);
  int endDR();
  int findHosts(Zuno::DrHostTable &found);
  int addHost(const Zuno::DrHost &host);
  int removeHost(const Zuno::DrHost &host);
  void setHosts(const Zuno::DrHostTable &hosts, int maxHosts);
  int pollRenderer(int value1, int value2, Zuno::ProgressCallback *progress);
  void sendToHosts(int type, int param1, int param2);
  void getHosts(Zuno::DrHostTable &out);
  void getActiveHosts(Zuno::DrHostTable &out);
  void getInactiveHosts(Zuno::DrHostTable &out);
  void registerAssetListProvider(Zuno::AssetListProvider *provider, const char *name);
  uint64_t versionWord();
  int connectedCount();
  std::vector<RenderHost> hostTable();

  int onHostDisconnected(ConnectionId id) override;
  int handleMessage(ThreadMessage &m) override;
  ZnUtils::PStream *getStream(ConnectionId connection, uint32_t streamId, uint32_t type,
                              const uint8_t *request, int32_t length, bool asSink) override;
  using Thread::onStreamDone;
  void onStreamDone(ThreadMessage *record, uint32_t type, ZnUtils::PStream *stream,
                    int failed) override;
  void onIdle() override;
  int isAborted() override { return stopping_.load() ? 1 : 0; }

private:
  void clientHandle(ThreadMessage &m);
  bool connectEntry(RenderHost &entry, bool withCapabilities);
  void hostLost(size_t index);
  void dropEntry(size_t index);
  bool workExhausted();
  void countLocalHosts();
  int findEntry(const uint8_t address[4], int port);
  int findByConnection(ConnectionId id);
  void refreshPing(ConnectionId id);
  bool isSessionHost(ConnectionId id);
  /// The client's path of an asset, resolved for reading; false when it is
  /// not an asset of this session.
  bool resolveAsset(ZnUtils::CharString &path);
  void answerHash(ThreadMessage &m);
  void answerAssetsList(ThreadMessage &m);
  void answerFileList(ThreadMessage &m);
  void logAt(int level, const char *format, ...) ZN_PRINTF_FORMAT(3, 4);

  std::recursive_mutex clientLock_;
  std::vector<RenderHost> hosts_;
  std::vector<Zuno::DrHost> discovered_;
  int maxHosts_ = 0;
  int connected_ = 0;
  int localHosts_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> discovery_{false};
  Zuno::AssetHashManager hashes_;
  std::mutex providerLock_;
  std::map<std::string, Zuno::AssetListProvider *> providers_;
  NetworkAdapterList adapters_;
  std::mutex gateLock_;
  int gateCount_ = 0;
  bool gateStop_ = false;
  std::atomic<bool> gateIdle_{false};
};

} // namespace Farmlink
