// The client side of a pump session over HTTP: the downstream GET with its
// hooks on the HTTP client worker, the accepted notice, upstream POSTs on
// one to six connections with their replies, and the teardown on the
// worker. Everything but the exported calls and send runs on that worker.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <event2/buffer.h>
#include <event2/event.h>
#include <string>

#include "pellam_http_client.h"
#include "pellam_networking_private/ClientWorker.h"
#include "pellam_networking_private/PumpMessageImpl.h"
#include "pellam_networking_private/PumpRegularCommon.h"
#include "pellam_networking_private/PumpServerHooks.h"
#include "pellam_ssl.h"
#include "pellam_utils.h"
#include "platform/Platform.h"

namespace Pellam::Networking {

static const char kPnSourceFile[] = "pellam_networking/pump/pump_client";

namespace {

// Bits of linkState, which also carries LS_Connected and LS_ErrorReported, so new values must stay
// clear of those. A normal connection moves from LS_DownstreamRequested (hookAttach) to
// LS_DownstreamOpen (hookOpen) to LS_Connected (onConnectionAccepted), each step clearing the one
// before.
enum ClientLinkBits : uint32_t {
  LS_SecretRequired = 0x2,
  LS_ChecksumRequired = 0x4,
  LS_ProxyOnPath = 0x200,
  LS_DownstreamTls = 0x400,
  LS_SenderParked = 0x800,
  LS_DownstreamRequested = 0x1000,
  LS_DownstreamOpen = 0x2000,
};
// Requests to the worker, collected in pendingWork_ until onWorkEvent takes them together.
// Teardown is 0x1 here, which is why signalWork translates an incoming 0x1 to kWorkSend.
enum ClientWorkBits : uint32_t { kWorkTeardown = 0x1, kWorkEndOfSession = 0x2, kWorkSend = 0x100 };

const char *const kNoText = nullptr;
constexpr int kMaxReplyBody = 124;
constexpr int kAcceptDeadlineSeconds = 30; ///< for the accepted notice, without a connect time-out

// Other threads reach the worker through signal(), which needs workEvent_; that pointer is set and
// cleared under sessionLock. The session's lifetime is use-counted: the transport holds one use
// from connect() until the teardown, and finishTeardown takes another while the worker's teardown
// is pending.
class PumpClientSide final : public PumpRegularCommon {
public:
  PumpClientSide(const PumpSession::PumpConnectInfo &info, const PumpCallbacks *table, void *data)
      : PumpRegularCommon(table, data, true), info_(info) {
    stateFlags = SF_FiniPending;
  }
  // False while no worker has attached, since ~0 stands for "none yet", and false on the worker
  // itself. Only a caller on another thread gets true.
  bool teardownRunsElsewhere() const override {
    const uint64_t worker = workerThreadId_.load();
    return worker != ~0ull && worker != static_cast<uint64_t>(Platform::currentThreadId());
  }
  ~PumpClientSide() override {
    for (HttpClient *&u : upstreams_) {
      delete u;
      u = nullptr;
    }
    // Freed after the upstream clients, which were given this configuration.
    if (sslCopy_) ClientSSLConfiguration::Delete(sslCopy_);
    discardFragments(out_, nullptr);
  }

  pmbool connect(Err &err, const Headers *headers, const char *query);
  pmbool getConnectDone(OneShotEvent &out) const {
    out.setReferenceOf(connectDone_);
    return true;
  }
  // Returning from the wait does not mean the session was accepted: a refusal, a transport error
  // and the teardown set the same event. It must not be called on the worker, which is the thread
  // that normally sets it.
  pmbool waitConnectDone() const { return const_cast<OneShotEvent &>(connectDone_).wait(); }

  void queueOutgoingFragment(Fragment *fragment) override {
    {
      std::lock_guard<std::recursive_mutex> guard(sessionLock);
      out_.appendWithAging(fragment, false);
    }
    // Signalled after the append, so the worker finds the fragment in the queue when it wakes.
    signal(kWorkSend);
  }
  void signalWork(uint32_t bits) override {
    if (bits & 0x1) bits = (bits & ~0x1u) | kWorkSend;
    signal(bits);
  }
  void finishTeardown() override;
  // The timers live on the worker's event base, so only the worker arms them directly. Other
  // threads post the request through downstream_, for which connect() installs the
  // armTimedCallbacks hook.
  void armTimedCallbacksOnWorker() override {
    if (workerThreadId_.load() == static_cast<uint64_t>(Platform::currentThreadId())) applyTimedCallbacks(worker_->eventBase());
    else downstream_.postArmTimedCallbacks();
  }

protected:
  FragmentQueues &outgoingQueue() override { return out_; }
  pmbool sendImpl(Err &err, SendMessageOptions &options) override {
    // workEvent_ exists only from hookAttach to workerTeardown, so a send before the worker has
    // attached is turned down in the same way as one after the teardown.
    if (!working() && !err.isError()) return PN_SET_ERROR(err, kErrShutdown, "Client-side pump shutting down");
    if (!sendCommon(err, options, out_)) return false;
    // sendCommon released the message: its fragments hold all of it and
    // belong to the session. A teardown that began meanwhile (an end of
    // session sent, acknowledged and finished already) is not a failed send.
    options.message = nullptr;
    return true;
  }
  pmbool handleSystemMessage(void *context) override;

private:
  bool working() {
    std::lock_guard<std::recursive_mutex> guard(sessionLock);
    return workEvent_ != nullptr;
  }
  // Returns false when there is no work event, and finishTeardown relies on that answer to do the
  // teardown itself. The lock keeps workerTeardown from freeing the event between the test and the
  // activation. The bits go in before the activation, so the callback cannot miss them; several
  // signals may share one callback.
  bool signal(uint32_t bits) {
    std::lock_guard<std::recursive_mutex> guard(sessionLock);
    if (!workEvent_) return false;
    pendingWork_.fetch_or(bits);
    event_active(workEvent_, EV_READ, 0);
    return true;
  }
  // The atomic fetch_or gives true to a single caller. This keeps one failure seen by several
  // hooks, such as a refusal followed by the end of the response, from being reported twice.
  bool firstReport() { return !(linkState.fetch_or(LS_ErrorReported) & LS_ErrorReported); }
  void reportError(PumpCallbacks::ErrorInfo &info) {
    if (callbacks.OnSessionError) callbacks.OnSessionError(this, info, userData);
  }
  /// A transport failure of one of the session's requests (what: which)
  /// as -801 with the kind of failure and, for a system error, its number
  /// and the system's text for it.
  Err transportError(const char *what, const HttpClient::Callbacks::ResponseErrorInfo &error) const {
    ZnUtils::CharString kind;
    HttpClient::getResponseErrorText(error.code & 0xfff, 0, kind);
    std::string reason = kind.ptr() && *kind.ptr() ? kind.ptr() : "failed";
    if (error.osError > 0) reason += std::string(", OS error ") + ZnUtils::getErrnoText(error.osError).ptr();
    return Err::Make(kErrConnect, kPnSourceFile, __LINE__, "%s to %s:%d failed: %s", what, info_.serverHost.ptr(),
                     static_cast<int>(info_.serverPort), reason.c_str());
  }
  // Takes effect once, however many of the acceptance, failure and teardown paths call it. The
  // first caller moves the count from 0 to 1 and leaves it there; later ones undo their own
  // increment, so it never returns to 0. The SessionEvent callback runs before the event is set,
  // so it has finished by the time waiters wake.
  void signalConnectDone() {
    if (connectDoneCount_.fetch_add(1) != 0) {
      connectDoneCount_.fetch_sub(1);
      return;
    }
    if (callbacks.SessionEvent) {
      PumpCallbacks::EventInfo e;
      e.kind = 3;
      callbacks.SessionEvent(this, e, userData);
    }
    connectDone_.set();
  }
  // The flag is tested under the same lock that is handed on to finalize, so two callers cannot
  // both start finalizing.
  void finalizeNow() {
    ScopedCriticalSection held(&sessionLock);
    held.lock();
    if (!(stateFlags & SF_Finalizing)) finalize(held);
  }

  // Downstream hooks.
  static void hookAttach(void *s, HttpClientWorkerThread *w);
  static void onAcceptDeadline(int, short, void *s);
  static void hookOpen(void *s);
  static void hookData(void *s, evbuffer *data, size_t n);
  static pmbool hookChunk(void *s);
  static void hookFailed(void *s) { static_cast<PumpClientSide *>(s)->finalizeNow(); }
  static void hookFinished(void *s);
  pmbool processDownstreamData();
  bool onConnectionAccepted(Err &err, Buffer &body);

  // Downstream callbacks.
  static void onDownstreamResponse(const HttpClient::Callbacks::RequestInfo *, ReqTokenGeneralType *, Response *);
  static void onDownstreamError(const HttpClient::Callbacks::RequestInfo *,
                                const HttpClient::Callbacks::ResponseErrorInfo *, ReqTokenGeneralType *);
  static void onDownstreamConnectionInfo(HttpClient *, void *, ReqTokenGeneralType *,
                                         const HttpClient::Callbacks::ConnectionInfo *);

  // Upstreams.
  void sendUpstream();
  bool createUpstreamClient(int slot, bool pipelined);
  static void onUpstreamResponse(const HttpClient::Callbacks::RequestInfo *, ReqTokenGeneralType *, Response *);
  static void onUpstreamError(const HttpClient::Callbacks::RequestInfo *,
                              const HttpClient::Callbacks::ResponseErrorInfo *, ReqTokenGeneralType *);
  static void onUpstreamIdle(void *s, bool idle);
  static void onUpstreamDone(const HttpClient::Callbacks::RequestInfo *, ReqTokenGeneralType *, bool);
  void upstreamFailed(const char *format, ...) PELLAM_PRINTF(2, 3);
  // fetch_and returns the old bits, so only the call that really clears LS_SenderParked wakes the
  // sender. Idle and done callbacks may therefore both call this for one request.
  void unpark() {
    if (linkState.fetch_and(~LS_SenderParked) & LS_SenderParked) signal(kWorkSend);
  }

  static void onWorkEvent(int, short, void *arg);
  static void onEndOfSessionTimer(int, short, void *arg);
  void workerTeardown();

  PumpSession::PumpConnectInfo info_;
  // Identifies a chunk in three places that must agree: the cid in the upstream URL, the request
  // token, and the number in the server's reply. Used on the worker only.
  uint64_t nextChunkId_ = 1;
  // Made when the first upstream needs it, then shared by all of them; owned by the session.
  ClientSSLConfiguration *sslCopy_ = nullptr;
  OneShotEvent connectDone_;
  std::atomic<int32_t> connectDoneCount_{0};
  // Holds downstream bytes until they form whole chunks. When the server refuses the connection it
  // may hold the refusal text instead.
  Buffer receiveBuffer_;
  HttpClient downstream_;
  // Slots are filled on demand and null means not created yet. With pipelining only slot 0 is
  // used.
  HttpClient *upstreams_[PumpSession::kMaxUpstreamConnections] = {};
  std::string endpoint_;
  std::string upstreamUrlPrefix_;
  Headers extraHeaders_;
  HttpClientWorkerThread *worker_ = nullptr;
  std::atomic<uint64_t> workerThreadId_{~0ull};
  // The secret from the latest chunk header that carried one. onConnectionAccepted adopts it as
  // sessionSecret.
  uint64_t headerSecret_ = 0;
  FragmentQueues out_;
  event *workEvent_ = nullptr;
  event *endOfSessionTimer_ = nullptr;
  event *acceptTimer_ = nullptr; ///< the accepted notice must come before it fires
  std::atomic<uint32_t> pendingWork_{0};
};

// Gives null for a session of another kind; the exported calls turn that into their own failure.
PumpClientSide *clientOf(PumpSession *s) {
  return dynamic_cast<PumpClientSide *>(implOf(s));
}

// --- connecting ---

pmbool PumpClientSide::connect(Err &err, const Headers *headers, const char *query) {
  const uint32_t ls = linkState.load();
  if (ls & (LS_DownstreamRequested | LS_DownstreamOpen)) return err.setError(kErrState, kPnSourceFile, __LINE__, kNoText);
  if (ls & LS_Connected) return PN_SET_ERROR(err, kErrState, "The connection attempt already finished");
  // Covers the gap after request() returns and before hookAttach runs, when linkState does not yet
  // show an attempt under way.
  if (stateFlags & SF_TransportHoldsUse) return err.setError(kErrState, kPnSourceFile, __LINE__, kNoText);
  HttpClient &d = downstream_;
  if (!d.setServer(err, info_.serverHost.ptr(), info_.serverPort, nullptr)) return false;
  // A zero time-out means "not given" and leaves the client's setting alone.
  if ((info_.requestTimeout.tv_sec || info_.requestTimeout.tv_usec) && !d.setRequestTimeout(err, &info_.requestTimeout))
    return false;
  if ((info_.connectTimeout.tv_sec || info_.connectTimeout.tv_usec) &&
      !d.setConnectionTimeout(err, &info_.connectTimeout))
    return false;
  if (info_.sslConfig && !d.setSSLContext(err, info_.sslConfig)) return false;
  if (info_.proxyHost.length() && !d.setProxyServer(err, info_.proxyHost.ptr(), info_.proxyPort)) return false;
  if (!d.setMode(err, HttpClient::kKeepAliveMode)) return false;
  if (headers && !d.setHeaders(err, const_cast<Headers &>(*headers), true)) return false;
  HttpClient::Callbacks cb;
  cb.responseCompletedCb = onDownstreamResponse;
  cb.responseErrorCb = onDownstreamError;
  cb.connectionInfoCb = onDownstreamConnectionInfo;
  if (!d.setCallbacks(err, cb, this)) return false;
  PumpClientHooks hooks;
  hooks.attachToWorker = hookAttach;
  hooks.markDownstreamOpen = hookOpen;
  hooks.receiveDownstreamData = hookData;
  hooks.processDownstreamData = hookChunk;
  hooks.failedDownstream = hookFailed;
  hooks.onDownstreamFinished = hookFinished;
  hooks.armTimedCallbacks = [](void *s) {
    auto *self = static_cast<PumpClientSide *>(s);
    if (self->worker_) self->applyTimedCallbacks(self->worker_->eventBase());
  };
  if (!d.setPumpHooks(err, HttpClient::kPumpMode, hooks, this)) return false;
  endpoint_ = info_.endpoint.ptr();
  // Joined without a separator, so the endpoint has to bring its own slash: "/pump/" gives
  // "/pump/downstream". A query may come with or without its question mark; "?a=1" and "a=1" both
  // end up as "/pump/downstream?a=1".
  std::string url = endpoint_ + "downstream";
  if (query && *query == '?') ++query;
  if (query && *query) url.append("?").append(query);
  // The use must be taken before the request starts, because the hooks can run on the worker
  // before request() returns and they rely on this object staying alive. A request that fails to
  // start gives the use back.
  stateFlags |= SF_TransportHoldsUse;
  incrementUseCount();
  if (!d.request(err, url.c_str(), HttpClient::kGet, reinterpret_cast<ReqTokenGeneralType *>(this), nullptr, nullptr)) {
    stateFlags &= ~SF_TransportHoldsUse;
    decrementUseCount();
    return false;
  }
  return true;
}

void PumpClientSide::hookAttach(void *arg, HttpClientWorkerThread *w) {
  auto *s = static_cast<PumpClientSide *>(arg);
  // Held over the whole setup, so that another thread's signal() sees either no work event or one
  // that is ready along with its worker.
  std::lock_guard<std::recursive_mutex> guard(s->sessionLock);
  s->worker_ = w;
  s->workerThreadId_ = Platform::currentThreadId();
  s->linkState |= LS_DownstreamRequested;
  // With no descriptor and no event flags it never fires by itself; only event_active in signal()
  // runs it.
  s->workEvent_ = event_new(w->eventBase(), -1, 0, onWorkEvent, s);
  s->endOfSessionTimer_ = evtimer_new(w->eventBase(), onEndOfSessionTimer, s);
  // A server that answers and then sends no accepted notice does not keep
  // the session waiting: it gets the connect time-out (or 30 s) for it.
  s->acceptTimer_ = evtimer_new(w->eventBase(), onAcceptDeadline, s);
  const timeval &limit = s->info_.connectTimeout;
  const timeval deadline = limit.tv_sec || limit.tv_usec ? limit : timeval{kAcceptDeadlineSeconds, 0};
  // The clock starts at attach, so the time spent before the response opens counts against the
  // limit too.
  if (s->acceptTimer_) evtimer_add(s->acceptTimer_, &deadline);
  s->applyTimedCallbacks(w->eventBase()); // those installed before the connection
}

void PumpClientSide::onAcceptDeadline(int, short, void *arg) {
  auto *s = static_cast<PumpClientSide *>(arg);
  // The timer may already be due when the notice arrives or finalizing starts; then there is
  // nothing left to do.
  if ((s->linkState & LS_Connected) || (s->stateFlags & SF_Finalizing)) return;
  if (s->firstReport()) {
    PumpCallbacks::ErrorInfo e;
    e.type = 5;
    PN_SET_ERROR(e.err, kErrConnect, "No PNetMsg_ConnectionAccepted from the server in time");
    s->reportError(e);
  }
  // Waiters are not woken here; workerTeardown does that through signalConnectDone.
  s->finalizeNow();
}

void PumpClientSide::hookOpen(void *arg) {
  auto *s = static_cast<PumpClientSide *>(arg);
  if (s->linkState & (uint32_t{LS_DownstreamOpen} | uint32_t{LS_Connected})) return;
  s->linkState &= ~LS_DownstreamRequested;
  s->linkState |= LS_DownstreamOpen;
}

// Only moves the bytes over. Parsing waits for hookChunk, which first checks the link state.
void PumpClientSide::hookData(void *arg, evbuffer *data, size_t n) {
  auto *s = static_cast<PumpClientSide *>(arg);
  evbuffer *into = s->receiveBuffer_.ensureEvbuf();
  if (into) evbuffer_remove_buffer(data, into, n);
}

pmbool PumpClientSide::hookChunk(void *arg) {
  auto *s = static_cast<PumpClientSide *>(arg);
  const uint32_t ls = s->linkState.load();
  // Parsing needs exactly one of the two states: open and waiting for the notice, or connected.
  // Before hookOpen has run neither is set, so the bytes stay in receiveBuffer_, where
  // onDownstreamResponse can pick them up as refusal text.
  const bool one = ((ls & LS_Connected) != 0) != ((ls & LS_DownstreamOpen) != 0);
  if ((ls & LS_DownstreamRequested) || !one) return true;
  return s->processDownstreamData();
}

// Works through every whole chunk in the buffer. True means that more bytes are needed, with a
// partial chunk kept for the next call; false means that the stream cannot go on.
pmbool PumpClientSide::processDownstreamData() {
  for (;;) {
    IncomingChunk chunk;
    const int r = chunk.readHeader(receiveBuffer_);
    if (r == LogicalChunkHeader::kNeedMore) return true;
    Err &e = chunk.err;
    const unsigned long long id = chunk.header.chunkId;
    // Read anew for each chunk, because the payload of one chunk can be the accepted notice, which
    // turns on the secret and checksum rules for the next.
    const uint32_t ls = linkState.load();
    if (r != LogicalChunkHeader::kComplete) {
      PN_SET_ERROR(e, kErrMalformed, "Incoming logical chunk header at client was malformed");
    } else if ((ls & LS_SecretRequired) && !(chunk.header.flags & LC_HasSecret)) {
      PN_SET_ERROR(e, kErrMalformed, "Incoming logical chunk %llu was missing secret ID", id);
    } else if ((ls & LS_SecretRequired) && chunk.header.secretSessionId != sessionSecret) {
      PN_SET_ERROR(e, kErrMalformed, "Incoming logical chunk %llu has mismatching secret ID", id);
    } else if ((ls & LS_ChecksumRequired) && chunk.header.payloadLength && !(chunk.header.flags & LC_HasMD5)) {
      PN_SET_ERROR(e, kErrMalformed, "Incoming logical chunk %llu was missing required payload checksum", id);
    } else if ((ls & LS_ChecksumRequired) && chunk.header.payloadLength) {
      Buffer payload;
      // Hashes a separate Buffer, so that the payload is still in receiveBuffer_ for
      // processChunkPayload.
      payload.append(receiveBuffer_.pullup(chunk.header.payloadLength), chunk.header.payloadLength);
      uint8_t md5[16];
      computeBufferMD5(payload, md5);
      if (std::memcmp(md5, chunk.header.md5, 16) != 0)
        PN_SET_ERROR(e, kErrMalformed, "Incoming logical chunk %llu had error in checksum", id);
    }
    if (e.isError()) {
      if (firstReport()) {
        PumpCallbacks::ErrorInfo info;
        info.type = 5;
        info.err = e;
        reportError(info);
      }
      return false;
    }
    // Must come before the payload is processed: if the chunk carries the accepted notice,
    // onConnectionAccepted reads headerSecret_.
    if (chunk.header.flags & LC_HasSecret) headerSecret_ = chunk.header.secretSessionId;
    if (!processChunkPayload(chunk)) return false;
  }
}

pmbool PumpClientSide::handleSystemMessage(void *opaque) {
  auto &context = *static_cast<SystemMessageContext *>(opaque);
  if (context.message->code == PNetMsg_ConnectionAccepted)
    return onConnectionAccepted(*context.err, context.message->impl()->body);
  return PumpRegularCommon::handleSystemMessage(opaque);
}

bool PumpClientSide::onConnectionAccepted(Err &err, Buffer &body) {
  // Acceptance clears LS_DownstreamOpen, so a second notice in the same session fails here.
  if (!(linkState & LS_DownstreamOpen))
    return PN_SET_ERROR(err, kErrMalformed, "PNetMsg_ConnectionAccepted received in incorrect state");
  if (body.getLength() != 12)
    return PN_SET_ERROR(err, kErrMalformed, "Incorrect payload length for PNetMsg_ConnectionAccepted");
  const auto *p = static_cast<const uint8_t *>(body.pullup(12));
  uint64_t id = 0;
  uint32_t value = 0;
  // Both numbers are little-endian: eight bytes of session id, then four of flags. Bytes 2A and
  // seven zeros give id 42; 03 00 00 00 after them gives value 3, which requires both the secret
  // and the checksum.
  for (int i = 7; i >= 0; --i) id = (id << 8) | p[i];
  for (int i = 11; i >= 8; --i) value = (value << 8) | p[i];
  if (id == 0) return PN_SET_ERROR(err, kErrMalformed, "PNetMsg_ConnectionAccepted: unexpected session id of zero");
  sessionId = id;
  sessionSecret = headerSecret_;
  if (value & 1) {
    if (!headerSecret_)
      return PN_SET_ERROR(err, kErrMalformed,
                          "PNetMsg_ConnectionAccepted: secret ID connection requested but its value was not supplied by "
                          "server");
    linkState |= LS_SecretRequired;
  }
  if (value & 2) {
    linkState |= LS_ChecksumRequired;
    checksumRequired = true;
  }
  char prefix[256];
  // For endpoint "/pump/" and id 42 the prefix is "/pump/upstream?s=42&cid="; sendUpstream appends
  // the chunk id, so chunk 7 goes to "/pump/upstream?s=42&cid=7".
  std::snprintf(prefix, sizeof prefix, "%supstream?s=%llu&cid=", endpoint_.c_str(), static_cast<unsigned long long>(id));
  upstreamUrlPrefix_ = prefix;
  linkState &= ~LS_DownstreamOpen;
  linkState |= LS_Connected;
  if (acceptTimer_) evtimer_del(acceptTimer_);
  // Comes last, so that a woken waiter or the SessionEvent callback finds the id, the secret, the
  // URL prefix and LS_Connected in place.
  signalConnectDone();
  return true;
}

void PumpClientSide::onDownstreamResponse(const HttpClient::Callbacks::RequestInfo *info, ReqTokenGeneralType *,
                                          Response *response) {
  auto *s = static_cast<PumpClientSide *>(info->userData);
  const bool first = s->firstReport();
  // Still only requested means hookOpen never ran, so this response is a refusal. If the
  // downstream was open, the response completed before the accepted notice came. Once connected,
  // the end is left to hookFinished.
  if (s->linkState & LS_DownstreamRequested) {
    if (first) {
      PumpCallbacks::ErrorInfo e;
      // Type 4 when the server sent the explicit refusal header, type 3 when it did not.
      e.type = response->headers.find("X-PellamGroup-Explicit-Refuse-Pump-Connection", -1).atEnd() ? 3 : 4;
      e.infoFlags = 1;
      Buffer body;
      response->getResponseData(body);
      // The refusal text may have passed through hookData already, leaving the response body
      // empty; then it is taken from receiveBuffer_. Text longer than 16383 bytes is left out
      // whole rather than cut.
      Buffer &text = body.isEmpty() ? s->receiveBuffer_ : body;
      const size_t n = text.getLength();
      if (n >= 1 && n <= 16383) e.text = ZnUtils::CharString(std::string(static_cast<const char *>(text.pullup(n)), n).c_str());
      s->reportError(e);
    }
  } else if (s->linkState & LS_DownstreamOpen) {
    s->linkState &= ~LS_DownstreamOpen;
    if (first) {
      PumpCallbacks::ErrorInfo e;
      e.type = 5;
      e.infoFlags = 1;
      e.err.setError(kErrMalformed, kPnSourceFile, __LINE__, kNoText);
      s->reportError(e);
    }
  } else {
    return;
  }
  s->signalConnectDone();
}

void PumpClientSide::onDownstreamError(const HttpClient::Callbacks::RequestInfo *info,
                                       const HttpClient::Callbacks::ResponseErrorInfo *error, ReqTokenGeneralType *) {
  auto *s = static_cast<PumpClientSide *>(info->userData);
  if (s->stateFlags & SF_Finalizing) return;
  // Taken before the callback runs, so the branches below judge the state in which the failure
  // occurred. During connecting, a failure only wakes the waiters; after acceptance it finalizes
  // the session.
  const uint32_t ls = s->linkState.load();
  if (s->firstReport()) {
    PumpCallbacks::ErrorInfo e;
    e.type = 1;
    e.transportError = static_cast<int32_t>(error->code & 0xfff);
    e.osError = error->osError;
    // Set to 1 when the failure came before acceptance.
    e.infoFlags = (ls & (LS_DownstreamRequested | LS_DownstreamOpen)) ? 1 : 0;
    e.err = s->transportError("Downstream", *error);
    s->reportError(e);
  }
  if (ls & LS_DownstreamRequested) s->linkState &= ~LS_DownstreamRequested;
  else if (ls & LS_DownstreamOpen) s->linkState &= ~LS_DownstreamOpen;
  else {
    s->finalizeNow();
    return;
  }
  s->signalConnectDone();
}

// What the downstream learned about its path steers the upstreams: the TLS bit picks their SSL
// setup in createUpstreamClient, and a proxy turns pipelining off in sendUpstream.
void PumpClientSide::onDownstreamConnectionInfo(HttpClient *, void *user, ReqTokenGeneralType *,
                                                const HttpClient::Callbacks::ConnectionInfo *ci) {
  auto *s = static_cast<PumpClientSide *>(user);
  if (ci->usesTls) s->linkState |= LS_DownstreamTls;
  if (ci->viaProxy) s->linkState |= LS_ProxyOnPath;
}

void PumpClientSide::hookFinished(void *arg) {
  auto *s = static_cast<PumpClientSide *>(arg);
  if (!(s->linkState & (LS_DownstreamRequested | LS_DownstreamOpen))) {
    // An accepted downstream ended: the session cannot go on.
    if ((s->linkState & LS_Connected) && !(s->stateFlags & SF_Finalizing)) s->finalizeNow();
    return;
  }
  // The stream ended while connecting. A refusal or error reported earlier has used up
  // firstReport, so type 2 is given only when nothing else explained the end.
  s->linkState &= ~(LS_DownstreamRequested | LS_DownstreamOpen);
  if (s->firstReport()) {
    PumpCallbacks::ErrorInfo e;
    e.type = 2;
    PN_SET_ERROR(e.err, kErrConnect, "Downstream to %s:%d ended before the server accepted the session",
                 s->info_.serverHost.ptr(), static_cast<int>(s->info_.serverPort));
    s->reportError(e);
  }
  s->signalConnectDone();
}

// --- upstreams ---

void PumpClientSide::sendUpstream() {
  if ((stateFlags & SF_Finalizing) || (linkState & LS_SenderParked)) return;
  const bool pipelined = info_.allowPipelining && !(linkState & LS_ProxyOnPath);
  int slot = -1;
  if (pipelined) {
    slot = 0;
  } else {
    // NewClientSide limits this count to the size of upstreams_. An idle connection is preferred
    // and a new one is opened only when the existing ones are busy: with a limit of 2 and slot 0
    // busy, the second chunk opens slot 1 and a third parks.
    const int n = info_.upstreamConnections;
    for (int i = 0; i < n && slot < 0; ++i)
      if (upstreams_[i] && (upstreams_[i]->flags.load() & HttpClient::kIdle)) slot = i;
    for (int i = 0; i < n && slot < 0; ++i)
      if (!upstreams_[i]) slot = i;
    if (slot < 0) {
      // Nothing polls while parked. onUpstreamIdle or onUpstreamDone clears the bit through unpark
      // and signals the next send.
      linkState |= LS_SenderParked;
      return;
    }
  }
  if (!upstreams_[slot] && !createUpstreamClient(slot, pipelined)) {
    finalizeNow();
    return;
  }
  Buffer chunk;
  int left = 0;
  const uint64_t id = nextChunkId_;
  // With no chunk built, the id is not used up, since nextChunkId_ advances only below.
  if (!buildOutgoingChunk(chunk, id, out_, &left)) return;
  const std::string url = upstreamUrlPrefix_ + std::to_string(id);
  ++nextChunkId_;
  Err err;
  // The chunk id travels as the request token, so that onUpstreamResponse can match the reply to
  // its chunk.
  if (!upstreams_[slot]->request(err, url.c_str(), HttpClient::kPost,
                                 reinterpret_cast<ReqTokenGeneralType *>(static_cast<uintptr_t>(id)), &chunk, nullptr)) {
    reportTransportError(err);
    return;
  }
  bool more = left != 0;
  {
    std::lock_guard<std::recursive_mutex> guard(sessionLock);
    // Fragments may have been queued by other threads since the chunk was built, so the queue is
    // checked again under the lock.
    more = more || !out_.empty();
  }
  if (more) signal(kWorkSend);
}

bool PumpClientSide::createUpstreamClient(int slot, bool pipelined) {
  auto *c = new HttpClient();
  Err err;
  const timeval &t = info_.requestTimeout;
  bool ok = c->setServer(err, info_.serverHost.ptr(), info_.serverPort, nullptr);
  if (ok && (t.tv_sec || t.tv_usec)) ok = c->setRequestTimeout(err, &t) && c->setConnectionTimeout(err, &t);
  if (ok && info_.sslConfig) {
    const unsigned remote = info_.sslConfig->options() & ClientSSLConfiguration::kRemoteTypeMask;
    // When the configuration allows either TLS or plain, the upstream follows what the downstream
    // ended up with: the copied configuration if it used TLS, no SSL context if it did not.
    if (remote != ClientSSLConfiguration::kRemoteTlsOrPlain) {
      ok = c->setSSLContext(err, info_.sslConfig);
    } else if (linkState & LS_DownstreamTls) {
      if (!sslCopy_) sslCopy_ = info_.sslConfig->makeCopy(1);
      ok = c->setSSLContext(err, sslCopy_);
    }
  }
  if (ok && info_.proxyHost.length()) ok = c->setProxyServer(err, info_.proxyHost.ptr(), info_.proxyPort);
  if (ok) ok = c->setMode(err, pipelined ? HttpClient::kPipelinedMode : HttpClient::kKeepAliveMode);
  if (ok) ok = c->setHeaders(err, extraHeaders_, true);
  HttpClient::Callbacks cb;
  cb.requestDoneCb = onUpstreamDone;
  cb.responseCompletedCb = onUpstreamResponse;
  cb.responseErrorCb = onUpstreamError;
  cb.idleStateCb = onUpstreamIdle;
  if (ok) ok = c->setCallbacks(err, cb, this);
  if (ok) ok = c->setPumpHooks(err, HttpClient::kPumpUpstream, PumpClientHooks(), this);
  if (ok) ok = c->attachToWorker(err, worker_);
  if (!ok) {
    // The client has not been put in a slot yet, so it must be deleted here. The slot stays null.
    delete c;
    if (callbacks.OnSessionError) {
      PumpCallbacks::ErrorInfo e;
      e.type = 6;
      e.err = err;
      reportError(e);
    }
    return false;
  }
  upstreams_[slot] = c;
  return true;
}

void PumpClientSide::upstreamFailed(const char *format, ...) {
  Err err;
  va_list args;
  va_start(args, format);
  err.setErrorVA(kErrMalformed, kPnSourceFile, __LINE__, format, args);
  va_end(args);
  reportTransportError(err);
}

// Accepts "ACK7" as success for chunk 7 and "ERR7:reason" as the server's refusal of it. A bad
// status, length, prefix or number, or an id other than the one sent, goes to upstreamFailed.
void PumpClientSide::onUpstreamResponse(const HttpClient::Callbacks::RequestInfo *info, ReqTokenGeneralType *token,
                                        Response *response) {
  auto *s = static_cast<PumpClientSide *>(info->userData);
  const unsigned long long cid = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(token));
  if (response->status < 200 || response->status > 299)
    return s->upstreamFailed("Upstream POST response failed with status code %d", response->status);
  Buffer body;
  response->getResponseData(body);
  const size_t n = body.getLength();
  // Four bytes is the shortest possible reply: three letters and one digit.
  if (n < 4 || n > kMaxReplyBody) return s->upstreamFailed("Upstream POST response had invalid length %u", static_cast<unsigned>(n));
  std::string text(static_cast<const char *>(body.pullup(n)), n);
  const bool ack = text.compare(0, 3, "ACK") == 0, errReply = text.compare(0, 3, "ERR") == 0;
  if (!ack && !errReply) return s->upstreamFailed("Upstream POST response [\"%s\"] malformed", text.c_str());
  const size_t colon = text.find(':');
  const std::string number = text.substr(3, colon == std::string::npos ? std::string::npos : colon - 3);
  uint64_t value = 0;
  bool digits = !number.empty();
  for (char ch : number) {
    // Tests for overflow before multiplying. With value 1844674407370955161 a next digit of 5
    // still fits, giving exactly UINT64_MAX, while a 6 lowers the limit to 1844674407370955160 and
    // is refused.
    if (ch < '0' || ch > '9' || value > (UINT64_MAX - static_cast<uint64_t>(ch - '0')) / 10) {
      digits = false;
      break;
    }
    value = value * 10 + static_cast<uint64_t>(ch - '0');
  }
  if (!digits) return s->upstreamFailed("Upstream POST response [\"%s\"] was unparseable", text.c_str());
  if (value != cid)
    return s->upstreamFailed("Upstream POST response for chunk id %llu was mismatched (%llu)", cid,
                             static_cast<unsigned long long>(value));
  if (errReply)
    return s->upstreamFailed("Upstream POST response for chunk %llu indicated error: \"%s\"", cid,
                             colon == std::string::npos ? "<N/A>" : text.c_str() + colon + 1);
  // Whether the acknowledgement matched a record is seen from the count: if it has not changed, no
  // chunk with this id was in flight.
  const size_t before = s->inFlightCount();
  s->chunkAcknowledged(cid);
  if (s->inFlightCount() == before)
    s->upstreamFailed("Internal error, upstream POST for chunk %llu succeeded but was missing in-transit record", cid);
}

void PumpClientSide::onUpstreamError(const HttpClient::Callbacks::RequestInfo *info,
                                     const HttpClient::Callbacks::ResponseErrorInfo *error, ReqTokenGeneralType *) {
  auto *s = static_cast<PumpClientSide *>(info->userData);
  // Once finalizing has begun, failing requests are expected and not reported.
  if (s->stateFlags & SF_Finalizing) return;
  PumpCallbacks::ErrorInfo e;
  e.type = 1;
  e.transportError = static_cast<int32_t>(error->code & 0xfff);
  e.osError = error->osError;
  e.err = s->transportError("Upstream POST", *error);
  s->reportError(e);
  s->finalizeNow();
  const_cast<HttpClient::Callbacks::ResponseErrorInfo *>(error)->keepRequest |= 1; // the teardown ends the request
}

void PumpClientSide::onUpstreamIdle(void *arg, bool idle) {
  if (idle) static_cast<PumpClientSide *>(arg)->unpark();
}

void PumpClientSide::onUpstreamDone(const HttpClient::Callbacks::RequestInfo *info, ReqTokenGeneralType *, bool) {
  auto *s = static_cast<PumpClientSide *>(info->userData);
  // A pipelined client never parks the sender, so only the other mode needs waking when a request
  // is done.
  if (!(info->client->flags.load() & HttpClient::kPipelined)) s->unpark();
}

// --- work and teardown ---

void PumpClientSide::onWorkEvent(int, short, void *arg) {
  auto *s = static_cast<PumpClientSide *>(arg);
  // Takes all the bits in one step. A bit added after this comes with its own activation of the
  // event, so it is handled in a later call.
  const uint32_t bits = s->pendingWork_.exchange(0);
  if (s->stateFlags & SF_WorkerTeardown) return;
  // Tested before SF_Finalizing, because the teardown is requested while the session is already
  // finalizing and would otherwise be skipped.
  if (bits & kWorkTeardown) {
    s->workerTeardown();
    return;
  }
  if (s->stateFlags & SF_Finalizing) return;
  // endOfSessionValue is in seconds. Zero starts no timer, so nothing here then forces the end.
  if ((bits & kWorkEndOfSession) && s->endOfSessionValue && s->endOfSessionTimer_) {
    const timeval t{static_cast<time_t>(s->endOfSessionValue), 0};
    evtimer_add(s->endOfSessionTimer_, &t);
  }
  if (bits & kWorkSend) s->sendUpstream();
}

void PumpClientSide::onEndOfSessionTimer(int, short, void *arg) { static_cast<PumpClientSide *>(arg)->finalizeNow(); }

// Once a worker has attached, the teardown has to run there, since the clients and events belong
// to it. If none ever did, or its work event is already gone, the steps below run on the calling
// thread.
void PumpClientSide::finishTeardown() {
  if (workerThreadId_.load() != ~0ull) {
    // Taken before the signal, because the worker may finish its teardown before signal() even
    // returns. If the signal fails, the use is given back.
    incrementUseCount(); // dropped by the worker's teardown
    if (signal(kWorkTeardown)) return;
    decrementUseCount();
  }
  signalConnectDone();
  removeAllTimedCallbacks();
  {
    std::lock_guard<std::recursive_mutex> guard(sessionLock);
    stateFlags |= SF_Finished;
  }
  deliverSessionFini();
  if (GroupState *g = group) g->removeSession(this);
  if (stateFlags & SF_TransportHoldsUse) {
    stateFlags &= ~SF_TransportHoldsUse;
    // Comes last, because dropping the transport's use may be what ends the object's life.
    decrementUseCount();
  }
}

void PumpClientSide::workerTeardown() {
  {
    std::lock_guard<std::recursive_mutex> guard(sessionLock);
    // Set first, so that a work event still pending does nothing from here on.
    stateFlags |= SF_WorkerTeardown;
  }
  // Wakes anyone still waiting for a connection that will no longer come; it has no effect if the
  // outcome was already signalled.
  signalConnectDone();
  removeAllTimedCallbacks();
  downstream_.disconnect();
  for (HttpClient *&u : upstreams_) {
    if (!u) continue;
    // Disconnected before deletion, and the slot is cleared so that the destructor does not delete
    // the client again.
    u->disconnect();
    delete u;
    u = nullptr;
  }
  {
    // From here on signal() returns false and working() is false, so other threads can no longer
    // reach the freed events.
    std::lock_guard<std::recursive_mutex> guard(sessionLock);
    for (event **e : {&workEvent_, &endOfSessionTimer_, &acceptTimer_}) {
      if (*e) event_free(*e);
      *e = nullptr;
    }
  }
  // Delivered only after the connections and events are gone, so no request or timer of this
  // session is left to call back afterwards.
  deliverSessionFini();
  if (GroupState *g = group) g->removeSession(this);
  // The decision is made under the lock but the use is dropped outside it, because the last drop
  // could destroy the session together with the lock being held.
  bool dropTransport = false;
  {
    std::lock_guard<std::recursive_mutex> guard(sessionLock);
    stateFlags |= SF_Finished;
    if (stateFlags & SF_TransportHoldsUse) {
      stateFlags &= ~SF_TransportHoldsUse;
      dropTransport = true;
    }
  }
  if (dropTransport) decrementUseCount();
  decrementUseCount(); // the use finalize took
}

} // namespace

// --- exported ---

pmbool PumpSession::NewClientSide(Err &err, const PumpConnectInfo &info, const PumpCallbacks *callbacks, void *userData,
                                  PumpSessionRef &cliToServer, void *ext) {
  if (err.isError()) return false;
  if (!callbacks) return PN_SET_ERROR(err, kErrInvalidArgument, "callbacks cannot be null");
  if (ext) return PN_SET_ERROR(err, kErrStructSize, "ext is expected to be nullptr, it is reserved for future versions");
  if (cliToServer) return PN_SET_ERROR(err, kErrInvalidArgument, "cliToServer is already in use");
  // The size must match exactly, so a caller built against another layout of the structure is
  // turned away before its other fields are read.
  if (info.size != static_cast<int32_t>(sizeof(PumpConnectInfo)))
    return PN_SET_ERROR(err, kErrStructSize, "sizeof(info) passed %d, expected %d", info.size,
                        static_cast<int>(sizeof(PumpConnectInfo)));
  if (!callbacks->MessageFactory)
    return PN_SET_ERROR(err, kErrInvalidArgument, "messageFactory callback cannot be null for non-local pumps");
  if (!info.serverHost.length() || info.serverPort == -1)
    return PN_SET_ERROR(err, kErrInvalidArgument, "serverHost and serverPort must be filled in");
  if (!validatePumpEndpoint(err, info.endpoint.ptr())) return false;
  // The limit also protects upstreams_, whose slots sendUpstream indexes up to this count.
  if (info.upstreamConnections < 1 || info.upstreamConnections > kMaxUpstreamConnections)
    return PN_SET_ERROR(err, kErrInvalidArgument, "incorrect upstream connections count: must be between 1 and %d",
                        kMaxUpstreamConnections);
  cliToServer.set(new PumpClientSide(info, callbacks, userData));
  return true;
}

pmbool PumpSession::connectToServer(Err &err, const Headers *headers, const char *query) {
  if (err.isError()) return false;
  PumpClientSide *c = clientOf(this);
  if (!c) return err.setError(kErrNotAllowed, kPnSourceFile, __LINE__, kNoText);
  return c->connect(err, headers, query);
}

pmbool PumpSession::getConnectDoneEventObject(Err &err, OneShotEvent &out) const {
  if (err.isError()) return false;
  PumpClientSide *c = clientOf(const_cast<PumpSession *>(this));
  if (!c) return PN_SET_ERROR(err, kErrNotAllowed, "Only regular client-side pumps have a connectDone event");
  return c->getConnectDone(out);
}

// False for sessions that are not client-side pumps, without waiting.
pmbool PumpSession::waitConnectDone() const {
  PumpClientSide *c = clientOf(const_cast<PumpSession *>(this));
  if (!c) return false;
  return c->waitConnectDone();
}

} // namespace Pellam::Networking
