// Asset transfer on the render client: serving scene, data and asset
// streams, and answering hash, asset-list and file-list requests. Files are
// served only for the hosts of the running session and only for paths the
// renderer's asset manager knows as assets of the scene.

#include <glob.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "plugins/farmlink/dr/RenderClient.h"
#include "plugins/farmlink/util/FileOps.h"
#include "plugins/farmlink/util/FileStream.h"
#include "znutils/core/PStream.h"

namespace Farmlink {

// Changes path in place: on success it holds the name after the path hook has run, so a caller
// that still needs the original text must keep a copy. The asset manager judges the path before
// the hook rewrites it. Without a renderer every path is refused.
bool RenderClient::resolveAsset(ZnUtils::CharString &path) {
  Zuno::AssetManager *assets = renderer ? Zuno::getZunoAssetManager(renderer) : nullptr;
  if (!assets || !assets->resolvePath(path))
    return false;
  if (pathHook)
    pathHook->rewritePath(path);
  return path.ptr() != nullptr;
}

ZnUtils::PStream *RenderClient::getStream(ConnectionId connection, uint32_t streamId, uint32_t type,
                                          const uint8_t *request, int32_t length, bool asSink) {
  if (asSink)
    return nullptr; // the client requests no streams of its own
  // Streams are served to the hosts of the running session only.
  if (session_.load() == 0 || static_cast<int32_t>(streamId) != session_.load() ||
      !isSessionHost(connection))
    return nullptr;
  if (type == kStreamScene) {
    uint64_t version = 0;
    // The version sits at bytes 4 to 11 of the request, and its low 24 bits are what is compared.
    // A request too short to hold it is judged as version 0.
    if (request && length >= 12)
      version = readU64(request + 4);
    if (!request || Zuno::isOtherHostVerCompatible(static_cast<uint32_t>(version & 0xFFFFFFu)))
      return dr ? dr->openSceneStream(1, request, length) : nullptr;
    logAt(Zuno::kLogError,
          "Received request for scene from server using a different Zuno version (%x). Client Zuno version is (%x). Ignoring request!",
          static_cast<unsigned>(version & 0xFFFFFFu),
          static_cast<unsigned>(Zuno::getCurrentDRZunoVersion() & 0xFFFFFFu));
    return nullptr;
  }
  if (type == kStreamData)
    return request && length >= 4 && dr ? dr->openDataStream(request, length) : nullptr;
  if (type != kStreamAsset || !request || length < 12)
    return nullptr;
  // The path length is at byte 4 and the text starts at byte 12, so a path of 20 bytes needs a
  // request of at least 32. The sum is made in 64 bits because a length near the 32-bit limit
  // would wrap and pass.
  const uint32_t first = readU32(request + 4);
  if (first == 0 || static_cast<uint64_t>(first) + 12 > static_cast<uint64_t>(length))
    return nullptr;
  ZnUtils::CharString path;
  path.assign(reinterpret_cast<const char *>(request + 12), first);
  // Kept for the log, since resolveAsset may change path.
  const std::string asked = path.c_str();
  if (!resolveAsset(path)) {
    logAt(Zuno::kLogError, "Cannot send asset %s Error opening file: %s [RenderClient::getStream]",
          asked.c_str(), "not an asset of this scene");
    return nullptr;
  }
  // Opened here just to find out whether it can be, so that a failure is logged and refused before
  // a transfer begins. The object returned is deleted later in onStreamDone.
  auto *file = new FileStream;
  ZnUtils::ErrorCode e = file->OpenFile(path.c_str());
  if (e) {
    logAt(Zuno::kLogError, "Cannot send asset %s Error opening file: %s [RenderClient::getStream]",
          path.ptr() ? path.c_str() : "(null)", e ? e.getText().c_str() : "error getting error");
    delete file;
    return nullptr;
  }
  file->Close(); // the transport opens it again when the stream starts
  return file;
}

// Takes back the streams that getStream gave out. Scene and data streams return to the interface
// that opened them, while an asset stream is a FileStream made by this class and is deleted here.
void RenderClient::onStreamDone(ThreadMessage *record, uint32_t type, ZnUtils::PStream *stream,
                                int failed) {
  if (type == kStreamScene) {
    if (dr && stream)
      dr->closeSceneStream(stream, 1, failed);
  } else if (type == kStreamData) {
    if (dr && stream)
      dr->closeDataStream(stream, failed);
  } else if (type == kStreamAsset) {
    auto *file = static_cast<FileStream *>(stream);
    if (record && file) {
      // The name lives in the stream object that is about to be deleted, so the record gets its
      // own malloc copy, terminating zero included.
      const size_t n = std::strlen(file->name()) + 1;
      record->data = std::malloc(n);
      if (record->data) {
        std::memcpy(record->data, file->name(), n);
        record->length = static_cast<int32_t>(n);
      }
    } else if (record) {
      record->data = nullptr;
    }
    delete file;
    return;
  }
  if (record)
    record->data = nullptr;
}

// A malformed request or one from outside the session gets no answer at all, whereas a path that
// is no asset gets one with result 1 and no hash. The layout differs from an asset stream request:
// kind at byte 4, path length at byte 8, text from byte 12.
void RenderClient::answerHash(ThreadMessage &m) {
  logAt(Zuno::kLogDebug, "Received TM_GET_ASSET_HASH from %s:%d", m.address.text, m.port);
  refreshPing(m.connection);
  if (!m.data || m.length < 12 || !isSessionHost(m.connection))
    return;
  const auto *p = static_cast<const uint8_t *>(m.data);
  const int kind = static_cast<int>(readU32(p + 4));
  const uint32_t n = readU32(p + 8);
  if (n == 0 || static_cast<uint64_t>(n) + 12 > static_cast<uint64_t>(m.length))
    return;
  ZnUtils::CharString path;
  path.assign(reinterpret_cast<const char *>(p + 12), n);
  expandEnvVariables(path);
  int result = 1;
  int length = 0;
  const uint8_t *bytes = nullptr;
  // Hashed only when it is an asset of the scene (judged on a copy); the
  // hash is of the path as the path hook rewrites it.
  ZnUtils::CharString asset(path.c_str());
  if (resolveAsset(asset)) {
    if (pathHook)
      pathHook->rewritePath(path);
    if (path.ptr())
      result = hashes_.getHash(path.c_str(), kind, &length, &bytes, false);
  }
  // A failed lookup may have set the outputs already, so they are cleared to keep the answer to
  // its bare header.
  if (result != 0) {
    length = 0;
    bytes = nullptr;
  }
  // The header holds the total size, the result and the hash length. A 16-byte hash makes an
  // answer of 28 bytes that starts with 28, 0, 16.
  std::string answer(12 + static_cast<size_t>(length), '\0');
  auto *a = reinterpret_cast<uint8_t *>(answer.data());
  writeU32(a, static_cast<uint32_t>(length + 12));
  writeU32(a + 4, static_cast<uint32_t>(result));
  writeU32(a + 8, static_cast<uint32_t>(length));
  if (length > 0)
    std::memcpy(a + 12, bytes, static_cast<size_t>(length));
  postMessage(m.connection, TM_GET_ASSET_HASH, 0, 0, 0, answer.data(), static_cast<int32_t>(answer.size()));
}

// An accepted request is answered even when no provider has that name or the listing fails. With
// no provider the answer is an empty string, sent as its single terminating zero.
void RenderClient::answerAssetsList(ThreadMessage &m) {
  logAt(Zuno::kLogDebug, "Received TM_GET_ASSETS_LIST from %s:%d", m.address.text, m.port);
  refreshPing(m.connection);
  if (!m.data || m.length <= 0 || !isSessionHost(m.connection))
    return;
  ZnUtils::CharString name;
  name.assign(static_cast<const char *>(m.data), m.length);
  Zuno::AssetListProvider *provider = nullptr;
  {
    // Covers just the lookup; the listing runs without the lock, so a slow provider does not hold
    // up other users of the map.
    std::lock_guard<std::mutex> guard(providerLock_);
    auto it = providers_.find(name.c_str());
    if (it != providers_.end())
      provider = it->second;
  }
  ZnUtils::CharString list("");
  if (provider) {
    ZnUtils::ErrorCode errors;
    provider->listAssets(errors, list);
    Zuno::ProgressCallback *const sink = log.load();
    if (errors && sink)
      sink->printErrorCode(errors);
  }
  postMessage(m.connection, TM_GET_ASSETS_LIST, 0, 0, 0, list.c_str(),
              static_cast<int32_t>(list.length() + 1));
}

// Sends the matching names joined by semicolons, each followed by one, as in "/a/x.png;/a/y.png;".
void RenderClient::answerFileList(ThreadMessage &m) {
  logAt(Zuno::kLogDebug, "Received TM_GET_FILE_LIST_IN_DIR_WILDCARD from %s:%d", m.address.text, m.port);
  refreshPing(m.connection);
  if (!m.data || m.length <= 0 || !isSessionHost(m.connection))
    return;
  ZnUtils::CharString pattern;
  pattern.assign(static_cast<const char *>(m.data), m.length);
  std::string names;
  glob_t g{};
  if (glob(pattern.c_str(), 0, nullptr, &g) == 0) {
    for (size_t i = 0; i < g.gl_pathc; ++i) {
      // Only files that are assets of this scene are named.
      ZnUtils::CharString candidate(g.gl_pathv[i]);
      // The test runs on a copy because resolveAsset may rewrite it, and the names sent are the
      // ones glob found.
      if (!resolveAsset(candidate))
        continue;
      names += g.gl_pathv[i];
      names += ';';
    }
  }
  globfree(&g);
  // With no match the answer is a single ";", so the message is never empty.
  if (names.empty())
    names.push_back(';');
  postMessage(m.connection, TM_GET_FILE_LIST_IN_DIR_WILDCARD, 0, 0, 0, names.data(),
              static_cast<int32_t>(names.size()));
}

} // namespace Farmlink
