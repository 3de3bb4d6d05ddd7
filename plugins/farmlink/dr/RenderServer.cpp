/*
 * Serves one render client at a time, from its start request until the server announces that it is
 * free again. TM_START_RENDER claims the session and queues TM_RUN_SESSION, whose handling
 * receives the scene, pulls sequence data, changes and frames through requestData, and drives the
 * renderer frame by frame. Messages handled meanwhile steer that loop through atomics and the
 * abort states of the progress objects, while clientLock_ guards the client's connection. A
 * session id of zero means idle, and endSession restores it. init has to supply the renderer, its
 * DR interface and the log before a session can do any work.
 */
#include "plugins/farmlink/dr/RenderServer.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plugins/farmlink/util/DebugPrint.h"
#include "plugins/farmlink/util/FileOps.h"
#include "plugins/farmlink/util/FileStream.h"
#include "znutils/core/PStream.h"
#include "znutils/core/ThreadManager.h"

namespace Farmlink {

namespace {

// The data index of a tagged changes block ("ZUNO" at 0, u64 at 8).
uint64_t dataIndexOf(const void *data, int32_t length) {
  const auto *p = static_cast<const uint8_t *>(data);
  // A block that is null, short or without the tag yields index 0. The fetch loops stop once the
  // index is not above their position, so such a block ends them instead of making them ask
  // forever.
  if (!p || length < 16 || std::memcmp(p, "ZUNO", 4) != 0)
    return 0;
  return readU64(p + 8);
}

} // namespace

int versionOverride() {
  // The static is initialised on the first call, so later changes of the environment have no
  // effect. %i also takes hex and octal: "0x10" gives 16 and "010" gives 8; an unset or unreadable
  // value gives 0, which callers treat as off.
  static const int value = [] {
    const char *v = std::getenv("ZUNO_DR_HACK_TOBRUN");
    int n = 0;
    if (v)
      std::sscanf(v, "%i", &n);
    return n;
  }();
  return value;
}

RenderServer::RenderServer() : startTick_(Platform::getTickCount()) {}

RenderServer::~RenderServer() {
  // The ping thread reads client_ and session_ and sends on the connection, so it is joined before
  // anything else is torn down. Destroying a std::thread that is still joinable would also
  // terminate the process.
  stopPingThread();
  shutdown();
  cleanupReceivedAssets(true);
}

void RenderServer::init(Zuno::ZunoRenderer *renderer, Zuno::RendererDRInterface *dr,
                        int controlPort, Zuno::ProgressCallback *log) {
  renderer_ = renderer;
  dr_ = dr;
  controlPort_ = controlPort;
  log_ = log;
  abort_.store(false);
  announced_.store(false);
  // Restarts the delay that onIdle measures before the first announcement, so it counts from here
  // and not from construction.
  startTick_ = Platform::getTickCount();
}

void RenderServer::logAt(int level, const char *format, ...) {
  if (!log_)
    return;
  va_list args;
  va_start(args, format);
  log_->vprint(level, format, args);
  va_end(args);
}

ConnectionId RenderServer::clientConnection() const {
  // Returns a copy taken under the lock. The mutex is not recursive, so code that already holds
  // clientLock_ must not call this.
  std::lock_guard<std::mutex> guard(clientLock_);
  return client_;
}

bool RenderServer::fromClient(ConnectionId id) const {
  // A null connection never counts as the client, even while client_ is null too. Without that
  // test, the server's own messages would pass as the client's between sessions.
  const ConnectionId c = clientConnection();
  return !c.isNull() && c == id;
}

void RenderServer::runPingThread() {
  // A thread that was started and not yet joined makes a second call do nothing; after
  // stopPingThread a new one can be started.
  if (pingThread_.joinable())
    return;
  pingStop_.reset();
  pingThread_ = std::thread([this] {
    pingRunning_.store(true);
    // The wait doubles as the ping period and the stop signal: a timeout sends one ping, a set
    // event leaves the loop at once. With no client the period passes without a ping.
    while (!pingStop_.wait(scaledMs(kPingPeriodMs))) {
      const ConnectionId c = clientConnection();
      if (!c.isNull())
        SendMessage(c, session_.load(), TM_PING, 0, 0);
    }
    debugPrint("Terminating Zuno server ping thread\n");
    pingRunning_.store(false);
  });
  // Returns once the thread is really running, so a caller never sees a started but idle thread.
  while (!pingRunning_.load())
    Platform::sleepMs(1);
}

void RenderServer::stopPingThread() {
  if (!pingThread_.joinable())
    return;
  // The event is set before the join; the other way round, the join would wait on a loop that
  // nobody ends.
  pingStop_.set();
  debugPrint("Waiting for Zuno DR ping thread to exit\n");
  pingThread_.join();
  debugPrint("Zuno DR ping thread closed\n");
}

void RenderServer::closeListeners() {
  CloseConnection(tcpListener_);
  CloseConnection(broadcastListener_);
  tcpListener_ = ConnectionId{};
  broadcastListener_ = ConnectionId{};
}

void RenderServer::onThreadStart() {
  if (dr_)
    dr_->onThreadStart();
}

uint64_t RenderServer::presentedVersion() const {
  // The client's word holds its version from bit 2 upward. With the override on and that version
  // at least 0x50000 (0x140000 in the shifted word), the server presents the client's own version;
  // for example the word 0x140003 gives 0x50000. In other cases it presents its real one.
  const uint64_t word = clientVersion_.load();
  if (versionOverride() && (word & 0x3FC0000u) >= 0x140000u)
    return (word >> 2) & 0xFFFFFFu;
  return Zuno::getCurrentDRZunoVersion();
}

void RenderServer::buildStatus(uint8_t out[kStatusSize]) {
  // Zeroing first leaves the address words at 0 when there is no session, and the bytes between
  // the address and the build text defined. The layout is the size at 0, state at 4, threads at 8,
  // version at 12, address at 16 and text at 52.
  std::memset(out, 0, kStatusSize);
  writeU32(out, kStatusSize);
  const ConnectionId c = clientConnection();
  writeU32(out + 4, session_.load() ? 2 : 1);
  writeU32(out + 8, static_cast<uint32_t>(ZnUtils::getNumDefaultThreads()));
  uint32_t version = Zuno::getZunoVersion_1017();
  if (versionOverride() && (clientVersion_.load() & 0x3FC0000u) >= 0x140000u)
    version = static_cast<uint32_t>(presentedVersion());
  writeU32(out + 12, version);
  if (!c.isNull() && session_.load()) {
    const uint32_t a = getHostAddress(c);
    // Spreads the address over four words, highest byte first: 0xC0A80007 is written as 192, 168,
    // 0 and 7.
    for (int i = 0; i < 4; ++i)
      writeU32(out + 16 + 4 * i, (a >> (24 - 8 * i)) & 0xFF);
  }
  // The 50 bytes end exactly at kStatusSize (52 + 50 = 102), and snprintf keeps the last one for
  // the terminator.
  std::snprintf(reinterpret_cast<char *>(out + 52), 50, "%s %s", __DATE__, __TIME__);
}

void RenderServer::announce(bool clearAbort) {
  logAt(Zuno::kLogDebug, "Broadcasting TM_SERVER_STARTED after render");
  // Setting the lowest bit keeps the tick value in the message from ever being zero.
  BroadcastMessage(0, TM_SERVER_STARTED, static_cast<int32_t>(Platform::getTickCount() | 1u),
                   controlPort_, 0);
  // Callers at the end of a session clear the flag, so an abort meant for the finished session
  // does not stop the next one. The first idle announcement leaves it alone.
  if (clearAbort)
    abort_.store(false);
}

void RenderServer::onIdle() {
  // Fires once after init, since announced_ is set before the broadcast; later announcements come
  // from sessions that end or are refused.
  if (!announced_.load() && Platform::getTickCount() - startTick_ > scaledMs(kFirstAnnouncementMs)) {
    announced_.store(true);
    announce(false);
  }
}

void RenderServer::endSession() {
  ConnectionId c;
  {
    std::lock_guard<std::mutex> guard(clientLock_);
    // The client is taken out under the lock and closed outside it. Because client_ is already
    // null by then, a disconnect report for this connection no longer matches in
    // onHostDisconnected and raises no abort.
    c = client_;
    client_ = ConnectionId{};
  }
  CloseConnection(c);
  // Cleared after the close, so a start request arriving in between is still answered as busy.
  session_.store(0);
  if (dr_)
    dr_->endSession();
}

int RenderServer::onHostDisconnected(ConnectionId id) {
  // Losing a connection other than the client's, such as a status query's, must not disturb the
  // session.
  if (id.isNull() || !(id == clientConnection()))
    return 0;
  // Raises the abort before enableAssets, which needs the lock that fetchAsset holds during a
  // transfer. The session is not ended here: runSession sees the abort, leaves its loop and calls
  // endSession itself.
  abort_.store(true);
  if (log_)
    log_->setAbort(1);
  signalQueue();
  debugPrint("[RenderServer] Disconnect from host detected, aborting.\n");
  enableAssets(false);
  cleanupReceivedAssets(false);
  return 0;
}

int RenderServer::handleMessage(ThreadMessage &m) {
  const char *from = m.address.text;
  char client[20];
  {
    // Formatted before the switch because TM_START_RENDER logs it while holding clientLock_, where
    // calling clientConnection would deadlock.
    const uint32_t a = getHostAddress(clientConnection());
    std::snprintf(client, sizeof client, "%u.%u.%u.%u", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF,
                  a & 0xFF);
  }
  switch (m.type) {
  case TM_FIND_HOST:
    logAt(Zuno::kLogDebug, "Recevied TM_FIND_HOST from %s", from);
    return 0;
  case TM_START_RENDER: {
    if (log_)
      log_->setAbort(0);
    logAt(Zuno::kLogDebug, "Received TM_START_RENDER from %s", from);
    {
      std::lock_guard<std::mutex> guard(clientLock_);
      // The test and the claim of the session share one lock scope, so two start requests cannot
      // both find the server idle.
      if (session_.load() != 0) {
        logAt(Zuno::kLogWarning, "DR request received from %s, but currently busy with %s", from,
              client);
        // State 0 tells the second client that it was turned away; runSession sends state 1 when a
        // session finishes.
        SendMessage(m.connection, m.sessionId, TM_RENDER_STATE, 0, 0, 0, nullptr, 0);
        return 0;
      }
      abort_.store(false);
      client_ = m.connection;
      session_.store(m.sessionId);
    }
    logAt(Zuno::kLogInfo, "%s", "");
    logAt(Zuno::kLogInfo, "Starting DR session from %s", from);
    // Forgets what the previous client reported, so its cache settings cannot apply to this
    // session before TM_RENDERER_INFO arrives.
    clientCacheWord_.store(0);
    clientCacheLimit_.store(0.0f);
    // Joins two 32-bit parameters into one word, param1 low and param2 high. The inner casts to
    // uint32_t stop a negative parameter from spreading its sign into the other half. Bits 0 and 1
    // gate asset transfer and caching, and the version starts at bit 2.
    clientVersion_.store(static_cast<uint32_t>(m.param1) |
                         (static_cast<uint64_t>(static_cast<uint32_t>(m.param2)) << 32));
    postMessage(m.connection, TM_GET_CAPABILITIES, 0, 0, 0, nullptr, 0);
    const uint32_t theirs = (static_cast<uint32_t>(m.param1) >> 2) & 0xFFFFFFu;
    if (Zuno::isOtherHostVerCompatible(theirs)) {
      // Queued instead of called, so this handler returns before the long session begins. The null
      // connection marks the message as the server's own, which the TM_RUN_SESSION case checks.
      postMessage(ConnectionId{}, TM_RUN_SESSION, 0, 0, 0, nullptr, 0);
    } else {
      const unsigned ours = static_cast<unsigned>(Zuno::getCurrentDRZunoVersion() & 0xFFFFFFu);
      logAt(Zuno::kLogError,
            "DR request received from client %s using Zuno version (%x). Render server Zuno version (%x).",
            from, theirs, ours);
      char text[512];
      std::snprintf(text, sizeof text,
                    "The render server is using a different Zuno version (%x). Client version (%x). Ignoring DR request.",
                    ours, theirs);
      // The text has to go out before endSession, which clears the client it is addressed to.
      sendTextToClient(text, 0);
      endSession();
      announce(false);
    }
    return 0;
  }
  case TM_RUN_SESSION:
    if (m.connection.isNull()) // only this server posts it
      runSession();
    return 0;
  case TM_END_RENDER: {
    logAt(Zuno::kLogDebug, "Received TM_END_RENDER from %s", from);
    // An end request carrying another session's id is ignored, so a late one cannot stop the
    // session that followed.
    if (m.sessionId != session_.load()) {
      logAt(Zuno::kLogDebug, "Session IDs don't match");
      return 0;
    }
    int result = 0;
    // Ids that match at zero mean no session is running: nothing is aborted and the result stays
    // 0, but the asset clean-up below still happens.
    if (session_.load() != 0) {
      if (log_)
        log_->setAbort(1);
      abort_.store(true);
      CloseAllStreams();
      result = 1;
    }
    enableAssets(false);
    cleanupReceivedAssets(false);
    return result;
  }
  case TM_SERVER_STATUS: {
    logAt(Zuno::kLogDebug, "Received TM_SERVER_STATUS from %s (renderer: %p)", from,
          static_cast<void *>(renderer_));
    uint8_t status[kStatusSize];
    buildStatus(status);
    // Answers whoever asked, under the session id of the question, so a peer without a session can
    // query the server as well.
    postMessage(m.connection, TM_SERVER_STATUS, 0, 0, 0, status, kStatusSize, m.sessionId);
    return 0;
  }
  case TM_GET_CAPABILITIES:
    logAt(Zuno::kLogDebug, "Received TM_GET_CAPABILITIES from %s", from);
    // With the override on, no answer is sent, so the real version is not disclosed to the asker.
    // Otherwise the version is shifted by two, the layout TM_START_RENDER reads, with both low
    // flag bits zero.
    if (!versionOverride())
      SendMessage(m.connection, session_.load(), TM_CAPABILITIES,
                  static_cast<int32_t>((Zuno::getCurrentDRZunoVersion() & 0xFFFFFFu) << 2), 0);
    return 0;
  case TM_CAPABILITIES:
    // The session's client alone sets what the server believes of it.
    if (!fromClient(m.connection))
      return 0;
    clientVersion_.store(static_cast<uint32_t>(m.param1) |
                         (static_cast<uint64_t>(static_cast<uint32_t>(m.param2)) << 32));
    return 0;
  case TM_RENDERER_INFO: {
    if (!fromClient(m.connection))
      return 0;
    clientCacheWord_.store(m.param1);
    float limit;
    const uint32_t bits = static_cast<uint32_t>(m.param2);
    // param2 carries the bits of a float, not a number to convert: 0x3F800000 becomes 1.0. The
    // copy keeps the bits, where a cast would change them.
    std::memcpy(&limit, &bits, 4);
    clientCacheLimit_.store(limit);
    return 0;
  }
  case TM_RENDERER_EVENT:
  case TM_RENDERER_EVENT_VALUE:
    // rendering_ is true just around renderImage, so an event that arrives between frames is
    // dropped. Events become abort states: 4 for a plain event, param1 for one with a value. The
    // session loop goes on after state 5 and stops on other nonzero ones.
    if (rendering_.load() && renderer_ && fromClient(m.connection)) {
      if (Zuno::ZunoSequenceData *s = renderer_->getSequenceData())
        if (Zuno::ProgressCallback *p = s->getProgress())
          p->setAbort(m.type == TM_RENDERER_EVENT ? 4 : m.param1);
    }
    return 0;
  case TM_PROCESS_STREAM:
    debugPrint("[ZunoServer] (from %s) TM_PROCESS_STREAM\n", from);
    if (static_cast<uint32_t>(m.param1) == kStreamScene && m.data && dr_) {
      logAt(Zuno::kLogDebug, "DR scene received from %s", client);
      dr_->sceneReceived(static_cast<ZnUtils::PStream *>(m.data));
      dr_->closeSceneStream(static_cast<ZnUtils::PStream *>(m.data), 0, 0);
      // The stream was closed through dr_, so the message must not keep a pointer to it.
      m.data = nullptr;
    } else if (static_cast<uint32_t>(m.param1) == kStreamAsset) {
      // The result is stored before the event is set because fetchAsset reads it as soon as it
      // wakes. A file that arrives after assets were disabled counts as not received.
      assetResult_.store(assetsEnabled_.load() ? 1 : 0);
      assetDone_.set();
    }
    return 0;
  case TM_STREAM_ERROR:
    logAt(Zuno::kLogDebug, "Received TM_STREAM_ERROR from %s", from);
    if (static_cast<uint32_t>(m.param1) == kStreamScene && m.data && dr_) {
      dr_->closeSceneStream(static_cast<ZnUtils::PStream *>(m.data), 0, 1);
      m.data = nullptr;
    } else if (static_cast<uint32_t>(m.param1) == kStreamAsset) {
      assetResult_.store(0);
      assetDone_.set();
    }
    return 0;
  case TM_START_ASSET:
  case TM_GET_ASSETS_LIST:
  case TM_GET_FILE_LIST_IN_DIR_WILDCARD:
  case TM_GET_ASSET_HASH:
    handleAssetMessage(m);
    return 0;
  default:
    return 0;
  }
}

int RenderServer::requestData(const uint8_t *request, int32_t, void **data, int32_t *length) {
  *data = nullptr;
  *length = 0;
  // Answers as used by the callers: 0 brings data, 2 means ask again later, 4 ends a fetch of
  // changes without failing it, and others are failures. The caller releases the data with
  // std::free, whatever the answer.
  if (!renderer_)
    return 1;
  Zuno::DrMessageInfo info;
  info.connection = clientConnection();
  info.sessionId = session_.load();
  return renderer_->requestData(&info, request, data, length, 0);
}

void RenderServer::runSession() {
  Zuno::DrSessionGuard *guard =
      dr_ ? static_cast<Zuno::DrSessionGuard *>(dr_->queryInterface(Zuno::kSessionGuardId)) : nullptr;
  if (guard)
    guard->sessionStarted();
  char client[20];
  {
    // The address text is kept for the closing log line, since the connection may be gone by then.
    const uint32_t a = getHostAddress(clientConnection());
    std::snprintf(client, sizeof client, "%u.%u.%u.%u", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF,
                  a & 0xFF);
  }
  logAt(Zuno::kLogInfo, "Receiving DR scene from %s", client);
  uint8_t sceneRequest[12];
  writeU32(sceneRequest, 1);
  writeU64(sceneRequest + 4, presentedVersion());
  ThreadMessage end;
  const int received = receiveStream(&end, clientConnection(), kStreamScene, sceneRequest,
                                     sizeof sceneRequest, nullptr, scaledMs(kSceneStreamStallMs));
  // Both parts are needed: a stream can end with an error message and still be reported as
  // received.
  if (!received || end.type != TM_PROCESS_STREAM) {
    logAt(Zuno::kLogError, "Error receiving DR scene (%i), closing DR session", received);
    endSession();
    announce(true);
    if (guard)
      guard->sessionEnded();
    return;
  }
  // Allowed from here on, because the renderer may ask for asset files as soon as it gets sequence
  // data.
  enableAssets(true);
  sendTextToClient("Scene loaded; starting render", 0);

  logAt(Zuno::kLogDebug, "[DR] getting sequence data...");
  Zuno::ZunoSequenceData *sequence = nullptr;
  uint64_t position = 0;
  {
    const int32_t least = dr_ ? dr_->minSequenceDataSize() : 0;
    uint8_t q[24];
    // Requests start with their own size, and the third word selects the answer: 3 for the
    // sequence, 4 for its changes, 2 for a frame and 5 for a frame's changes.
    writeU32(q, 24);
    writeU32(q + 4, 2);
    writeU32(q + 8, 3);
    writeU32(q + 12, 0);
    writeU64(q + 16, presentedVersion());
    void *data = nullptr;
    int32_t length = 0;
    int answer;
    // Only the renderer's own answers end this wait.
    while ((answer = requestData(q, sizeof q, &data, &length)) == 2) {
      std::free(data);
      data = nullptr;
      Platform::sleepMs(200);
    }
    // Data shorter than the interface's minimum is never handed to createSequenceData. sequence
    // then stays null and the session closes without a render.
    if (data && length >= least && length > 0) {
      if (answer == 0 && dr_)
        sequence = dr_->createSequenceData(data, length);
    } else {
      logAt(Zuno::kLogError, "[DR] Failed to receive sequence params");
    }
    std::free(data);
    // Sequence changes.
    if (sequence && answer == 0) {
      uint64_t reported = 0;
      for (;;) {
        if (log_ && log_->getAbortState() != 0) {
          logAt(Zuno::kLogDebug, "[DR] aborted while fetching changes");
          dr_->releaseSequenceData(sequence);
          sequence = nullptr;
          break;
        }
        // Logs on progress, not on each poll, as the loop may ask for the same position many
        // times.
        if (position == 0 || position > reported) {
          logAt(Zuno::kLogDebug, "[DR] fetching changes (now at %llu)",
                static_cast<unsigned long long>(position));
          reported = position;
        }
        uint8_t c[24];
        writeU32(c, 24);
        writeU32(c + 4, 2);
        writeU32(c + 8, 4);
        writeU32(c + 12, 0);
        writeU64(c + 16, position);
        void *block = nullptr;
        int32_t size = 0;
        const int a = requestData(c, sizeof c, &block, &size);
        if (a == 0 && block) {
          const uint64_t next = dataIndexOf(block, size);
          dr_->applyChanges(block, size, 1);
          std::free(block);
          // Each block carries the index it leads to. From position 0, a block with index 5 moves
          // the position to 5; when the next block says 5 again, nothing newer exists and the loop
          // ends. The block is applied before this test, so the last one counts too.
          if (position >= next) {
            logAt(Zuno::kLogDebug, "[DR] final data index %llu", static_cast<unsigned long long>(next));
            break;
          }
          position = next;
          continue;
        }
        std::free(block);
        // Success without a block, or an answer other than 2 and 4, makes the sequence unusable.
        // After 4, or after 2 once polling is no longer wanted, the sequence is kept with the
        // changes applied so far.
        if ((a == 0) || (a != 2 && a != 4)) {
          dr_->releaseSequenceData(sequence);
          sequence = nullptr;
          break;
        }
        auto *polling = static_cast<Zuno::DrPolling *>(renderer_->queryInterface(Zuno::kPollingId));
        if (a == 2 && polling && polling->keepPolling()) {
          Platform::sleepMs(30);
          continue;
        }
        break;
      }
    }
  }

  if (!sequence) {
    logAt(Zuno::kLogDebug, "[DR] sequence data is NULL, aborting");
  } else {
    sequence->setServerMark();
    Zuno::ProgressCallback *progress = sequence->getProgress();
    if (progress)
      progress->setAbort(0);
    logAt(Zuno::kLogDebug, "[DR] Calling beginSeqeunce()");
    renderer_->beginSequence(sequence);
    chooseCacheLimits(sequence);
    // The lowest int32 stands for no frame yet. fetchFrameData waits while the number it gets
    // equals this one, so the first real frame must differ from it.
    int32_t frame = static_cast<int32_t>(0x80000000u);
    bool resume = false;
    while (!abort_.load()) {
      int state = progress ? progress->getAbortState() : 0;
      // State 5 interrupts one frame and not the session: it is cleared and the loop goes on.
      // Other nonzero states leave the loop.
      if (state == 5) {
        progress->setAbort(0);
      } else if (state != 0) {
        break;
      }
      logAt(Zuno::kLogDebug, "[DR] getting frame data...");
      Zuno::ZunoFrameData *frameData = fetchFrameData(sequence, &frame, &position);
      logAt(Zuno::kLogDebug, "[DR] frame number is %i", frame);
      if (!frameData) {
        if (progress)
          progress->setAbort(1);
        logAt(Zuno::kLogDebug, "[DR] frame data is NULL, aborting");
        break;
      }
      // Checked again because fetching can take long. Frame data that was already created must be
      // released on both ways out.
      state = progress ? progress->getAbortState() : 0;
      if (state == 5) {
        progress->setAbort(0);
        dr_->releaseFrameData(frameData);
        continue;
      }
      if (state != 0) {
        dr_->releaseFrameData(frameData);
        break;
      }
      char text[64];
      std::snprintf(text, sizeof text, "Starting frame %i", frameData->frameNumber());
      sendTextToClient(text, 0);
      logAt(Zuno::kLogDebug, "[DR] Calling beginFrame()");
      // The mark belongs before beginFrame and applies when the previous render was interrupted
      // with state 5 in the log.
      if (resume)
        sequence->setResumeMark();
      renderer_->beginFrame(frameData);
      rendering_.store(true);
      logAt(Zuno::kLogDebug, "[DR] Calling renderImage()");
      renderer_->renderImage(dr_->getRenderOutput());
      rendering_.store(false);
      logAt(Zuno::kLogDebug, "[DR] Calling endFrame()");
      resume = false;
      if (log_ && log_->getAbortState() == 5) {
        log_->setAbort(0);
        resume = true;
      }
      // The renderer finishes with the frame before its data is released; endSequence and the
      // sequence data below follow the same order.
      renderer_->endFrame();
      dr_->releaseFrameData(frameData);
    }
    logAt(Zuno::kLogDebug, "[DR] Calling endSeqeunce()");
    renderer_->endSequence();
    dr_->releaseSequenceData(sequence);
  }

  // Also reached when no sequence came. Assets are switched off first, and the closing messages go
  // out before endSession clears the client. announce(true) comes after the session is free, so a
  // client that reacts to it finds the server idle.
  enableAssets(false);
  const ConnectionId c = clientConnection();
  postMessage(c, TM_RENDER_STATE, 1, 0, 0, nullptr, 0);
  sendTextToClient("Render completed", 0);
  logAt(Zuno::kLogInfo, "Closing DR session from %s", client);
  endSession();
  cleanupReceivedAssets(false);
  announce(true);
  if (guard)
    guard->sessionEnded();
}

Zuno::ZunoFrameData *RenderServer::fetchFrameData(Zuno::ZunoSequenceData *sequence, int32_t *frame,
                                                  uint64_t *position) {
  const int32_t least = dr_->minFrameDataSize();
  Zuno::ProgressCallback *progress = sequence->getProgress();
  Zuno::ZunoFrameData *result = nullptr;
  int answer = 1;
  // Polls until the frame number changes, the request fails or an abort state is set. Without a
  // progress object, only the answers can end the wait.
  while (!progress || progress->getAbortState() == 0) {
    uint8_t q[16];
    writeU32(q, 16);
    writeU32(q + 4, 2);
    writeU32(q + 8, 2);
    writeU32(q + 12, static_cast<uint32_t>(*frame));
    void *data = nullptr;
    int32_t length = 0;
    answer = requestData(q, sizeof q, &data, &length);
    if (answer == 2) {
      std::free(data);
      Platform::sleepMs(200);
      continue;
    }
    if (answer != 0) {
      std::free(data);
      break;
    }
    if (data && length >= 8 && length >= least) {
      // The frame number is the second word of the data, hence the minimum of 8 bytes whatever the
      // interface asks for.
      const int32_t number = static_cast<int32_t>(readU32(static_cast<uint8_t *>(data) + 4));
      if (number == *frame) {
        std::free(data);
        Platform::sleepMs(200); // the same frame again: ask later, never render it twice
        continue;
      }
      *frame = number;
      result = dr_->createFrameData(data, length);
    } else {
      logAt(Zuno::kLogError, "[DR] Failed to receive frame params");
    }
    std::free(data);
    break;
  }
  if (result && answer == 0) {
    // Same scheme as the sequence changes, but position carries on from them and from earlier
    // frames, so blocks that were already applied are not asked for again.
    for (;;) {
      if (log_ && log_->getAbortState() != 0) {
        logAt(Zuno::kLogDebug, "[DR] aborted while fetching frame changes");
        dr_->releaseFrameData(result);
        return nullptr;
      }
      logAt(Zuno::kLogDebug, "[DR] fetching frame changes (now at %llu)",
            static_cast<unsigned long long>(*position));
      uint8_t c[24];
      writeU32(c, 24);
      writeU32(c + 4, 2);
      writeU32(c + 8, 5);
      writeU32(c + 12, static_cast<uint32_t>(*frame));
      writeU64(c + 16, *position);
      void *block = nullptr;
      int32_t size = 0;
      answer = requestData(c, sizeof c, &block, &size);
      if (answer == 0 && block) {
        const uint64_t index = dataIndexOf(block, size);
        dr_->applyChanges(block, size, 0);
        std::free(block);
        if (*position >= index) {
          logAt(Zuno::kLogDebug, "[DR] final data index %llu", static_cast<unsigned long long>(index));
          return result;
        }
        *position = index;
        continue;
      }
      std::free(block);
      break;
    }
  }
  if (*position)
    logAt(Zuno::kLogDebug, "[DR] final frame data index %llu", static_cast<unsigned long long>(*position));
  // Answers 2 and 4 mean no further changes for now, and the frame is usable. Others, including
  // success without a block, release it, and the null result ends the session loop.
  if (result && answer != 2 && answer != 4) {
    dr_->releaseFrameData(result);
    result = nullptr;
  }
  return result;
}

void RenderServer::chooseCacheLimits(Zuno::ZunoSequenceData *sequence) {
  const int32_t word = clientCacheWord_.load();
  const auto *own = sequence ? static_cast<const Zuno::CacheLimits *>(
                                   sequence->queryInterface(Zuno::kCacheLimitsId))
                             : nullptr;
  // The sequence's own limits count if the client's word has nothing above its low byte and the
  // sequence sets a limit type. Otherwise the low byte is the type: 0x102 selects type 2 with the
  // client's limit, even if the sequence has its own. cleanupReceivedAssets applies the choice.
  if (word < 256 && own && own->limitType != 0) {
    cacheLimitType_ = own->limitType;
    cacheLimit_ = own->limit;
  } else {
    cacheLimitType_ = word & 0xFF;
    cacheLimit_ = clientCacheLimit_.load();
  }
}

void RenderServer::sendTextToClient(const char *text, int param1) {
  const ConnectionId c = clientConnection();
  if (c.isNull() || !text)
    return;
  // Whole, with its zero; the texts that are kept short are cut where they
  // are formatted.
  postMessage(c, TM_SERVER_MESSAGE, param1, 0, 0, text, static_cast<int32_t>(std::strlen(text) + 1));
}

bool RenderServer::receiveClientStream(const void *request, int32_t length, ZnUtils::PStream *sink) {
  const ConnectionId c = clientConnection();
  if (c.isNull() || !sink)
    return false;
  ThreadMessage end;
  const int r = receiveStream(&end, c, kStreamData, request, length, sink, 0);
  // Being received is not enough; a stream that ended in an error leaves a different type in end.
  return r == 1 && end.type == TM_PROCESS_STREAM;
}

ZnUtils::PStream *RenderServer::getStream(ConnectionId, uint32_t, uint32_t type,
                                          const uint8_t *request, int32_t length, bool asSink) {
  // A render server serves nothing: a peer's stream start finds no source
  // here, and so can name no file of this machine.
  if (!asSink)
    return nullptr;
  if (type == kStreamScene)
    return dr_ ? dr_->openSceneStream(0, request, length) : nullptr;
  if (type != kStreamAsset || !request || length < 12)
    return nullptr;
  const uint32_t first = readU32(request + 4);
  const uint32_t second = readU32(request + 8);
  // Request layout: a word, the two path lengths, then the client's path and the local path.
  // Adding in 64 bits keeps huge lengths from wrapping past the check.
  if (static_cast<uint64_t>(first) + second + 12 > static_cast<uint64_t>(length) || second == 0)
    return nullptr;
  std::string local(reinterpret_cast<const char *>(request + 12 + first), second);
  local = local.c_str(); // up to its terminator
  std::string clientPath(reinterpret_cast<const char *>(request + 12), first);
  clientPath = clientPath.c_str();
  deleteFileImpl(local.c_str(), true);
  auto *file = new FileStream;
  // Creating the file here shows at once whether the path can be written. On failure the waiting
  // fetchAsset is woken with result 0, and the client is told the reason.
  ZnUtils::ErrorCode e = file->Create(local.c_str());
  if (e) {
    delete file;
    assetResult_.store(0);
    assetDone_.set();
    std::string text = "Cannot receive asset " + clientPath + " Error creating file " + local +
                       " : " + e.getText().c_str() + " [RenderServer::getStream]";
    logAt(Zuno::kLogError, "%s", text.c_str());
    sendTextToClient(text.c_str(), 0);
    return nullptr;
  }
  file->Close(); // the transport opens it when the stream starts
  return file;
}

void RenderServer::onStreamDone(ThreadMessage *record, uint32_t type, ZnUtils::PStream *stream,
                                int failed) {
  // getStream created the asset's file object, so it is deleted here, and the record must not keep
  // the dead pointer.
  if (type == kStreamAsset) {
    delete static_cast<FileStream *>(stream);
    if (record)
      record->data = nullptr;
  } else if (!record && type == kStreamScene && stream && dr_) {
    // With a record, the scene stream travels on as message data and handleMessage closes it.
    // Closing it here as well would do so twice.
    dr_->closeSceneStream(stream, 0, failed);
  }
}

} // namespace Farmlink
