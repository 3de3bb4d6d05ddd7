// The server side of a pump session: the downstream chunk sender, the
// keep-alive, end-of-session and drain timers, the work event, upstream
// bodies and the teardown posted to every server worker.
#include "pellam_networking_private/PumpServerSide.h"

#include <cstdio>
#include <cstring>
#include <vector>
#include <event2/buffer.h>
#include <event2/bufferevent.h>
#include <event2/event.h>
#include <evhtp/evhtp.h>

#include "pellam_networking_private/PumpFragments.h"
#include "pellam_networking_private/PumpMessageImpl.h"
#include "pellam_http_client.h"
#include "platform/Platform.h"
#include "platform/TcpSendState.h"

namespace Pellam::Networking {

// Runs one server-side session on the libevent base of the worker that owns its downstream
// connection. Outgoing fragments collect in `out`; setting bits in pendingWork_ and activating
// workEvent_ moves the sending onto that worker, where one chunk goes out at a time while
// LS_DownstreamBusy is clear. Upstream bodies are checked against the session's secret and
// checksum rules before their payload is processed. A stalled drain, the end-of-session timer or a
// stopping chunk leads to finalize, and finishTeardown picks where the teardown runs. sessionLock
// guards the events, and a null workEvent_ marks a session that can no longer be signalled.
static const char kPnSourceFile[] = "pellam_networking/pump/pump_server";

namespace {

/// Frees the session's connections on every worker; the last drop of the
/// message releases the use of the session it holds.
struct ServerSideSessionAborting final : RefCountedPostedMessage {
  // Takes its own use because the code that runs teardown may drop its use right after posting
  // this, while the workers have yet to run it.
  explicit ServerSideSessionAborting(PumpServerSide *s) : session(s) { session->incrementUseCount(); }
  void run(ServerWorker &w) override {
    // Every connection of the worker is looked at, however many it holds
    // (their frees are deferred, so the list stays as it is meanwhile).
    std::vector<ServerConnectionRecord *> all(64);
    int n = 0;
    // A full array cannot be told from a truncated listing, so the size doubles until a slot stays
    // spare: with 100 connections the pass at 64 is full, and the pass at 128 returns 100 and ends
    // the loop.
    for (;;) {
      pumpWorkerConnections(w, all.data(), static_cast<int>(all.size()), n);
      if (n < static_cast<int>(all.size())) break;
      all.resize(all.size() * 2);
    }
    for (int i = 0; i < n; ++i)
      if (all[i]->session == session) pumpFreeConnection(*all[i]);
    // Only the owning worker frees the events, on the thread whose loop runs their callbacks.
    if (&w == session->worker) session->freeEvents();
  }
  void complete() override {
    PumpServerSide *s = session;
    session = nullptr;
    s->decrementUseCount();
  }
  PumpServerSide *session;
};

// Splits whole seconds from the rest, given in microseconds: 1500 ms becomes 1 s and 500000 us.
timeval msToTimeval(uint32_t ms) { return timeval{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>((ms % 1000) * 1000)}; }

} // namespace

PumpServerSide::PumpServerSide(const PumpCallbacks *table, void *data, uint64_t id, uint64_t secret,
                               uint32_t requestFlags, ServerPumpEndpoint *ep, ServerConnectionRecord *connection,
                               PumpRequestRecord *request)
    : PumpRegularCommon(table, data, false), downstreamRequest(request), downstreamConnection(connection),
      worker(connection->worker), endpoint(ep), drain_(ep->sessions->drainTimeoutMs) {
  sessionId = id;
  sessionSecret = secret;
  stateFlags = SF_FiniPending;
  // The options asked for at connection become link flags, which start reports in the accept
  // fragment and processUpstreamBody enforces on each non-empty body.
  if (requestFlags & IncomingPumpConnectionRequest::PCR_SecretIds) linkState |= LS_SecretRequired;
  if (requestFlags & IncomingPumpConnectionRequest::PCR_PayloadChecksums) {
    linkState |= LS_ChecksumRequired;
    checksumRequired = true;
  }
}

PumpServerSide::~PumpServerSide() {
  freeEvents();
  discardFragments(out, nullptr);
}

// Must run before the session can signal work, since the constructor creates no events. If one
// event cannot be created nothing is armed or queued, and those already made are left to
// freeEvents.
bool PumpServerSide::start() {
  workEvent_ = event_new(worker->base, -1, 0, onWorkEvent, this);
  keepAliveTimer_ = evtimer_new(worker->base, onKeepAlive, this);
  endOfSessionTimer_ = evtimer_new(worker->base, onEndOfSessionTimer, this);
  drainTimer_ = evtimer_new(worker->base, onDrainSample, this);
  if (!workEvent_ || !keepAliveTimer_ || !endOfSessionTimer_ || !drainTimer_) return false;
  armKeepAlive();
  armDrainSample();
  // Bit 1 stands for required secrets and bit 2 for required checksums, so a session with both
  // sends 3.
  const uint32_t value = ((linkState & LS_SecretRequired) ? 1u : 0u) | ((linkState & LS_ChecksumRequired) ? 2u : 0u);
  queueOutgoingFragment(makeConnectionAccepted(sessionId, value));
  return true;
}

void PumpServerSide::freeEvents() {
  std::lock_guard<std::recursive_mutex> guard(sessionLock);
  // Both the abort message and the destructor come here, so the exchange lets only the first call
  // free anything. The pointers are nulled under the lock, which turns later signals and timer
  // arming into no-ops.
  if (eventsFreed_.exchange(true)) return;
  for (event **e : {&workEvent_, &keepAliveTimer_, &endOfSessionTimer_, &drainTimer_}) {
    if (*e) event_free(*e);
    *e = nullptr;
  }
}

// Clears the pointers that the chunk sender and the drain sampler test before touching the
// connection. The end-of-session timer stays armed, so it can still end a session without a
// downstream.
void PumpServerSide::downstreamGone() {
  std::lock_guard<std::recursive_mutex> guard(sessionLock);
  if (keepAliveTimer_) evtimer_del(keepAliveTimer_);
  if (drainTimer_) evtimer_del(drainTimer_);
  downstreamRequest = nullptr;
  downstreamConnection = nullptr;
}

void PumpServerSide::signalWork(uint32_t bits) {
  // The common send path says 0x1 for "fragments queued".
  if (bits & 0x1) bits = (bits & ~0x1u) | kWorkSend;
  std::lock_guard<std::recursive_mutex> guard(sessionLock);
  if (!workEvent_) return;
  // The bits are stored before the event is activated, so the callback finds them. Several signals
  // raised before it runs merge into one pass.
  pendingWork_.fetch_or(bits);
  event_active(workEvent_, EV_READ, 0);
}

// Timers on the worker's base are changed on its own thread: at once when already there, otherwise
// through the work event.
void PumpServerSide::armTimedCallbacksOnWorker() {
  if (worker->threadId == static_cast<uint64_t>(Platform::currentThreadId())) {
    if (!worker->stopping()) applyTimedCallbacks(worker->base);
    return;
  }
  signalWork(kWorkTimed);
}

void PumpServerSide::queueOutgoingFragment(Fragment *fragment) {
  std::lock_guard<std::recursive_mutex> guard(sessionLock);
  // The fragment is appended even when the events are gone; `out` then owns it until teardown or
  // the destructor discards it.
  out.appendWithAging(fragment, false);
  if (!workEvent_) return;
  pendingWork_.fetch_or(kWorkSend);
  event_active(workEvent_, EV_READ, 0);
}

pmbool PumpServerSide::sendImpl(Err &err, SendMessageOptions &options) {
  {
    std::lock_guard<std::recursive_mutex> guard(sessionLock);
    if (!workEvent_ && !err.isError())
      return PN_SET_ERROR(err, kErrShutdown, "Server-side pump shutting down");
  }
  if (!sendCommon(err, options, out)) return false;
  // Cleared only on success, so a failed send leaves the caller's message pointer in place.
  options.message = nullptr;
  return true;
}

void PumpServerSide::armKeepAlive() {
  std::lock_guard<std::recursive_mutex> guard(sessionLock);
  if (!keepAliveTimer_ || worker->stopping()) return;
  const uint32_t ms = callbacks.keepAliveIntervalMs;
  const timeval t = msToTimeval(ms);
  evtimer_add(keepAliveTimer_, &t);
}

void PumpServerSide::onKeepAlive(int, short, void *arg) {
  auto *s = static_cast<PumpServerSide *>(arg);
  std::lock_guard<std::recursive_mutex> guard(s->sessionLock);
  if (s->worker->stopping() || (s->stateFlags & SF_Finalizing)) return;
  s->queueOutgoingFragment(makeKeepAlive());
  // The timer is one-shot, so each firing must arm the next. Returning early above therefore ends
  // the keep-alives for good.
  s->armKeepAlive();
}

void PumpServerSide::armDrainSample() {
  std::lock_guard<std::recursive_mutex> guard(sessionLock);
  // A drain time-out of 0 turns the sampling off.
  if (!drainTimer_ || !drain_.timeoutMs() || worker->stopping()) return;
  const timeval t = msToTimeval(drain_.sampleIntervalMs());
  evtimer_add(drainTimer_, &t);
}

void PumpServerSide::onDrainSample(int, short, void *arg) {
  auto *s = static_cast<PumpServerSide *>(arg);
  uint64_t waiting = 0;
  int64_t window = -1;
  {
    std::lock_guard<std::recursive_mutex> guard(s->sessionLock);
    if ((s->stateFlags & SF_Finalizing) || !s->downstreamConnection) return;
    evhtp_connection_t *c = s->downstreamConnection->connection;
    bufferevent *bev = c ? evhtp_connection_get_bev(c) : nullptr;
    Platform::TcpSendState kernel;
    // Not TCP (or a kernel that does not say): the write time-out alone.
    if (!bev || !Platform::readTcpSendState(bufferevent_getfd(bev), kernel)) return;
    // Counts bytes still in the bufferevent as well as those the kernel holds: 3000 and 1000 give
    // 4000 waiting. Looking at one alone would miss data stuck in the other.
    waiting = evbuffer_get_length(bufferevent_get_output(bev)) + uint64_t{kernel.queuedBytes};
    if (!s->drain_.stalled(waiting, kernel.bytesAcked, Platform::tickCountMs())) {
      s->armDrainSample();
      return;
    }
    window = kernel.peerWindow;
  }
  // Called after the guard's scope has closed, because endUndrained runs the OnSessionError
  // callback before it takes the lock itself.
  s->endUndrained(waiting, window);
}

void PumpServerSide::endUndrained(uint64_t waitingBytes, int64_t peerWindow) {
  // fetch_or returns the earlier flags, so only the first to set LS_ErrorReported calls back. The
  // session is finalized below whether or not this reports.
  if (!(linkState.fetch_or(LS_ErrorReported) & LS_ErrorReported) && callbacks.OnSessionError) {
    PumpCallbacks::ErrorInfo info;
    info.type = 1;
    info.transportError = HttpClient::kTimeout;
    PN_SET_ERROR(info.err, kErrSocket,
                 "Downstream of s=%llu took none of the %llu bytes waiting for it in %u ms (peer window %lld)",
                 static_cast<unsigned long long>(sessionId), static_cast<unsigned long long>(waitingBytes),
                 drain_.timeoutMs(), static_cast<long long>(peerWindow));
    callbacks.OnSessionError(this, info, userData);
  }
  ScopedCriticalSection held(&sessionLock);
  held.lock();
  if (!(stateFlags & SF_Finalizing)) finalize(held);
}

void PumpServerSide::onEndOfSessionTimer(int, short, void *arg) {
  auto *s = static_cast<PumpServerSide *>(arg);
  ScopedCriticalSection held(&s->sessionLock);
  held.lock();
  if (!(s->stateFlags & SF_Finalizing)) s->finalize(held);
}

void PumpServerSide::onWorkEvent(int, short, void *arg) {
  auto *s = static_cast<PumpServerSide *>(arg);
  // Takes all pending bits at once; bits set after this point belong to the next activation.
  const uint32_t bits = s->pendingWork_.exchange(0);
  if (s->stateFlags & SF_WorkerTeardown) return;
  if (bits & kWorkTeardown) {
    s->teardown();
    s->decrementUseCount(); // the use finalize took
    return;
  }
  if ((bits & kWorkTimed) && !s->worker->stopping()) s->applyTimedCallbacks(s->worker->base);
  if ((bits & kWorkEndOfSession) && s->downstreamRequest && s->endOfSessionValue) {
    std::lock_guard<std::recursive_mutex> guard(s->sessionLock);
    // endOfSessionValue is in seconds here, so 30 arms the timer for 30 s.
    const timeval t{static_cast<time_t>(s->endOfSessionValue), 0};
    if (s->endOfSessionTimer_) evtimer_add(s->endOfSessionTimer_, &t);
  }
  // The send bit is spent even while a chunk is under way. The fragments stay in `out`, so
  // whatever clears LS_DownstreamBusy has to get the next chunk started.
  if ((bits & kWorkSend) && !(s->linkState & LS_DownstreamBusy)) s->sendNextDownstreamChunk();
}

void PumpServerSide::sendNextDownstreamChunk() {
  {
    // The server does not wait for acknowledgements.
    std::lock_guard<std::mutex> guard(inFlightLock);
    inFlight.clear();
  }
  if ((stateFlags & SF_Finalizing) || !downstreamRequest) return;
  Buffer chunk;
  int left = 0;
  // The ID advances only once a chunk was built, so an empty pass leaves no gap in the numbering.
  if (!buildOutgoingChunk(chunk, nextDownstreamChunkId, out, &left)) return;
  ++nextDownstreamChunkId;
  // Set before the reply is handed over, so work signalled from now on queues instead of starting
  // a second chunk.
  linkState |= LS_DownstreamBusy;
  pumpReplySendChunk(downstreamRequest->request(), chunk);
}

// Returns true when the body is to be acknowledged. On false, `text` holds the error line for a
// bad header or checksum, or is empty when the payload itself was refused.
bool PumpServerSide::processUpstreamBody(Buffer &body, uint64_t cid, char *text, size_t room) {
  IncomingChunk chunk;
  const unsigned long long c = cid, s = sessionId;
  // An empty body holds no chunk and is acknowledged; a body is never
  // waited on for more bytes, so a chunk cut short in it is malformed, and
  // so are bytes after its one chunk.
  if (body.isEmpty()) return true;
  const int r = chunk.readHeader(body, kDefaultMaxChunkPayload);
  const char *format = nullptr;
  if (r != LogicalChunkHeader::kComplete || body.getLength() != chunk.header.payloadLength)
    format = "ERR%llu:Malformed chunk header received at server for s=%llu";
  else if (!(chunk.header.flags & LC_HasChunkId) || chunk.header.chunkId == 0)
    format = "ERR%llu:Chunk header missing chunk ID for s=%llu";
  else if (chunk.header.chunkId != cid) format = "ERR%llu:Chunk header chunk ID is mismatched for s=%llu";
  else if ((linkState & LS_SecretRequired) && !(chunk.header.flags & LC_HasSecret))
    format = "ERR%llu:Chunk header for s=%llu is missing the secret ID";
  else if ((linkState & LS_SecretRequired) && chunk.header.secretSessionId != sessionSecret)
    format = "ERR%llu:Chunk header for s=%llu secret ID mismatch";
  else if ((linkState & LS_ChecksumRequired) && chunk.header.payloadLength && !(chunk.header.flags & LC_HasMD5))
    format = "ERR%llu:Chunk header for s=%llu is missing checksum";
  // The header has been read off by now, so the MD5 covers just the payload. An empty payload may
  // omit its checksum, but one that is sent is still verified.
  if (!format && (linkState & LS_ChecksumRequired) && (chunk.header.flags & LC_HasMD5)) {
    uint8_t md5[16];
    computeBufferMD5(body, md5);
    if (std::memcmp(md5, chunk.header.md5, 16) != 0) format = "ERR%llu:Chunk payload checksum mismatch for s=%llu";
  }
  if (format) {
    // Every format takes the chunk ID first and the session ID second, so one call serves them
    // all.
    std::snprintf(text, room, format, c, s);
    return false;
  }
  text[0] = 0;
  if (processChunkPayload(chunk)) return true;
  // Either the end of session was acknowledged, or the chunk was refused
  // (reported by the receive path as the session's own error, answered with
  // an empty body): the session ends here either way, so a hostile client
  // cannot keep it.
  const bool stopped = chunk.stop;
  ScopedCriticalSection held(&sessionLock);
  held.lock();
  if (!(stateFlags & SF_Finalizing)) finalize(held);
  return stopped;
}

// A lost connection is torn down at once on the calling thread. Otherwise the work goes to the
// worker as kWorkTeardown, with an extra use keeping the session alive until the event runs.
void PumpServerSide::finishTeardown() {
  if (stateFlags & SF_ConnectionLost) {
    teardown();
    return;
  }
  // The worker of the downstream finishes; it drops this use.
  incrementUseCount();
  std::lock_guard<std::recursive_mutex> guard(sessionLock);
  if (workEvent_) {
    pendingWork_.fetch_or(kWorkTeardown);
    event_active(workEvent_, EV_READ, 0);
    return;
  }
  teardown();
  decrementUseCount();
}

void PumpServerSide::teardown() {
  {
    std::lock_guard<std::recursive_mutex> guard(sessionLock);
    if (stateFlags & SF_WorkerTeardown) return;
    // Set under the lock so that a second call returns early and the fini is delivered once.
    // onWorkEvent also tests it, which stops sends after teardown.
    stateFlags |= SF_WorkerTeardown;
    discardFragments(out, nullptr);
  }
  removeAllTimedCallbacks();
  deliverSessionFini();
  if (GroupState *g = group) g->removeSession(this);
  // Goes to all workers because the session's connections may sit on others than the downstream's,
  // and each worker frees its own.
  postToAllWorkers(*endpoint->server, new ServerSideSessionAborting(this));
}

} // namespace Pellam::Networking
