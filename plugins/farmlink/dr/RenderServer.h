#pragma once
// The render server of a process: listens on the control port, announces
// itself by broadcast, runs one DR session at a time for a render client
// (scene, sequence and frame data, frame loop), answers status queries,
// pings its client, and pulls asset files on its renderer's request.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plugins/farmlink/dr/Thread.h"
#include "zuno/dr/RendererObjects.h"
#include "zuno/dr/Services.h"

namespace Farmlink {

class FileStream;

class RenderServer final : public Thread {
public:
  static constexpr int32_t kStatusSize = 102;

  RenderServer();
  ~RenderServer() override;

  /// Stores the objects of initServer and clears the abort flag.
  void init(Zuno::ZunoRenderer *renderer, Zuno::RendererDRInterface *dr, int controlPort,
            Zuno::ProgressCallback *log);
  void runPingThread();
  void stopPingThread();
  void closeListeners();
  ConnectionId &tcpListener() { return tcpListener_; }
  Zuno::CachedAssetsInfo &assetCache() { return assetCache_; }

  int onHostDisconnected(ConnectionId id) override;
  int handleMessage(ThreadMessage &m) override;
  ZnUtils::PStream *getStream(ConnectionId connection, uint32_t streamId, uint32_t type,
                              const uint8_t *request, int32_t length, bool asSink) override;
  using Thread::onStreamDone;
  void onStreamDone(ThreadMessage *record, uint32_t type, ZnUtils::PStream *stream,
                    int failed) override;
  void onIdle() override;
  int isAborted() override { return abort_.load() ? 1 : 0; }
  void onThreadStart() override;

  /// The process's server running flag: set at the end of initServer,
  /// cleared by doneServer.
  bool isServerRunning() const { return serverRunning_.load(); }
  void setServerRunning(bool on) { serverRunning_.store(on); }
  void abortRender() { abort_.store(true); }
  ConnectionId clientConnection() const;
  Zuno::ProgressCallback *log() const { return log_; }

  // Asset transfer (ServerAssets.cpp).
  int fetchAsset(ZnUtils::CharString &path, const char *target, int mapOnly,
                 Zuno::ProgressCallback *progress);
  int getAssetsList(ZnUtils::CharString &list, const char *name);
  int getFileList(ZnUtils::Table<ZnUtils::CharString> &files, const char *pattern);
  /// 0 answered, 1 null path, 2 empty answer, 3 aborted, 4 aborting.
  int requestHash(const char *clientPath, int kind, int *length, const uint8_t **bytes);
  bool receiveClientStream(const void *request, int32_t length, ZnUtils::PStream *sink);
  void sendTextToClient(const char *text, int param1);
  void cleanupReceivedAssets(bool final);
  void enableAssets(bool on);

  /// The status record of a TM_SERVER_STATUS answer.
  void buildStatus(uint8_t out[kStatusSize]);
  uint64_t clientVersionWord() const { return clientVersion_.load(); }
  int32_t clientCacheWord() const { return clientCacheWord_.load(); }
  /// True for a message of the session client's connection.
  bool fromClient(ConnectionId id) const;

private:
  void runSession();
  Zuno::ZunoFrameData *fetchFrameData(Zuno::ZunoSequenceData *sequence, int32_t *frame,
                                      uint64_t *position);
  void endSession();
  void announce(bool clearAbort);
  uint64_t presentedVersion() const;
  void handleAssetMessage(ThreadMessage &m);
  void handleStartAsset(ThreadMessage &m);
  int requestData(const uint8_t *request, int32_t size, void **data, int32_t *length);
  void chooseCacheLimits(Zuno::ZunoSequenceData *sequence);
  void logAt(int level, const char *format, ...) ZN_PRINTF_FORMAT(3, 4);

  Zuno::ZunoRenderer *renderer_ = nullptr;
  Zuno::RendererDRInterface *dr_ = nullptr;
  int controlPort_ = 0;
  Zuno::ProgressCallback *log_ = nullptr;
  mutable std::mutex clientLock_;
  ConnectionId client_;
  ConnectionId tcpListener_;
  ConnectionId broadcastListener_;
  std::atomic<bool> serverRunning_{false};
  std::atomic<bool> abort_{false};
  std::atomic<bool> announced_{false};
  uint32_t startTick_;
  std::thread pingThread_;
  Platform::Event pingStop_;
  std::atomic<bool> pingRunning_{false};

  Zuno::AssetHashManager hashes_;
  Platform::Event hashAnswer_;
  std::mutex hashLock_;
  std::atomic<uint64_t> clientVersion_{0};
  std::atomic<int> assetResult_{0};
  Platform::Event assetDone_;
  std::recursive_mutex assetLock_;
  std::atomic<bool> assetsEnabled_{false};
  Zuno::CachedAssetsInfo assetCache_;
  ZnUtils::CharString assetListAnswer_, fileListAnswer_;
  Platform::Event assetListEvent_, fileListEvent_;
  std::mutex assetListLock_, fileListLock_, answerLock_;
  std::vector<std::string> receivedAssets_;
  std::atomic<int32_t> clientCacheWord_{0};
  std::atomic<float> clientCacheLimit_{0.0f};
  int cacheLimitType_ = 0;
  float cacheLimit_ = 0.0f;
  std::atomic<bool> rendering_{false};
  std::string currentClientPath_;
};

/// ZUNO_DR_HACK_TOBRUN, read once.
int versionOverride();

} // namespace Farmlink
