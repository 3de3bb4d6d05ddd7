// Asset transfer on the render server: fetching a client's files into the
// cache folder, verifying cached copies, hash, asset-list and file-list
// requests, and the clean-up after each session.

#include <glob.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plugins/farmlink/dr/RenderServer.h"
#include "plugins/farmlink/util/DebugPrint.h"
#include "plugins/farmlink/util/FileOps.h"
#include "plugins/farmlink/util/Md5.h"

namespace Farmlink {

namespace {

int verificationMethod(Zuno::ProgressCallback *log) {
  const char *v = std::getenv("ZUNO_ASSETS_VERIFICATION_METHOD");
  int method = 0;
  // An unset or non-numeric value quietly means 0. A number outside 0 to 2, such as 7, is reported
  // and then also treated as 0.
  if (v && std::sscanf(v, "%d", &method) == 1 && (method < 0 || method > 2)) {
    if (log)
      log->warning("The value of ZUNO_ASSETS_VERIFICATION_METHOD is out of range.");
    method = 0;
  }
  return method;
}

uint64_t asU64(const uint8_t *p, int length) {
  // Reads little-endian whatever the machine's byte order: the bytes 10 27 (hex) give 0x2710, that
  // is 10000. Shorter input leaves the upper bytes zero, and anything past eight bytes is ignored.
  uint64_t v = 0;
  for (int i = 0; i < length && i < 8; ++i)
    v |= static_cast<uint64_t>(p[i]) << (8 * i);
  return v;
}

std::string fileNameOf(const char *path) {
  // Both separators count, since the client may run on another platform: "C:\tex\wood.png" gives
  // "wood.png". A path that ends in a separator gives an empty name.
  const char *name = path;
  for (const char *p = path; *p; ++p)
    if (*p == '/' || *p == '\\')
      name = p + 1;
  return name;
}

std::vector<std::string> globFiles(const std::string &pattern) {
  std::vector<std::string> out;
  // Zeroed so that globfree is valid even when glob fails. No match is also a nonzero result and
  // returns an empty list.
  glob_t g{};
  if (glob(pattern.c_str(), GLOB_NOSORT, nullptr, &g) == 0)
    for (size_t i = 0; i < g.gl_pathc; ++i)
      out.emplace_back(g.gl_pathv[i]);
  globfree(&g);
  return out;
}

} // namespace

void RenderServer::enableAssets(bool on) {
  // Waits for a transfer that another thread has in progress, since fetchAsset holds this lock
  // throughout. The mutex is recursive so that the transferring thread can come through here
  // itself while it handles messages.
  std::lock_guard<std::recursive_mutex> guard(assetLock_);
  assetsEnabled_.store(on);
  debugPrint(on ? "[ZunoServer] enableAssetsTransfer\n" : "[ZunoServer] disableAssetsTransfer\n");
}

int RenderServer::requestHash(const char *clientPath, int kind, int *length, const uint8_t **bytes) {
  *length = 0;
  *bytes = nullptr;
  if (!clientPath)
    return 1;
  // One request at a time: there is a single answer event and a single result slot in hashes_, so
  // two askers could take each other's answer.
  std::lock_guard<std::mutex> guard(hashLock_);
  const uint32_t pathLength = static_cast<uint32_t>(std::strlen(clientPath) + 1);
  std::vector<uint8_t> request(12 + pathLength);
  writeU32(request.data(), pathLength + 13);
  writeU32(request.data() + 4, static_cast<uint32_t>(kind));
  writeU32(request.data() + 8, pathLength);
  std::memcpy(request.data() + 12, clientPath, pathLength);
  if (isAborted())
    return 4;
  sendLock().lock();
  // Reset before the request goes out. Afterwards, it could wipe out an answer that had already
  // arrived, and without it an old signal would end the wait too early.
  hashAnswer_.reset();
  postMessage(clientConnection(), TM_GET_ASSET_HASH, 0, 0, 0, request.data(),
              static_cast<int32_t>(request.size()));
  if (!waitForEvent(hashAnswer_))
    return 3;
  int result = 0, n = 0;
  const uint8_t *answer = nullptr;
  hashes_.getDRResult(&result, &n, &answer);
  if (!answer || n <= 0)
    return 2;
  // The answer points into hashes_, which the next call changes, so the bytes are copied first.
  std::vector<uint8_t> copy(answer, answer + n);
  result = hashes_.setHash(clientPath, kind, n, copy.data());
  // Read back from the store so that the caller gets a pointer owned by hashes_ and not one into
  // the local copy, which dies on return. A caller that needs the bytes beyond the next hash call
  // must copy them.
  if (result == 0)
    result = hashes_.getHash(clientPath, kind, length, bytes, true);
  if (result != 0) {
    *length = 0;
    *bytes = nullptr;
  }
  return result;
}

int RenderServer::fetchAsset(ZnUtils::CharString &path, const char *target, int mapOnly,
                             Zuno::ProgressCallback *progress) {
  // Bit 0 of the client's word permits asset transfer and bit 1, read below, permits reuse of
  // cached files. Without a transfer the path stays as the caller gave it.
  if (!isServerRunning() || !assetsEnabled_.load() || !(clientVersion_.load() & 1u) || !path.ptr())
    return 0;
  const std::string clientPath = path.c_str();
  const bool cache = (clientVersion_.load() & 2u) != 0;
  char folder[1024];
  if (!Zuno::getAssetsCacheFolder(folder, sizeof folder, true))
    return 0;
  std::string failure;
  int result = 0;
  bool transferred = false;
  if (!target) {
    char hex[33];
    md5Hex(clientPath.c_str(), static_cast<uint32_t>(clientPath.size()), hex);
    char port[16];
    std::snprintf(port, sizeof port, "%05d", controlPort_);
    // The hash of the full client path keeps equal file names from different folders apart, and
    // the port keeps servers apart. Port 7000 and "/tex/wood.png" give "07000_", 32 hex digits and
    // "_wood.png". cleanupReceivedAssets finds the files again by the port prefix.
    const std::string local =
        std::string(folder) + "/" + port + "_" + hex + "_" + fileNameOf(clientPath.c_str());
    // From here path names the local file. The renderer opens that one on success, and the failure
    // path at the end puts the client's name back.
    path = local.c_str();
    if (cache) {
      FILE *f = std::fopen(local.c_str(), "rb");
      const int64_t size = f ? getStreamLength(f) : -1;
      if (f)
        std::fclose(f);
      // An empty file counts as absent, like a missing one with size -1, and is fetched again.
      if (size > 0) {
        const int method = verificationMethod(log_);
        int localLength = 0, remoteLength = 0;
        const uint8_t *localBytes = nullptr, *remoteBytes = nullptr;
        std::vector<uint8_t> localCopy;
        if (hashes_.getHash(local.c_str(), method, &localLength, &localBytes, true) == 0 &&
            localBytes) {
          // requestHash works on the same hashes_ and could invalidate these bytes, so they are
          // copied before it is called.
          localCopy.assign(localBytes, localBytes + localLength);
          if (requestHash(clientPath.c_str(), method, &remoteLength, &remoteBytes) == 0 && remoteBytes) {
            bool match;
            if (method == 0) {
              const uint64_t a = asU64(localCopy.data(), localLength);
              const uint64_t b = asU64(remoteBytes, remoteLength);
              // Method 0 compares time stamps and accepts one unit of rounding: 1000 matches 1001
              // but not 1002. Subtracting the smaller from the larger avoids unsigned wrap. The
              // other methods need equal length and equal bytes.
              match = (a > b ? a - b : b - a) <= 1;
            } else {
              match = localLength == remoteLength && localLength > 0 &&
                      std::memcmp(localCopy.data(), remoteBytes, static_cast<size_t>(localLength)) == 0;
            }
            if (match) {
              // A verified copy ends the call without a transfer. Its access time is refreshed
              // unless the caller merely wanted the name.
              std::lock_guard<std::recursive_mutex> guard(assetLock_);
              if (!mapOnly)
                assetCache_.setAccessTime(path.c_str(), 0);
              return 1;
            }
          }
        }
      }
    }
  } else {
    // Targets come from the scene, and the scene from the client: only
    // relative paths inside the cache folder are taken.
    if (!isRelativePath(target) || hasParentComponent(target)) {
      failure = std::string("Asset target \"") + target + "\" is outside the asset cache; refused.";
      path = clientPath.c_str();
      logAt(Zuno::kLogWarning, "%s", failure.c_str());
      sendTextToClient(failure.c_str(), 0);
      return 0;
    }
    char port[16];
    std::snprintf(port, sizeof port, "%05d", controlPort_);
    // Targets live in a folder per port and keep their relative path. No cached copy is looked up
    // for them, so each call goes on to the transfer.
    const std::string base = joinPaths(folder, port).c_str();
    path = joinPaths(base.c_str(), target);
    ZnUtils::ErrorCode e = createPath(path.c_str());
    if (e) {
      const std::string text = std::string("Error creating folder for cached asset ") + path.c_str() +
                               " : " + e.getText().c_str();
      logAt(Zuno::kLogError, "%s", text.c_str());
      sendTextToClient(text.c_str(), 0);
      return 0;
    }
  }

  {
    // Held until the transfer ends, because assetDone_ and assetResult_ serve a single transfer.
    // assetsEnabled_ is tested again since it may have changed after the first look.
    std::lock_guard<std::recursive_mutex> guard(assetLock_);
    if (!assetsEnabled_.load()) {
      failure = "Asset was rejected.";
    } else {
      if (progress)
        progress->reset();
      // Without a target the local name is already known, so a call that only maps the path is
      // done and nothing is transferred.
      if (mapOnly && !target)
        return 1;
      const std::string local = path.c_str();
      // Both lengths include the terminating zero: "a.png" counts as 6. getStream unpacks this
      // same layout to find the file to create.
      const uint32_t first = static_cast<uint32_t>(clientPath.size() + 1);
      const uint32_t second = static_cast<uint32_t>(local.size() + 1);
      std::vector<uint8_t> request(12 + first + second);
      writeU32(request.data(), 1);
      writeU32(request.data() + 4, first);
      writeU32(request.data() + 8, second);
      std::memcpy(request.data() + 12, clientPath.c_str(), first);
      std::memcpy(request.data() + 12 + first, local.c_str(), second);
      if (isAborted()) {
        failure = "";
      } else {
        sendLock().lock();
        // Event and result are prepared before the message is posted, so the default is failure
        // and a quick completion is not lost.
        assetDone_.reset();
        assetResult_.store(0);
        // The thread id is split over two parameters, and handleStartAsset compares it with its
        // own thread, so the transfer starts on the thread that waits for it.
        const uint64_t self = Platform::currentThreadId();
        postMessage(ConnectionId{}, TM_START_ASSET, static_cast<int32_t>(self),
                    static_cast<int32_t>(self >> 32), 0, request.data(),
                    static_cast<int32_t>(request.size()));
        if (!waitForEvent(assetDone_)) {
          // Whatever part of the file was written is removed, so a later call cannot find a
          // truncated copy and try to verify it.
          deleteFile(local.c_str());
          failure = "Asset was aborted.";
        } else if (assetResult_.load() == 0) {
          deleteFile(local.c_str());
          failure = "Asset \"%s\" was not received.";
        } else {
          logAt(Zuno::kLogInfo, "Asset was received");
          int n = 0;
          const uint8_t *stamp = nullptr;
          // Kind 0 is the client's file time, eight bytes long. If this request fails the asset
          // still counts as received and simply keeps its local time.
          if (requestHash(clientPath.c_str(), 0, &n, &stamp) == 0 && n == 8 && stamp) {
            const int64_t t = static_cast<int64_t>(asU64(stamp, 8));
            setFileTime(local.c_str(), t);
            const int64_t r = getFileTime(local.c_str());
            // If the time reads back shifted, the error is mirrored: with t = 1000 and 1060 read
            // back, 940 is written, which a constant shift of 60 turns into 1000.
            if (r != t)
              setFileTime(local.c_str(), 2 * t - r);
            uint8_t bytes[8];
            writeU64(bytes, static_cast<uint64_t>(t));
            // Records the client's stamp itself, not the time read back, as the local copy's kind
            // 0 hash, which is what method 0 compares.
            hashes_.setHash(local.c_str(), 0, 8, bytes);
          }
          // Remembered so that the clean-up can delete it when the client does not allow caching.
          receivedAssets_.push_back(local);
          transferred = true;
          result = 1;
        }
      }
    }
  }
  if (!transferred && !mapOnly) {
    path = clientPath.c_str();
    // Also the empty text of a transfer the aborting server did not start.
    char text[512];
    // failure is used as the format here, so only the fixed texts set above may reach this point.
    // Messages that contain paths return earlier; a percent sign in one would be read as a
    // conversion.
    std::snprintf(text, sizeof text, failure.c_str(), clientPath.c_str());
    logAt(Zuno::kLogWarning, "%s", text);
    sendTextToClient(text, 0);
  }
  if (transferred && !mapOnly) {
    std::lock_guard<std::recursive_mutex> guard(assetLock_);
    assetCache_.setAccessTime(path.c_str(), 0);
  }
  return result;
}

void RenderServer::handleStartAsset(ThreadMessage &m) {
  const uint64_t self = Platform::currentThreadId();
  // Only this server posts it, from the thread that now handles it.
  if (!m.connection.isNull())
    return; // a peer's copy: freed with the message
  if (isAborted() || !assetsEnabled_.load() || m.param1 != static_cast<int32_t>(self) ||
      m.param2 != static_cast<int32_t>(self >> 32)) {
    m.data = nullptr; // the poster's request
    return;
  }
  const auto *request = static_cast<const uint8_t *>(m.data);
  if (!request || m.length < 12) {
    logAt(Zuno::kLogWarning, "Invalid TM_START_ASSET message buffer");
  } else {
    const uint32_t first = readU32(request + 4);
    const uint32_t second = readU32(request + 8);
    // Both lengths must be nonzero because the terminator is cut off with length - 1, which would
    // wrap for 0. This check only decides about the log line; getStream tests the layout again
    // before it creates a file.
    if (static_cast<uint64_t>(first) + second + 12 <= static_cast<uint64_t>(m.length) && first && second) {
      char client[20];
      const uint32_t a = getHostAddress(clientConnection());
      std::snprintf(client, sizeof client, "%u.%u.%u.%u", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF,
                    a & 0xFF);
      logAt(Zuno::kLogInfo, "Receiving asset \"%s\" into \"%s\" from %s",
            std::string(reinterpret_cast<const char *>(request + 12), first - 1).c_str(),
            std::string(reinterpret_cast<const char *>(request + 12 + first), second - 1).c_str(), client);
    }
  }
  receiveStream(nullptr, clientConnection(), kStreamAsset, m.data, m.length, nullptr, 0);
  m.data = nullptr;
  assetDone_.set(); // ends the wait; a transfer that could not start left the result 0
}

void RenderServer::handleAssetMessage(ThreadMessage &m) {
  // Dispatched before the client check below, since the server posts it to itself with a null
  // connection and would be turned away there.
  if (m.type == TM_START_ASSET) {
    handleStartAsset(m);
    return;
  }
  // Answers are taken from the session's client only: another peer's would
  // stand for the client's, and stay held until the next request.
  if (m.connection.isNull() || m.connection != clientConnection())
    return;
  switch (m.type) {
  case TM_GET_ASSET_HASH:
    if (m.data && m.length >= 12) {
      const auto *p = static_cast<const uint8_t *>(m.data);
      const uint32_t n = readU32(p + 8);
      const int result = static_cast<int>(readU32(p + 4));
      // An answer that claims more bytes than the message holds is replaced by an empty result,
      // which requestHash reports as 2.
      if (static_cast<uint64_t>(n) + 12 <= static_cast<uint64_t>(m.length))
        hashes_.setDRResult(result, static_cast<int>(n), p + 12);
      else
        hashes_.setDRResult(2, 0, nullptr);
    }
    // Set even for an unusable answer, so the requester does not keep waiting.
    hashAnswer_.set();
    return;
  case TM_GET_ASSETS_LIST: {
    // The requester holds its list lock during the whole wait. Taking that one here would block
    // the answer it waits for, so the texts have a lock of their own.
    std::lock_guard<std::mutex> guard(answerLock_);
    if (m.data && m.length > 0) {
      // Bounded by the message length, so a text without a terminator is not read past its end;
      // c_str then cuts it at the first zero.
      std::string text(static_cast<const char *>(m.data), static_cast<size_t>(m.length));
      assetListAnswer_ = text.c_str();
    }
    assetListEvent_.set();
    return;
  }
  case TM_GET_FILE_LIST_IN_DIR_WILDCARD: {
    std::lock_guard<std::mutex> guard(answerLock_);
    if (m.data && m.length > 0) {
      ZnUtils::CharString text;
      text.assign(static_cast<const char *>(m.data), m.length);
      fileListAnswer_ = text;
    } else {
      fileListAnswer_ = "";
    }
    fileListEvent_.set();
    return;
  }
  default:
    return;
  }
}

int RenderServer::getAssetsList(ZnUtils::CharString &list, const char *name) {
  if (!isServerRunning() || !assetsEnabled_.load() || !(clientVersion_.load() & 1u) || !name)
    return 0;
  // One request at a time for the shared event and answer. The result is that of the wait, and
  // list stays untouched when it is zero.
  std::lock_guard<std::mutex> guard(assetListLock_);
  if (isAborted())
    return 0;
  sendLock().lock();
  assetListEvent_.reset();
  postMessage(clientConnection(), TM_GET_ASSETS_LIST, 0, 0, 0, name,
              static_cast<int32_t>(std::strlen(name) + 1));
  const int r = waitForEvent(assetListEvent_);
  if (r) {
    std::lock_guard<std::mutex> answer(answerLock_);
    list = assetListAnswer_;
    assetListAnswer_ = ZnUtils::CharString(); // the caller's copy holds it now
  }
  return r;
}

int RenderServer::getFileList(ZnUtils::Table<ZnUtils::CharString> &files, const char *pattern) {
  // An empty pattern is refused without asking the client.
  if (!isServerRunning() || !assetsEnabled_.load() || !(clientVersion_.load() & 1u) || !pattern ||
      !*pattern)
    return 0;
  std::lock_guard<std::mutex> guard(fileListLock_);
  if (isAborted())
    return 0;
  sendLock().lock();
  fileListEvent_.reset();
  postMessage(clientConnection(), TM_GET_FILE_LIST_IN_DIR_WILDCARD, 0, 0, 0, pattern,
              static_cast<int32_t>(std::strlen(pattern) + 1));
  const int r = waitForEvent(fileListEvent_);
  if (r) {
    std::string text;
    {
      std::lock_guard<std::mutex> answer(answerLock_);
      text = fileListAnswer_.c_str();
      fileListAnswer_ = ZnUtils::CharString();
    }
    size_t start = 0;
    // Splits at semicolons and skips empty pieces: "a.exr;;b.exr;" appends two names. Results are
    // added to whatever files already holds.
    while (start <= text.size()) {
      const size_t end = text.find(';', start);
      const std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (!piece.empty())
        files.append(ZnUtils::CharString(piece.c_str()));
      if (end == std::string::npos)
        break;
      start = end + 1;
    }
  }
  return r;
}

void RenderServer::cleanupReceivedAssets(bool final) {
  std::lock_guard<std::recursive_mutex> guard(assetLock_);
  const bool cache = (clientVersion_.load() & 2u) != 0;
  std::vector<std::string> kept;
  for (const std::string &p : receivedAssets_) {
    // A caching client's files stay on disk and are merely dropped from the list; the limits below
    // decide what becomes of them.
    if (cache)
      continue;
    if (deleteFileImpl(p.c_str(), true)) {
      // A file that cannot be deleted yet, for instance because it is still in use, is kept for
      // the next clean-up. The destructor's final call has no next one, so it logs the failure
      // instead.
      if (!final) {
        kept.push_back(p);
        continue;
      }
      logAt(Zuno::kLogWarning, "Failed to delete asset %s", p.c_str());
    } else {
      logAt(Zuno::kLogInfo, "Asset \"%s\" was deleted", p.c_str());
    }
  }
  receivedAssets_ = kept;
  if (cache && cacheLimitType_ != 0) {
    debugPrint("cachedAssetsLimitType: %d\n", cacheLimitType_);
    char folder[1024];
    if (Zuno::getAssetsCacheFolder(folder, sizeof folder, false)) {
      char pattern[1200];
      // The port prefix restricts the limits to this server's files, for example "07000_*.*", and
      // leaves those of servers on other ports alone.
      std::snprintf(pattern, sizeof pattern, "%s/%05d_*.*", folder, controlPort_);
      assetCache_.applyAssetsCacheLimitations(log_, globFiles(pattern),
                                              static_cast<Zuno::CacheLimitType>(cacheLimitType_),
                                              cacheLimit_);
    }
  }
}

} // namespace Farmlink
