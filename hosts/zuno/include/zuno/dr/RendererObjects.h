#pragma once
// The renderer objects the core hands to the distributed-rendering plug-in:
// the log, the renderer, its sequence and frame data, the DR interface, and
// the hooks of asset resolution. All are abstract; the core owns them.

#include <cstdarg>
#include <cstdint>

#include "zuno/dr/DrTypes.h"
#include "znutils/core/CharString.h"
#include "znutils/core/ErrorCode.h"

namespace ZnUtils {
class PStream;
}

namespace Zuno {

/// Message levels of the log (below 10000 error, then warning, info, debug).
inline constexpr int kLogError = 9998;
inline constexpr int kLogWarning = 19998;
inline constexpr int kLogInfo = 20000;
inline constexpr int kLogDebug = 39998;

/// The renderer's progress and message object. Thread-safe.
class ProgressCallback {
public:
  virtual ~ProgressCallback() = default;
  virtual void reset() = 0;
  /// 0 running; 5 a stop request the render loop clears; other values abort.
  virtual int getAbortState() = 0;
  virtual void setAbort(int value) = 0;
  /// True when the caller should call processPendingWork while it waits.
  virtual int hasPendingWork() { return 0; }
  virtual void processPendingWork() {}
  virtual void vprint(int level, const char *format, va_list args) = 0;

  void print(int level, const char *format, ...) ZN_PRINTF_FORMAT(3, 4);
  void debug(const char *format, ...) ZN_PRINTF_FORMAT(2, 3);
  void warning(const char *format, ...) ZN_PRINTF_FORMAT(2, 3);
  void error(const char *format, ...) ZN_PRINTF_FORMAT(2, 3);
  void info(const char *format, ...) ZN_PRINTF_FORMAT(2, 3);
  /// One error line per record, newest first.
  void printErrorCode(const ZnUtils::ErrorCode &code);
};

/// Sequence data of one render: option records and a progress object.
class ZunoSequenceData {
public:
  virtual ~ZunoSequenceData() = default;
  /// Option record of that id, or null.
  virtual const void *queryInterface(uint64_t id) = 0;
  virtual ProgressCallback *getProgress() = 0;
  /// Marks the data as rendered by a render server.
  virtual void setServerMark() = 0;
  /// Marks the next frame as resumed after a cleared stop request.
  virtual void setResumeMark() = 0;
};

/// Frame data of one frame.
class ZunoFrameData {
public:
  virtual ~ZunoFrameData() = default;
  virtual int32_t frameNumber() const = 0;
};

/// The renderer instance.
class ZunoRenderer {
public:
  virtual ~ZunoRenderer() = default;
  virtual void *queryInterface(uint64_t id) = 0;
  virtual void beginSequence(ZunoSequenceData *sequence) = 0;
  virtual void beginFrame(ZunoFrameData *frame) = 0;
  virtual void renderImage(void *output) = 0;
  virtual void endFrame() = 0;
  virtual void endSequence() = 0;
  /// 0 data, 1 failed, 2 not ready, other codes. *data is malloc'ed; the
  /// caller frees it.
  virtual int requestData(const DrMessageInfo *record, const void *request, void **data,
                          int32_t *length, int flags) = 0;
  virtual void onRendererNotification(const DrMessageInfo *record, int category, int code,
                                      int param2, int param3, const void *data, int32_t length) = 0;
  /// reason: 0 server restarted, 1 excluded host closed, 2 closed, 3 dropped.
  virtual void onHostRemoved(ConnectionId connection, const DrHost &host, int reason) = 0;
  /// The current sequence, or null.
  virtual ZunoSequenceData *getSequenceData() = 0;
};

/// Optional interface kSessionGuardId of the DR interface.
class DrSessionGuard {
public:
  virtual ~DrSessionGuard() = default;
  virtual void sessionStarted() = 0;
  virtual void sessionEnded() = 0;
};

/// Optional interface kPollingId of the renderer.
class DrPolling {
public:
  virtual ~DrPolling() = default;
  /// Non-zero: keep asking while the answer is "not ready".
  virtual int keepPolling() = 0;
};

/// The renderer's distributed-rendering hooks.
class RendererDRInterface {
public:
  virtual ~RendererDRInterface() = default;
  virtual void *queryInterface(uint64_t id) = 0;
  /// side 0: sink on a server, 1: source on a client. The core owns the stream.
  virtual ZnUtils::PStream *openSceneStream(int side, const void *request, int32_t length) = 0;
  virtual void closeSceneStream(ZnUtils::PStream *stream, int side, int failed) = 0;
  virtual void sceneReceived(ZnUtils::PStream *stream) = 0;
  virtual void endSession() = 0;
  virtual ZunoSequenceData *createSequenceData(const void *data, int32_t length) = 0;
  virtual void releaseSequenceData(ZunoSequenceData *sequence) = 0;
  virtual ZunoFrameData *createFrameData(const void *data, int32_t length) = 0;
  virtual void releaseFrameData(ZunoFrameData *frame) = 0;
  virtual void *getRenderOutput() = 0;
  virtual int32_t minSequenceDataSize() = 0;
  virtual int32_t minFrameDataSize() = 0;
  virtual void onThreadStart() = 0;
  virtual void applyChanges(const void *data, int32_t length, int isSequence) = 0;
  virtual ZnUtils::PStream *openDataStream(const void *request, int32_t length) = 0;
  virtual void closeDataStream(ZnUtils::PStream *stream, int failed) = 0;
  virtual int hasWorkLimit() = 0;
  virtual int remainingWork() = 0;
  virtual void onHostConnected(const DrHost &host) = 0;
  virtual void onHostDisconnected(const DrHost &host) = 0;
};

/// Rewrites an asset path in place (the client's own path mapping).
class DrPathHook {
public:
  virtual ~DrPathHook() = default;
  virtual void rewritePath(ZnUtils::CharString &path) = 0;
};

/// Answers a named asset-list request on the client.
class AssetListProvider {
public:
  virtual ~AssetListProvider() = default;
  virtual void listAssets(ZnUtils::ErrorCode &errors, ZnUtils::CharString &list) = 0;
};

} // namespace Zuno
