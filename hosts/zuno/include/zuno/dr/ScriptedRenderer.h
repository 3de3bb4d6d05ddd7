#pragma once
// The stand-in renderer for distributed rendering. A scene is a small text
// file:
//   frames N          number of frames (default 1)
//   frame_ms M        time one frame takes to render (default 10)
//   asset PATH        a file the scene uses (any number)
//   asset_to TARGET PATH   a file fetched to a target path of the server
//   empty_frame_changes    the client answers frame-changes requests with
//                          success and no data
//   sequence_changes_later the client answers sequence-changes requests
//                          with "not ready" (a server that polls keeps asking)
// On the client it hands out frames to the servers that ask, serves the
// scene and its assets, and logs the servers' frame reports; on a server it
// receives the scene, fetches each asset through the DR API, "renders" and
// reports each frame to the client.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "zuno/dr/BufferStream.h"
#include "zuno/dr/JsonLog.h"
#include "zuno/dr/RendererObjects.h"
#include "zuno/dr/Services.h"
#include "zuno/dr/ZunoDR1API.h"

namespace Zuno {

struct SceneScript {
  int frames = 1;
  int frameMs = 10;
  std::vector<std::string> assets;
  std::vector<std::pair<std::string, std::string>> targeted; ///< target, path
  bool emptyFrameChanges = false;
  bool sequenceChangesLater = false;
  /// Parses the text; false with a message on a bad line.
  bool parse(const std::string &text, std::string *error);
};

class ScriptedSequence final : public ZunoSequenceData {
public:
  ScriptedSequence(ProgressCallback *progress, AssetOptions assets) : progress_(progress), assets_(assets) {}
  const void *queryInterface(uint64_t id) override;
  ProgressCallback *getProgress() override { return progress_; }
  void setServerMark() override { serverMark = true; }
  void setResumeMark() override {}
  bool serverMark = false;

private:
  ProgressCallback *progress_;
  AssetOptions assets_;
  WaitOptions wait_;
};

/// Both roles in one class: the role is fixed at construction.
class ScriptedRenderer final : public ZunoRenderer, public RendererDRInterface, public AssetManager,
                               public DrPolling {
public:
  enum class Role { Client, Server };
  ScriptedRenderer(Role role, JsonLog &log);
  ~ScriptedRenderer() override;

  /// Client: the scene to distribute; false when the file cannot be read.
  bool loadScene(const std::string &path, std::string *error);
  void setAssetOptions(bool transfer, bool cache) { assetOptions_ = {kAssetOptionsId, transfer, cache}; }
  void setApi(ZunoDR1API *api) { api_ = api; }
  /// Server: offer the polling interface, which asks to keep polling.
  void setPolling(bool on) { polling_.store(on); }
  int keepPolling() override { return 1; }
  /// Client: true once every frame was reported rendered.
  bool allFramesDone();
  int framesDone();
  int sessionsRun() const { return sessions_.load(); }

  // ZunoRenderer.
  void *queryInterface(uint64_t id) override;
  void beginSequence(ZunoSequenceData *sequence) override;
  void beginFrame(ZunoFrameData *frame) override;
  void renderImage(void *output) override;
  void endFrame() override {}
  void endSequence() override;
  int requestData(const DrMessageInfo *record, const void *request, void **data, int32_t *length,
                  int flags) override;
  void onRendererNotification(const DrMessageInfo *record, int category, int code, int param2,
                              int param3, const void *data, int32_t length) override;
  void onHostRemoved(ConnectionId connection, const DrHost &host, int reason) override;
  ZunoSequenceData *getSequenceData() override { return sequence_; }

  // RendererDRInterface.
  ZnUtils::PStream *openSceneStream(int side, const void *request, int32_t length) override;
  void closeSceneStream(ZnUtils::PStream *stream, int side, int failed) override;
  void sceneReceived(ZnUtils::PStream *stream) override;
  void endSession() override;
  ZunoSequenceData *createSequenceData(const void *data, int32_t length) override;
  void releaseSequenceData(ZunoSequenceData *sequence) override;
  ZunoFrameData *createFrameData(const void *data, int32_t length) override;
  void releaseFrameData(ZunoFrameData *frame) override;
  void *getRenderOutput() override { return nullptr; }
  int32_t minSequenceDataSize() override { return 8; }
  int32_t minFrameDataSize() override { return 8; }
  void onThreadStart() override {}
  void applyChanges(const void *, int32_t, int) override {}
  ZnUtils::PStream *openDataStream(const void *request, int32_t length) override;
  void closeDataStream(ZnUtils::PStream *stream, int failed) override;
  int hasWorkLimit() override { return role_ == Role::Client ? 1 : 0; }
  int remainingWork() override;
  void onHostConnected(const DrHost &host) override;
  void onHostDisconnected(const DrHost &host) override;

  // AssetManager.
  bool resolvePath(ZnUtils::CharString &path) override;

private:
  int clientRequest(const DrMessageInfo *record, const uint8_t *request, void **data, int32_t *length);
  int serverRequest(const uint8_t *request, void **data, int32_t *length);

  Role role_;
  JsonLog &log_;
  ZunoDR1API *api_ = nullptr;
  std::atomic<bool> polling_{false};
  AssetOptions assetOptions_{kAssetOptionsId, 1, 0};
  std::mutex lock_;
  std::string sceneText_;
  SceneScript scene_;
  ZunoSequenceData *sequence_ = nullptr;
  std::unique_ptr<ScriptedSequence> clientSequence_;
  // Client: frames handed out per connection and frames reported done.
  std::set<int> pending_;
  std::map<uint64_t, std::set<int>> assigned_;
  std::set<int> done_;
  // Server.
  int currentFrame_ = 0;
  std::atomic<int> sessions_{0};
};

} // namespace Zuno
