#pragma once
// Distributed-rendering services of the renderer core: version checks, the
// asset manager, the asset cache folder and its bookkeeping, asset hashes,
// the allocator of plug-in texts, and the test host's time scale.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "zuno/dr/DrTypes.h"
#include "znutils/core/CharString.h"
#include "znutils/core/ErrorCode.h"

namespace Zuno {

class ProgressCallback;
class ZunoRenderer;
class ZunoSequenceData;

/// 64-bit DR version; its low 24 bits form the peers' version words.
uint64_t getCurrentDRZunoVersion();
/// Non-zero when a peer of that 24-bit version may take part.
int isOtherHostVerCompatible(uint32_t version24);
/// Renderer version of the status record.
uint32_t getZunoVersion_1017();
/// True when the local machine renders nothing itself.
bool skipProcessingOnLocalMachine(ZunoSequenceData *sequence);

/// Resolves the asset paths of one scene.
class AssetManager {
public:
  virtual ~AssetManager() = default;
  /// Rewrites path in place to the file to read. False when the path is not
  /// an asset of the current scene: nothing may be served for it.
  virtual bool resolvePath(ZnUtils::CharString &path) = 0;
};
/// The renderer's asset manager, or null.
AssetManager *getZunoAssetManager(ZunoRenderer *renderer);

/// The asset cache folder, zero-terminated; created when `create` is set.
/// False when it cannot be given or is refused (prepareAssetsCacheFolder).
bool getAssetsCacheFolder(char *buffer, int size, bool create);
/// Names the asset cache folder (ZUNO_ASSETS_CACHE_FOLDER, else
/// zuno_assets_<uid> in TMPDIR or /tmp) and, with `create`, makes it (mode
/// 0700). An existing entry is used only when lstat shows a directory of
/// this user with mode 0700; otherwise the error names the folder and what
/// is wrong with it. Without `create` a missing folder is no error.
ZnUtils::ErrorCode prepareAssetsCacheFolder(std::string &folder, bool create);

/// Hashes of asset files. kind 0: modification time (8-byte seconds);
/// kinds 1 and 2: MD5 of the contents (16 bytes). Bytes stay owned by the
/// manager until its next call. Thread-safe.
class AssetHashManager {
public:
  AssetHashManager();
  ~AssetHashManager();
  AssetHashManager(const AssetHashManager &) = delete;
  AssetHashManager &operator=(const AssetHashManager &) = delete;

  /// 0 on success. With `useCache` a stored hash of the path is answered.
  int getHash(const char *path, int kind, int *length, const uint8_t **bytes, bool useCache);
  /// 0 on success; stores a hash for the path.
  int setHash(const char *path, int kind, int length, const uint8_t *bytes);
  /// The last answer of a peer.
  void setDRResult(int result, int length, const uint8_t *bytes);
  void getDRResult(int *result, int *length, const uint8_t **bytes);

private:
  std::mutex lock_;
  std::unordered_map<std::string, std::vector<uint8_t>> hashes_;
  std::vector<uint8_t> answer_;
  std::vector<uint8_t> drAnswer_;
  int drResult_ = 0;
};

/// Bookkeeping of the cache folder of one control port.
class CachedAssetsInfo {
public:
  CachedAssetsInfo();
  ~CachedAssetsInfo();
  CachedAssetsInfo(const CachedAssetsInfo &) = delete;
  CachedAssetsInfo &operator=(const CachedAssetsInfo &) = delete;

  ZnUtils::ErrorCode init(int controlPort, ProgressCallback *log);
  void setAccessTime(const char *path, int64_t time);
  /// Deletes cached files (names in `files`) beyond the limit.
  void applyAssetsCacheLimitations(ProgressCallback *log, const std::vector<std::string> &files,
                                   CacheLimitType type, float limit);

private:
  std::mutex lock_;
  int port_ = 0;
  std::unordered_map<std::string, int64_t> access_;
};

/// Allocator of the plug-ins' text blocks.
void *vmalloc(size_t size);
void *vrealloc(void *block, size_t size);
void vfree(void *block);

/// Where the plug-ins' debugger output goes (null: nowhere); set by a host.
using DebuggerOutputSink = void (*)(const char *text);
DebuggerOutputSink getDebuggerOutputSink();
void setDebuggerOutputSink(DebuggerOutputSink sink);

/// Factor applied to the plug-in's long time constants (1 in production; the
/// test host sets it smaller).
double getDRTimeScale();
void setDRTimeScale(double scale);

} // namespace Zuno
