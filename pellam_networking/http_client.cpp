// HttpClient: configuration on the caller's thread, and the worker side
// (queue, connect attempts, TLS, proxy tunnel, request writing, response
// parsing, redirects, timers) on the client's worker thread.
#include "pellam_http_client.h"

#include <arpa/inet.h>
#include <cctype>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <event2/buffer.h>
#include <event2/bufferevent.h>
#include <event2/bufferevent_ssl.h>
#include <event2/event.h>
#include <memory>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <string>
#include <strings.h>
#include <vector>

#include "pellam_context.h"
#include "pellam_debug.h"
#include "pellam_ssl.h"
#include "pellam_utils.h"
#include "pellam_networking_private/ClientWorker.h"
#include "pellam_networking_private/ResponseParser.h"
#include "platform/Platform.h"
#include "pellam_networking_private/SpinWait.h"

namespace {
constexpr const char *kPnSourceFile = "http_client.cpp";
}

namespace Pellam::Networking {

namespace {

/// A time-out in milliseconds.
long long msOf(const timeval &t) { return static_cast<long long>(t.tv_sec) * 1000 + t.tv_usec / 1000; }

// Bits of the internal field, changed on the worker. kInFlight lasts from writing a request into
// the output buffer until writeCb sees that buffer drained. kTunnelPending lasts from queueing
// CONNECT until the proxy's 200. kClosingAfterClose means a response announced the end of the
// connection, so sendStep puts nothing more on it.
enum Internal : uint32_t {
  kInFlight = 0x1, kReportConnInfo = 0x2, kSelfClosing = 0x4, kServerClose = 0x8, kClosingAfterClose = 0x10,
  kWritten = 0x20, kReconnectScheduled = 0x40, kTunnelPending = 0x80,
};
// Per-request bits. kSilent suppresses requestDoneCb for a request whose failure goes back through
// request() itself. Setting either of the two reported bits blocks the other, so a request gets at
// most one of the completion and error callbacks.
enum ReqState : uint32_t { kSilent = 0x1, kSent = 0x2, kCompletionReported = 0x2000, kErrorReported = 0x4000 };
// Reasons collected in pendingWork until runWork takes them. Send and connect both end in
// sendStep, which opens a connection itself when none exists; the idle check matters when the
// queue is empty.
enum WorkBits : short { kWorkSend = 1, kWorkConnect = 2, kWorkIdleCheck = 4 };

// One request from the moment the worker takes it until removeHead. The queue owns it, so a raw
// pointer to it is good only until the next removeHead or abortQueue.
struct QueuedRequest {
  std::string path;
  // Built by buildHeaderBlock when the worker takes the request, so later changes to the client's
  // headers do not reach it unless a redirect leads to another server.
  std::vector<std::pair<std::string, std::string>> headers;
  // Kept until the request ends, because a reconnect or a redirect may have to send it again.
  Buffer body;
  int method = 0; // 0 GET, 2 POST
  unsigned flags = 0;
  ReqTokenGeneralType *token = nullptr;
  // Matched against the ids in waiters. Zero is not a request there but stands for waiting until
  // the client is idle.
  uint64_t id = 0;
  uint32_t state = 0;
  int redirects = 0;
  /// When the request time-out ends this request's response, from its
  /// first sending on (redirects and resends included); zero: none.
  std::chrono::steady_clock::time_point deadline{};
};

bool hasLineBreak(const char *text) { return text && std::strpbrk(text, "\r\n") != nullptr; }

int defaultPort(bool tls) { return tls ? 443 : 80; }

} // namespace

// The state behind HttpClient. Configuration is written by the caller's thread, mostly while the
// client is idle and unconnected; queue, connection, parser and timers are worked on by the thread
// of the bound worker, reached through ClientWorkerCommand.
struct HttpClient::Private final : HttpClientWorkerBareTask {
  HttpClient *self = nullptr;
  HttpClientWorkerThread *worker = nullptr;
  std::string host;
  // Stays -1 until setServer succeeds; request() refuses to start while it is negative.
  int port = -1;
  // The address connectStep dials when there is no proxy. The host text is used for the Host
  // header, the TLS server name, the certificate check and CONNECT, not for another lookup at
  // connect time.
  IP ip;
  IP proxyIp;
  // A value above zero turns the proxy on; setProxyServer with a null host puts -1 back.
  int proxyPort = -1;
  // Borrowed, not owned: it is used at connect time and is not freed here. Null means plain HTTP.
  // A redirect can replace it.
  const ClientSSLConfiguration *ssl = nullptr;
  Headers headers;
  Callbacks cb;
  void *userData = nullptr;
  // A negative tv_sec means not set; the connect phase then runs under reqTimeout.
  timeval connTimeout{-1, -1};
  timeval reqTimeout{0, 0};
  PumpClientHooks pumpHooks;
  void *pumpSession = nullptr;
  // Used by request() as long as no worker is bound; once one is, worker decides.
  HttpClientWorkerThread *preferredWorker = nullptr;
  bool pumpDownstream() const { return (self->flags.load() & HttpClient::kPumpMode) != 0; }

  // Worker side.
  std::deque<std::unique_ptr<QueuedRequest>> queue;
  // Null when there is no connection. It is already set while a connect, a tunnel or a handshake
  // is under way, so code that wants to write must look at kConnected as well.
  bufferevent *bev = nullptr;
  SSL *tlsObject = nullptr; // owned by bev once attached
  ResponseParser parser;
  evbuffer *bodyScratch = nullptr; ///< body bytes as the parser gives them
  size_t bodyRoom = 0;             ///< reserved room left at the body's end
  size_t bodyHeld = 0;             ///< body length after the last packing
  // 4 << 20 is 4,194,304 bytes: the step by which a body of undeclared length reserves room.
  static constexpr size_t kBodyBlock = 4u << 20;
  // Created by onRead when the first bytes for a sent request arrive. onEvent relies on this: a
  // null response at a lost connection means the answer had not begun.
  std::unique_ptr<Response> response;
  uint32_t internal = 0;
  // Number of the current connect try, from 1 to 3, or -1 once a connection was made or was closed
  // from this side. A late reconnect timer sees the negative value and does nothing.
  int attempts = 0;
  event *progressTimer = nullptr;
  event *closeTimer = nullptr;
  event *reconnectTimer = nullptr;
  event *deadlineTimer = nullptr;
  // An event without a socket or time-out, fired by signalWork. It exists while the client is
  // bound to a worker; null makes signalWork do nothing.
  event *workEvent = nullptr;
  short pendingWork = 0;
  // Tells sendStep that a caller is waiting in request(), so a connect that cannot start is thrown
  // to handleClientCommand instead of ending the queue.
  bool inTakeCommand = false;
  int connectError = 0;
  std::vector<std::pair<uint64_t, OneShotEvent *>> waiters; // id 0: idleness
  // Nonzero while disconnect (1) or the destructor's detach (2) runs. connectStep opens nothing in
  // that time, so a callback run by the abort cannot bring the connection back.
  std::atomic<int> busy{0};
  // Guards the step from busy zero to nonzero, so that two threads cannot both start such a
  // command.
  Platform::CriticalSection lock;
  /// Remote type 4 ("TLS or plain") decides per server: 0 undecided, 3 TLS
  /// being tried, 2 TLS works (a response head came over it), 1 plain (the
  /// peer did not speak TLS). Other remote types leave it at 0.
  int tlsProbe = 0;
  unsigned remoteType() const {
    return ssl ? (ssl->options() & ClientSSLConfiguration::kRemoteTypeMask) : 0u;
  }
  /// Whether the connection (the one open, or the next) runs TLS.
  bool usesTls() const {
    const unsigned t = remoteType();
    return t == ClientSSLConfiguration::kRemoteTls || (t == ClientSSLConfiguration::kRemoteTlsOrPlain && tlsProbe != 1);
  }
  /// What the connection information tells: TLS required, or TLS or plain
  /// once a response head came over TLS.
  bool reportsTls() const {
    const unsigned t = remoteType();
    return t == ClientSSLConfiguration::kRemoteTls || (t == ClientSSLConfiguration::kRemoteTlsOrPlain && tlsProbe == 2);
  }

  // Connection and timers were released on the worker by the detach command or by workerGone. The
  // scratch buffer belongs to no event loop and can be freed on the deleting thread.
  ~Private() {
    if (bodyScratch) evbuffer_free(bodyScratch);
  }
  void workerGone() override;
  void signalWork(short bits);
  void runWork();
  void sendStep();
  bool connectStep(Err &err);
  void closeConnection();
  void goIdleIfDone();
  void abortQueue(bool errorReports);
  void removeHead();
  void releaseWaiters(uint64_t id, bool all);
  /// Reports the error once; true when the callback asked to keep the
  /// request queued (bit 0 of keepRequest).
  bool reportError(QueuedRequest *r, uint32_t code, int osError, const char *detail = nullptr);
  void reportConnectionInfo(QueuedRequest *r, bool viaHeader);
  void onConnected();
  void onRead();
  void onEvent(short what);
  bool handleRedirect(QueuedRequest *r, std::string &why);
  void completeResponse();
  void armProgress();
  /// Arms the request time-out for the request at the head of the queue
  /// once it was sent (not for pump clients, whose requests stream).
  void armDeadline();
  void deadlinePassed();
  void packBody(evbuffer *body);
  void progressTick();
  void stopTimers();
  void unbind();
  void callIdle(bool idle) {
    if (cb.idleStateCb) cb.idleStateCb(userData, idle);
  }
  Callbacks::RequestInfo info(const QueuedRequest *r) const {
    Callbacks::RequestInfo i;
    i.client = self;
    i.requestId = r ? r->id : 0;
    i.userData = userData;
    return i;
  }
  // HTTP/1.1 answers come in the order of the requests, so the head of the queue is the request
  // whose response is being read, with pipelining too.
  QueuedRequest *current() { return queue.empty() ? nullptr : queue.front().get(); }
  void buildHeaderBlock(QueuedRequest &r, bool dropCredentials);
  std::string hostHeader() const;
};

namespace {

void workCb(evutil_socket_t, short, void *arg) { static_cast<HttpClient::Private *>(arg)->runWork(); }
void readCb(bufferevent *, void *arg) { static_cast<HttpClient::Private *>(arg)->onRead(); }
// libevent calls this when the output buffer has drained. The drained CONNECT text also arrives
// here, but kInFlight is not set then, so it returns. With pipelining the drained buffer is the
// signal to write the next request.
void writeCb(bufferevent *, void *arg) {
  auto *p = static_cast<HttpClient::Private *>(arg);
  if (!(p->internal & kInFlight)) return;
  p->internal = (p->internal & ~kInFlight) | kWritten;
  if (p->self->flags.load() & HttpClient::kPipelined) p->signalWork(kWorkSend);
}
void eventCb(bufferevent *, short what, void *arg) { static_cast<HttpClient::Private *>(arg)->onEvent(what); }
void progressCb(evutil_socket_t, short, void *arg) { static_cast<HttpClient::Private *>(arg)->progressTick(); }
// Ends a connection whose response announced its close when the server has not closed it in time.
// If a pipelined request is already out on it, the connection is left for the server to finish.
void closeTimerCb(evutil_socket_t, short, void *arg) {
  auto *p = static_cast<HttpClient::Private *>(arg);
  QueuedRequest *r = p->current();
  if (r && (r->state & kSent)) return;
  p->closeConnection();
  p->internal &= ~(kClosingAfterClose | kServerClose);
  // sendStep held back new requests while the old connection was closing; now it can connect for
  // the next one or go idle.
  p->signalWork(kWorkSend);
}
void deadlineCb(evutil_socket_t, short, void *arg) { static_cast<HttpClient::Private *>(arg)->deadlinePassed(); }
void reconnectCb(evutil_socket_t, short, void *arg) {
  auto *p = static_cast<HttpClient::Private *>(arg);
  // The timer may be overtaken by a connection made or started in the meantime; a second
  // bufferevent would replace the first without freeing it.
  if ((p->self->flags.load() & HttpClient::kConnected) || p->attempts < 0 || p->bev) {
    p->internal &= ~kReconnectScheduled;
    return;
  }
  Err err;
  // kReconnectScheduled must stay set during this call: connectStep takes its absence as a fresh
  // start and would set attempts back to 1, so the limit of three would not be reached.
  const bool ok = p->connectStep(err);
  p->internal &= ~kReconnectScheduled;
  if (!ok) p->abortQueue(true);
}

void expectHost(SSL *tls, const std::string &host) {
  // An address is checked against the certificate's IP entries, a name
  // against its DNS entries.
  X509_VERIFY_PARAM *param = SSL_get0_param(tls);
  // Setting the address fails for a text that is not one, and that failure selects the name check:
  // "::1" is matched as an address, "example.com" as a DNS name.
  if (X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) != 1) SSL_set1_host(tls, host.c_str());
}

// Maps a socket error to a report code. Errors other than refused and aborted, zero included,
// count as a general TCP error.
uint32_t socketKind(int error) {
  if (error == ECONNREFUSED) return HttpClient::kRefused;
  if (error == ECONNABORTED) return HttpClient::kAborted;
  return HttpClient::kTcpError;
}

} // namespace

// Asks for work from the event loop instead of doing it in place, so the caller can finish with
// its own state first. Several signals before the loop gets there merge into one run.
void HttpClient::Private::signalWork(short bits) {
  if (!workEvent) return;
  pendingWork |= bits;
  event_active(workEvent, EV_TIMEOUT, 0);
}

void HttpClient::Private::runWork() {
  const short bits = pendingWork;
  // Cleared before the work is done, so a signal raised by sendStep or by a callback is kept for
  // another run.
  pendingWork = 0;
  if (bits & kWorkIdleCheck) {
    if (queue.empty()) {
      goIdleIfDone();
      return;
    }
  }
  sendStep();
}

namespace {
// An IPv6 literal is written in brackets wherever a port may follow it
// ("[::1]:45000"); a host name or IPv4 address stays as it is.
std::string bracketedHost(const std::string &host) {
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

// The host of a URL authority as it is looked up: "[::1]" names ::1.
std::string unbracketedHost(const char *host) {
  const size_t n = std::strlen(host);
  if (n >= 2 && host[0] == '[' && host[n - 1] == ']') return std::string(host + 1, n - 2);
  return host;
}
}  // namespace

// Depends on host, port and the TLS state together, so these must be up to date before it is
// called. With TLS, port 443 gives "example.com" and port 8443 gives "example.com:8443".
std::string HttpClient::Private::hostHeader() const {
  // The port is part of Host unless it is the scheme's default.
  if (port == defaultPort(usesTls()) || port <= 0) return bracketedHost(host);
  return bracketedHost(host) + ":" + std::to_string(port);
}

// Copies the client's headers into the request and fills in Host and User-Agent when missing. With
// dropCredentials the caller's own Host is skipped too, so that one for the new server is written;
// handleRedirect therefore calls this after it has changed host, port and ssl. Connection and
// Content-Length are added later by sendStep.
void HttpClient::Private::buildHeaderBlock(QueuedRequest &r, bool dropCredentials) {
  r.headers.clear();
  bool haveHost = false, haveAgent = false;
  for (auto it = headers.enumerate(); !it.atEnd(); it.next()) {
    const char *name = it.keyName();
    if (!name) continue;
    if (dropCredentials && (strcasecmp(name, "Authorization") == 0 || strcasecmp(name, "Cookie") == 0 ||
                            strcasecmp(name, "Proxy-Authorization") == 0 || strcasecmp(name, "Host") == 0))
      continue;
    haveHost |= strcasecmp(name, "Host") == 0;
    haveAgent |= strcasecmp(name, "User-Agent") == 0;
    r.headers.emplace_back(name, it.valueText() ? it.valueText() : "");
  }
  if (!haveHost) r.headers.emplace_back("Host", hostHeader());
  if (!haveAgent) r.headers.emplace_back("User-Agent", "PellamNetworking");
}

// Wakes those who wait for one request id, for idleness (id 0), or everybody when the worker goes
// away.
void HttpClient::Private::releaseWaiters(uint64_t id, bool all) {
  for (size_t i = 0; i < waiters.size();) {
    if (all || waiters[i].first == id) {
      // The event may live on the waiting thread's stack and be gone as soon as that thread wakes,
      // so after set() just the stored pointer is dropped.
      waiters[i].second->set();
      waiters.erase(waiters.begin() + static_cast<long>(i));
    } else {
      ++i;
    }
  }
}

// Takes the head out before any callback runs, so a callback that queues a new request does not
// meet the finished one. The waiters come last: whoever waited for this id wakes after
// requestDoneCb has returned.
void HttpClient::Private::removeHead() {
  if (queue.empty()) return;
  std::unique_ptr<QueuedRequest> r = std::move(queue.front());
  queue.pop_front();
  // Gives back the 2 that kTakeRequest added. A bound client counts 1 and a queued request 2, so
  // one with a single request weighs 3.
  if (worker) worker->clientLoad.fetch_sub(2);
  if (!(r->state & kSilent) && pumpDownstream() && pumpHooks.onDownstreamFinished)
    pumpHooks.onDownstreamFinished(pumpSession);
  if (!(r->state & kSilent) && cb.requestDoneCb) {
    const auto i = info(r.get());
    // The last argument tells whether the connection is gone, which is why abortQueue closes
    // before it removes.
    cb.requestDoneCb(&i, r->token, bev == nullptr);
  }
  releaseWaiters(r->id, false);
}

// Later calls for the same request return false without a callback, so the first and most exact
// error wins over the general one from abortQueue. It also returns false when no error callback is
// set.
bool HttpClient::Private::reportError(QueuedRequest *r, uint32_t code, int osError, const char *detail) {
  if (!r || (r->state & (kErrorReported | kCompletionReported))) return false;
  r->state |= kErrorReported;
  if (!cb.responseErrorCb) return false;
  Callbacks::ResponseErrorInfo e;
  e.code = code;
  e.osError = osError;
  // Callers pass text from their own stack or from a local string, so the pointer is good for the
  // duration of the callback only.
  e.detail = detail && *detail ? detail : nullptr;
  const auto i = info(r);
  cb.responseErrorCb(&i, &e, r->token);
  return (e.keepRequest & 1u) != 0;
}

// Runs once after setServer or after a redirect to another server, since either sets the bit
// again. The bit is used up even when no callback is set. A Via header counts as a proxy, though
// none is configured here.
void HttpClient::Private::reportConnectionInfo(QueuedRequest *r, bool viaHeader) {
  if (!(internal & kReportConnInfo)) return;
  internal &= ~kReportConnInfo;
  if (!cb.connectionInfoCb) return;
  Callbacks::ConnectionInfo ci;
  ci.usesTls = reportsTls();
  ci.viaProxy = proxyPort > 0 || viaHeader;
  cb.connectionInfoCb(self, userData, r ? r->token : nullptr, &ci);
}

// Stops the timers but keeps them for reuse; unbind frees them.
void HttpClient::Private::stopTimers() {
  if (progressTimer) evtimer_del(progressTimer);
  if (deadlineTimer) evtimer_del(deadlineTimer);
  if (closeTimer) evtimer_del(closeTimer);
  if (reconnectTimer) evtimer_del(reconnectTimer);
  // sendStep waits for the reconnect timer while this bit is set, so a stopped timer must not
  // leave it behind.
  internal &= ~kReconnectScheduled;
}

// Drops the connection but keeps the queue. What becomes of the requests is up to the caller:
// signalWork sends them again, abortQueue ends them.
void HttpClient::Private::closeConnection() {
  if (bev) {
    // An event delivered while the bufferevent is being freed is taken by onEvent as our own close
    // and not as a failure.
    internal |= kSelfClosing;
    bufferevent_free(bev);
    bev = nullptr;
    internal &= ~kSelfClosing;
  }
  // Freed together with the bufferevent because of BEV_OPT_CLOSE_ON_FREE; freeing it here as well
  // would free it twice.
  tlsObject = nullptr;
  self->flags.fetch_and(~HttpClient::kConnected);
  internal &= ~(kInFlight | kWritten | kServerClose | kClosingAfterClose | kTunnelPending);
  for (auto &r : queue) r->state &= ~kSent; // requests never answered go again
}

// The client is idle when the queue is empty and no connection is waiting to be closed after its
// last response. Called again while already idle, it releases the waiters without a second
// callback.
void HttpClient::Private::goIdleIfDone() {
  if (!queue.empty() || ((internal & kClosingAfterClose) && bev)) return;
  if (self->flags.load() & HttpClient::kIdle) {
    releaseWaiters(0, false);
    return;
  }
  // Set before the waiters and the callback, which may call request() at once: that checks this
  // flag.
  self->flags.fetch_or(HttpClient::kIdle);
  wakePoolWaiters(self);
  callIdle(true);
  releaseWaiters(0, false);
}

// Ends the queued requests, closes the connection and goes idle. With errorReports false nobody
// gets an error callback, as when the progress callback itself asked to stop; requestDoneCb still
// runs.
void HttpClient::Private::abortQueue(bool errorReports) {
  response.reset();
  const bool hadConnection = bev != nullptr;
  if (progressTimer) evtimer_del(progressTimer);
  if (deadlineTimer) evtimer_del(deadlineTimer);
  while (!queue.empty()) {
    QueuedRequest *r = queue.front().get();
    // Must come before closeConnection, which clears kSent. A request not sent yet gets no error
    // callback here, just requestDoneCb.
    if (errorReports && (r->state & kSent)) reportError(r, HttpClient::kWeClosed, 0);
    if (hadConnection && bev) closeConnection();
    removeHead();
  }
  if (bev) closeConnection();
  internal &= ~(kClosingAfterClose | kServerClose);
  releaseWaiters(0, false);
  // Forgets what was learned about the server, so a "TLS or plain" configuration tries TLS again
  // for the next request.
  tlsProbe = 0;
  goIdleIfDone();
}

// Starts one connect without waiting for it: success and failure arrive later in onEvent. False
// means that it could not even be started, with the reason in err.
bool HttpClient::Private::connectStep(Err &err) {
  if (busy.load()) return true;
  if (!(internal & kReconnectScheduled)) attempts = 1;
  event_base *base = worker->eventBase();
  const bool viaProxy = proxyPort > 0;
  const bool tls = usesTls();
  const IP &target = viaProxy ? proxyIp : ip;
  const int targetPort = viaProxy ? proxyPort : port;
  sockaddr_storage sa{};
  socklen_t len;
  if (target.isV4()) {
    auto *a = reinterpret_cast<sockaddr_in *>(&sa);
    a->sin_family = AF_INET;
    std::memcpy(&a->sin_addr, target.v4Bytes(), 4);
    a->sin_port = htons(static_cast<uint16_t>(targetPort));
    len = sizeof(sockaddr_in);
  } else {
    auto *a = reinterpret_cast<sockaddr_in6 *>(&sa);
    a->sin6_family = AF_INET6;
    for (int i = 0; i < 8; ++i) {
      // The address words hold 16-bit values and the network wants the high byte first: 0x2001
      // becomes the bytes 0x20 and 0x01.
      a->sin6_addr.s6_addr[2 * i] = static_cast<uint8_t>(target.words[i] >> 8);
      a->sin6_addr.s6_addr[2 * i + 1] = static_cast<uint8_t>(target.words[i]);
    }
    a->sin6_port = htons(static_cast<uint16_t>(targetPort));
    len = sizeof(sockaddr_in6);
  }
  if (tls && !viaProxy && tlsProbe == 0 && remoteType() == ClientSSLConfiguration::kRemoteTlsOrPlain) tlsProbe = 3;
  if (tls && !viaProxy) {
    tlsObject = SSL_new(ssl->context());
    if (!tlsObject) return PN_SET_ERROR(err, kErrOpenSSL, "SSL_new failed");
    SSL_set_tlsext_host_name(tlsObject, host.c_str());
    if (ssl->options() & ClientSSLConfiguration::kVerifyPeer) expectHost(tlsObject, host);
    // No socket yet (-1): bufferevent_socket_connect creates one of the right family, and the
    // bufferevent closes it and frees the TLS object when it is freed.
    bev = bufferevent_openssl_socket_new(base, -1, tlsObject, BUFFEREVENT_SSL_CONNECTING,
                                         BEV_OPT_CLOSE_ON_FREE);
  } else {
    bev = bufferevent_socket_new(base, -1, BEV_OPT_CLOSE_ON_FREE);
  }
  if (!bev) {
    if (tlsObject) SSL_free(tlsObject);
    tlsObject = nullptr;
    return PN_SET_ERROR(err, kErrConnect, nullptr);
  }
  bufferevent_setcb(bev, readCb, writeCb, eventCb, this);
  // The connect time-out has priority, then a nonzero request time-out, else none. With
  // connTimeout unset and reqTimeout at 30 s, one try may take 30 s. onConnected puts the request
  // time-out in place of a separate connect time-out.
  const timeval *t = connTimeout.tv_sec >= 0 ? &connTimeout : (reqTimeout.tv_sec || reqTimeout.tv_usec) ? &reqTimeout : nullptr;
  if (t) bufferevent_set_timeouts(bev, t, t);
  const int connectResult = bufferevent_socket_connect(bev, reinterpret_cast<sockaddr *>(&sa), static_cast<int>(len));
  if (connectResult != 0) {
    // Read before bufferevent_free, because closing the socket may change errno.
    const int e = errno;
    bufferevent_free(bev);
    bev = nullptr;
    tlsObject = nullptr;
    if (e == EACCES || e == EPERM) return PN_SET_ERROR(err, kErrFirewall, "Connection refused, likely by a local firewall");
    return PN_SET_ERROR(err, kErrConnect, nullptr);
  }
  bufferevent_enable(bev, EV_READ | EV_WRITE);
  if (viaProxy && tls) {
    // TLS through a proxy: a CONNECT tunnel first, the handshake inside it.
    internal |= kTunnelPending;
    // Queued now and sent by libevent once the socket is connected. The proxy gets the host name
    // and resolves it itself; the client's own address for the server is not used on this way.
    evbuffer_add_printf(bufferevent_get_output(bev), "CONNECT %s:%d HTTP/1.1\r\nHost: %s:%d\r\n\r\n",
                        bracketedHost(host).c_str(), port, bracketedHost(host).c_str(), port);
  }
  return true;
}

// Decides after the handshake whether the connection may be used. Without kVerifyPeer a
// certificate is not looked at.
static bool certificateAccepted(SSL *tls, const ClientSSLConfiguration *cfg) {
  if (!(cfg->options() & ClientSSLConfiguration::kVerifyPeer)) return true;
  // Needed besides the verify result, since OpenSSL reports X509_V_OK for a peer that sent no
  // certificate.
  X509 *peer = SSL_get1_peer_certificate(tls);
  if (!peer) return false;
  // SSL_get1_peer_certificate hands out its own reference, which must be given back even though
  // just its presence counts.
  X509_free(peer);
  // A self-signed certificate passes only when it was added to the trust
  // store (then the result is X509_V_OK); the host name is part of the check.
  return SSL_get_verify_result(tls) == X509_V_OK;
}

// Runs when the connection can carry requests: after the TCP connect for plain HTTP, after the
// handshake for TLS, direct or inside a tunnel. No request text has been written by then, so a
// rejected certificate ends the queue before anything reaches the server.
void HttpClient::Private::onConnected() {
  if (tlsObject && !certificateAccepted(tlsObject, ssl)) {
    response.reset();
    closeConnection();
    QueuedRequest *r = current();
    if (r) r->state |= kSent;
    if (r) reportError(r, HttpClient::kTcpError | HttpClient::kFromSocket, -1);
    abortQueue(true);
    return;
  }
  attempts = -1;
  // The time-outs so far were those of the connect phase. When no connect time-out is set,
  // connectStep has already installed the request time-out and nothing changes.
  if (connTimeout.tv_sec >= 0) {
    const bool none = !reqTimeout.tv_sec && !reqTimeout.tv_usec;
    bufferevent_set_timeouts(bev, none ? nullptr : &reqTimeout, none ? nullptr : &reqTimeout);
  }
  // Must be set before sendStep, which refuses to write to a connection without it.
  self->flags.fetch_or(HttpClient::kConnected);
  sendStep();
}

// The one place that moves the queue forward: it goes idle, connects, or writes a single request,
// depending on what it finds. It may be called at any time on the worker, because it returns when
// a connect, a tunnel, a retry or an answer is pending.
void HttpClient::Private::sendStep() {
  if (!worker) return;
  if (queue.empty()) {
    goIdleIfDone();
    return;
  }
  // The server closes after the response just read, so another request on this connection could be
  // lost. The close timer or the closed connection signals again.
  if ((internal & kClosingAfterClose) && bev) return;
  QueuedRequest *r = nullptr;
  const bool pipelined = (self->flags.load() & HttpClient::kPipelined) != 0;
  // A sent head means an answer is awaited. Without pipelining that blocks the queue; with it the
  // first unsent request goes out once the previous one has left the output buffer.
  if (queue.front()->state & kSent) {
    // While TLS is being tried, the next request waits for the answer.
    if (!pipelined || (internal & kInFlight) || tlsProbe == 3) return;
    for (auto &q : queue)
      if (!(q->state & kSent)) {
        r = q.get();
        break;
      }
    if (!r) return;
  } else {
    r = queue.front().get();
  }
  if (bev && (!(self->flags.load() & HttpClient::kConnected) || (internal & kTunnelPending))) return;
  // The retry timer will connect; connecting here would skip the pause between tries.
  if ((internal & kReconnectScheduled) && !bev) return;
  if (self->flags.load() & HttpClient::kIdle) {
    // From here on request() refuses a second request unless pipelining is on.
    self->flags.fetch_and(~HttpClient::kIdle);
    callIdle(false);
  }
  if (!bev) {
    Err err;
    if (!connectStep(err)) {
      if (inTakeCommand) {
        // The caller gets this failure as the result of request(), so the request must leave
        // without requestDoneCb. The throw is caught in handleClientCommand; outside a take
        // command nobody would catch it, hence abortQueue below.
        r->state |= kSilent;
        removeHead();
        throw err; // becomes the command's result
      }
      abortQueue(true);
    }
    return;
  }
  // Write the request.
  evbuffer *out = bufferevent_get_output(bev);
  std::string target = r->path;
  if (proxyPort > 0 && !usesTls()) target = "http://" + hostHeader() + r->path;
  const bool keep = (self->flags.load() & HttpClient::kKeepAlive) != 0;
  std::string head = (r->method == 2 ? "POST " : "GET ") + target + " HTTP/1.1\r\n";
  for (auto &h : r->headers) head += h.first + ": " + h.second + "\r\n";
  head += keep ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
  // Written for an empty body too, as "Content-Length: 0", so the server does not have to guess
  // where the POST ends.
  if (r->method == 2) head += "Content-Length: " + std::to_string(r->body.getLength()) + "\r\n";
  head += "\r\n";
  evbuffer_add(out, head.data(), head.size());
  // A reference, not a copy: the body stays with the request for a
  // redirect that repeats it.
  if (r->method == 2 && !r->body.isEmpty()) evbuffer_add_buffer_reference(out, r->body.evbuf());
  r->state |= kSent;
  internal = (internal | kInFlight) & ~kWritten;
  // Only for the head: with a later pipelined request the parser may be in the middle of the
  // head's response and must keep its place.
  if (r == queue.front().get()) parser.reset(false);
  const bool pump = (self->flags.load() & (HttpClient::kPumpMode | HttpClient::kPumpUpstream)) != 0;
  // Set at the first sending and kept afterwards. With a time-out of 10 s and a redirect after 4
  // s, the second exchange has 6 s left.
  if (!pump && (reqTimeout.tv_sec || reqTimeout.tv_usec) && r->deadline == std::chrono::steady_clock::time_point{})
    r->deadline = std::chrono::steady_clock::now() + std::chrono::seconds(reqTimeout.tv_sec) +
                  std::chrono::microseconds(reqTimeout.tv_usec);
  armDeadline();
  armProgress();
  // Gives the next unsent request its turn. If this one is still in the output buffer by then,
  // sendStep returns and writeCb signals again.
  if (pipelined) signalWork(kWorkSend);
}

// Moves the bytes of one parser step from bodyScratch to the end of the body. bodyRoom counts what
// is left of the reserved block, so memory is requested once per block and not once per read.
void HttpClient::Private::packBody(evbuffer *body) {
  // Socket reads leave chains partly filled; moved as they are, a body would
  // take up to twice its size. Copied into large reserved blocks instead, it
  // takes its size.
  if (evbuffer_get_length(body) < bodyHeld) bodyRoom = 0; // drained by the caller
  for (size_t n; (n = evbuffer_get_length(bodyScratch)) != 0;) {
    // With 16,384 new bytes and no room, a block of 4,194,304 is reserved and 4,177,920 remain for
    // the following reads. A larger piece gets a block of its own size.
    if (bodyRoom < n) {
      const size_t block = n > kBodyBlock ? n : kBodyBlock;
      if (evbuffer_expand(body, block) != 0) break;
      bodyRoom = block;
    }
    evbuffer_iovec v;
    // One contiguous piece is asked for, because evbuffer_remove below writes to a single address.
    if (evbuffer_reserve_space(body, static_cast<ev_ssize_t>(n), &v, 1) != 1 || v.iov_len < n) break;
    evbuffer_remove(bodyScratch, v.iov_base, n);
    // The reserved piece may be longer than n; committing its full length would add bytes that
    // were never written.
    v.iov_len = n;
    evbuffer_commit_space(body, &v, 1);
    bodyRoom -= n;
  }
  evbuffer_add_buffer(body, bodyScratch); // only when memory ran out above
  bodyHeld = evbuffer_get_length(body);
}

// Adding a pending timer starts it anew, so the interval counts from the last progress report. The
// timer fires once; progressTick arms it again.
void HttpClient::Private::armProgress() {
  if (!cb.responseProgressCb || !worker) return;
  if (!progressTimer) progressTimer = evtimer_new(worker->eventBase(), progressCb, this);
  if (progressTimer) evtimer_add(progressTimer, &cb.progressInterval);
}

void HttpClient::Private::armDeadline() {
  QueuedRequest *r = current();
  if (!worker || !r || !(r->state & kSent) || r->deadline == std::chrono::steady_clock::time_point{}) return;
  if (!deadlineTimer) deadlineTimer = evtimer_new(worker->eventBase(), deadlineCb, this);
  if (!deadlineTimer) return;
  const auto left = std::chrono::duration_cast<std::chrono::microseconds>(r->deadline - std::chrono::steady_clock::now());
  // A deadline already passed gives zero, so the timer fires in the next pass of the loop.
  // Otherwise the rest is split up: 2,500,000 microseconds become 2 s and 500,000.
  const long long us = left.count() > 0 ? left.count() : 0;
  const timeval t{static_cast<time_t>(us / 1000000), static_cast<suseconds_t>(us % 1000000)};
  evtimer_add(deadlineTimer, &t);
}

void HttpClient::Private::deadlinePassed() {
  // The read and write time-outs restart with every byte: a server that
  // trickles, or sends interim heads without end, would hold the request
  // for good. The request time-out is a deadline for the whole response.
  QueuedRequest *r = current();
  if (!r || !(r->state & kSent) || r->deadline == std::chrono::steady_clock::time_point{}) return;
  // Reported already (a caller that kept the request decides what follows).
  if (r->state & (kErrorReported | kCompletionReported)) return;
  // The timer can fire a little early, since the remaining time is cut to whole microseconds, or
  // belong to an earlier head of the queue. Then it is armed for what is left.
  if (std::chrono::steady_clock::now() < r->deadline) {
    armDeadline();
    return;
  }
  const long long ms = msOf(reqTimeout);
  char detail[96];
  std::snprintf(detail, sizeof detail, "no complete response within the request time-out of %lld ms", ms);
  // As a time-out of the connection leaves it: nothing more is read or
  // written, so its own time-out does not report the request again.
  if (bev) bufferevent_disable(bev, EV_READ | EV_WRITE);
  // The callback keeps the request: queue and connection stay as they are, with reading and
  // writing switched off.
  if (reportError(r, HttpClient::kTimeout, 0, detail)) return;
  closeConnection();
  response.reset();
  abortQueue(true);
}

static void fillProgress(HttpClient::Callbacks::ProgressInfo &pi, const Response *resp) {
  // Without a declared length there is no share to report (the response
  // record keeps the count).
  if (!resp || !(resp->flags & 1)) {
    pi.percent = -1;
    pi.bytesReceived = 0;
    return;
  }
  // Also keeps a declared length of zero out of the division below.
  if (resp->contentLength == 0 || resp->bytesReceived == 0) {
    pi.percent = 0;
    pi.bytesReceived = 0;
    return;
  }
  pi.bytesReceived = resp->bytesReceived;
  double pct = static_cast<double>(resp->bytesReceived) / static_cast<double>(resp->contentLength) * 100.0;
  // Cut down to whole percents: 512 of 2048 bytes gives 25, and 2047 of 2048 still gives 99. The
  // bounds hold the value within 0 to 100.
  pi.percent = pct < 0 ? 0 : pct > 100 ? 100 : static_cast<int32_t>(pct);
}

// Reports at the set interval even when no data comes, so a caller can abort a silent server. The
// response is null until the first bytes have arrived.
void HttpClient::Private::progressTick() {
  QueuedRequest *r = current();
  if (!r || !cb.responseProgressCb) return;
  Callbacks::ProgressInfo pi;
  fillProgress(pi, response.get());
  const auto i = info(r);
  cb.responseProgressCb(&i, r->token, &pi, response.get());
  if (pi.abortRequest) abortQueue(false);
  else armProgress();
}

namespace {

/// A URI scheme ("name:") at the start of text (RFC 3986, 3.1).
bool hasScheme(const char *text) {
  // A scheme starts with a letter and ends at the first colon, with no other character between
  // than those scanned: "mailto:x" has one, "a/b:c" has none because the slash stops the scan.
  if (!std::isalpha(static_cast<unsigned char>(*text))) return false;
  const char *p = text + 1;
  while (std::isalnum(static_cast<unsigned char>(*p)) || *p == '+' || *p == '-' || *p == '.') ++p;
  return *p == ':';
}

} // namespace

// True means that the request is back in the queue for the new target and the connection is
// closed. False leaves the reason in why. The refusals come before the first change to ip, host,
// port or ssl, so a refused redirect leaves the client's settings untouched.
bool HttpClient::Private::handleRedirect(QueuedRequest *r, std::string &why) {
  const char *loc = nullptr;
  auto it = response->headers.find(Atom::key(Atom::kLocation), 0);
  if (!it.atEnd()) loc = it.valueText();
  if (!loc || !*loc) {
    why = "redirect " + std::to_string(response->status) + " without a Location header";
    return false;
  }
  if (hasLineBreak(loc)) {
    why = "redirect Location with a line break";
    return false;
  }
  if (r->redirects >= kMaxRedirects) {
    why = "more than " + std::to_string(kMaxRedirects) + " redirects";
    return false;
  }
  // Shortened for the error text, since the server decides how long a Location is.
  const std::string shown = std::string(loc).substr(0, 200);
  const bool https = strncasecmp(loc, "https://", 8) == 0;
  const bool http = strncasecmp(loc, "http://", 7) == 0;
  std::string newPath;
  if (!https && !http && (hasScheme(loc) || std::strncmp(loc, "//", 2) == 0)) {
    // Only http and https are followed; "//host/..." names another server
    // without saying how to reach it.
    why = "unsupported redirect to '" + shown + "' (only http and https are followed)";
    return false;
  }
  if (https || http) {
    // Judged by what the connection really uses: after a "TLS or plain" server turned out to be
    // plain, an http target is accepted.
    if (http && usesTls()) {
      why = "redirect from https to http refused: '" + shown + "'";
      return false;
    }
    const char *auth = loc + (https ? 8 : 7);
    const char *slash = std::strchr(auth, '/');
    ZnUtils::CharString h;
    int p = -1;
    if (!parseServerWithPort(auth, slash ? slash : auth + std::strlen(auth), h, p) || h.empty() ||
        (p != -1 && (p < 1 || p > 65535))) {
      why = "redirect to a malformed URL '" + shown + "'";
      return false;
    }
    if (p == -1) p = https ? 443 : 80;
    newPath = slash ? slash : "/";
    const std::string newHost = unbracketedHost(h.ptr());
    // Host, port and scheme must all agree. The same host on another port counts as another server
    // and does not get the caller's credentials.
    const bool sameServer = strcasecmp(newHost.c_str(), host.c_str()) == 0 && p == port && https == usesTls();
    if (!sameServer) {
      Err err;
      IPs ips = NetworkingContext::instance().DNSLookup(err, newHost.c_str(), 0);
      if (!ips.count()) {
        why = std::string("redirect to unknown host '") + h.ptr() + "'";
        return false;
      }
      // Replaces the client's own server: the Host header, the certificate check and later
      // connects use the new one.
      ip = ips[0];
      host = newHost;
      port = p;
      internal |= kReportConnInfo;
    }
    // An https URL keeps a configuration that requires TLS, else takes the
    // default one; an http URL has none.
    if (https) {
      if (remoteType() != ClientSSLConfiguration::kRemoteTls) ssl = NetworkingContext::instance().getDefaultSSLConfig();
    } else {
      ssl = nullptr;
    }
    // The caller's credentials are not handed to another host.
    if (!sameServer) buildHeaderBlock(*r, true);
  } else {
    newPath = loc[0] == '/' ? std::string(loc) : "/" + std::string(loc);
  }
  // 303 asks for the result to be fetched with GET, so the body is no longer needed. Other
  // redirects repeat the method and the body.
  if (response->status == 303 && r->method == 2) {
    r->method = 0;
    r->body.freeBuffer();
  }
  ++r->redirects;
  r->path = newPath;
  r->state &= ~kSent;
  // loc points into this response's headers; what is needed from it has been copied by now.
  response.reset();
  closeConnection();
  tlsProbe = 0;
  signalWork(kWorkConnect);
  return true;
}

// Ends the request at the head after its last byte was read. Completion is reported first, while
// the response exists, then requestDoneCb follows from removeHead.
void HttpClient::Private::completeResponse() {
  QueuedRequest *r = current();
  if (!r) return;
  if (parser.connectionClose) {
    internal |= kClosingAfterClose;
    if (!closeTimer) closeTimer = evtimer_new(worker->eventBase(), closeTimerCb, this);
    // Time for the server to close first: 1 s with a TLS configuration, 0.5 s without.
    // closeTimerCb closes when it has passed.
    const timeval t = ssl ? timeval{1, 0} : timeval{0, 500000};
    if (closeTimer) evtimer_add(closeTimer, &t);
  }
  if (progressTimer) evtimer_del(progressTimer);
  // A refused redirect has reported its error already while its body was still being read; no
  // completion follows it.
  if (!(r->state & (kCompletionReported | kErrorReported))) {
    r->state |= kCompletionReported;
    const auto i = info(r);
    if (cb.responseCompletedCb) cb.responseCompletedCb(&i, r->token, response.get());
  }
  response.reset();
  removeHead();
  parser.reset(false);
  if (deadlineTimer) evtimer_del(deadlineTimer);
  armDeadline(); // a pipelined request sent meanwhile
  // In classic mode a connection serves one request. If the server announced its close, the timer
  // above takes care of it.
  if (!(self->flags.load() & HttpClient::kKeepAlive) && bev && !(internal & kClosingAfterClose)) closeConnection();
  signalWork(kWorkSend);
}

// Feeds the input to the parser one step at a time, each step giving one result that is handled
// before the next. Several pipelined responses in one read are worked off in the same loop. A
// branch that closes the connection must return, because the input buffer goes with it.
void HttpClient::Private::onRead() {
  if (!bev) return;
  evbuffer *in = bufferevent_get_input(bev);
  if (internal & kTunnelPending) {
    // The proxy's answer to CONNECT: a status line and headers, no body.
    parser.reset(true);
    ResponseParser::Result res = parser.step(in, nullptr);
    if (res == ResponseParser::Result::kNeedMore) return;
    // An answer may end with its headers, so either result is a full answer; only the status
    // decides then.
    if (res != ResponseParser::Result::kHeaders && res != ResponseParser::Result::kComplete) {
      const std::string detail = "proxy answer to CONNECT: " + parser.error;
      reportError(current(), HttpClient::kProtocol, -1, detail.c_str());
      abortQueue(true);
      return;
    }
    if (parser.status != 200) {
      const std::string detail = "proxy refused CONNECT with status " + std::to_string(parser.status);
      reportError(current(), HttpClient::kTcpError | HttpClient::kNotSent, -1, detail.c_str());
      abortQueue(true);
      return;
    }
    internal &= ~kTunnelPending;
    tlsObject = SSL_new(ssl->context());
    SSL_set_tlsext_host_name(tlsObject, host.c_str());
    if (ssl->options() & ClientSSLConfiguration::kVerifyPeer) expectHost(tlsObject, host);
    // The handshake runs over the open proxy connection. The filter owns that connection from here
    // on, so freeing bev frees both.
    bufferevent *filtered = bufferevent_openssl_filter_new(worker->eventBase(), bev, tlsObject,
                                                           BUFFEREVENT_SSL_CONNECTING,
                                                           BEV_OPT_CLOSE_ON_FREE);
    if (!filtered) {
      SSL_free(tlsObject);
      tlsObject = nullptr;
      abortQueue(true);
      return;
    }
    bev = filtered;
    // The filter uses the callbacks of the connection below for itself, so ours go on the filter.
    // Its connected event leads to onConnected, which checks the certificate and sends.
    bufferevent_setcb(bev, readCb, writeCb, eventCb, this);
    bufferevent_enable(bev, EV_READ | EV_WRITE);
    parser.reset(false);
    return;
  }
  for (;;) {
    QueuedRequest *r = current();
    // Left in the buffer, such bytes would be read as the answer to the next request.
    if (!r || !(r->state & kSent)) {
      evbuffer_drain(in, evbuffer_get_length(in)); // nothing asked for this
      return;
    }
    if (!response) response = std::make_unique<Response>();
    evbuffer *body = response->body.ensureEvbuf();
    if (!bodyScratch) bodyScratch = evbuffer_new();
    if (!body || !bodyScratch) {
      abortQueue(true);
      return;
    }
    const bool pump = pumpDownstream();
    parser.reportChunks = pump;
    ResponseParser::Result res = parser.step(in, bodyScratch);
    // The scratch buffer is emptied in either branch below, so its length is what this step added.
    const size_t added = evbuffer_get_length(bodyScratch);
    if (added && pump) {
      // The session takes the bytes; nothing is held here.
      response->bytesReceived += added;
      if (pumpHooks.receiveDownstreamData) pumpHooks.receiveDownstreamData(pumpSession, bodyScratch, added);
      // Drops whatever the hook did not take, or the next step would count it again.
      evbuffer_drain(bodyScratch, evbuffer_get_length(bodyScratch));
      // Skips the body branch further down, which would count these bytes a second time.
      if (res == ResponseParser::Result::kBody) continue;
    } else if (added) {
      packBody(body);
    }
    if (res == ResponseParser::Result::kChunkBegin) {
      if (pumpHooks.markDownstreamOpen) pumpHooks.markDownstreamOpen(pumpSession);
      continue;
    }
    if (res == ResponseParser::Result::kChunkEnd) {
      if (pumpHooks.processDownstreamData && !pumpHooks.processDownstreamData(pumpSession)) {
        if (pumpHooks.failedDownstream) pumpHooks.failedDownstream(pumpSession);
        // Reported before abortQueue, whose general kWeClosed is then ignored for this request.
        reportError(r, HttpClient::kWeClosed | HttpClient::kWhileReading, -1, "pump downstream data refused");
        abortQueue(true);
        return;
      }
      continue;
    }
    if (res == ResponseParser::Result::kNeedMore) return;
    if (res == ResponseParser::Result::kError) {
      reportConnectionInfo(r, false);
      reportError(r, HttpClient::kProtocol | HttpClient::kWhileReading, -1, parser.error.c_str());
      abortQueue(true);
      return;
    }
    if (res == ResponseParser::Result::kHeaders) {
      if (tlsProbe == 3) tlsProbe = 2; // a response head came over TLS
      response->status = parser.status;
      response->headers.copy(parser.headers, true);
      // Room left over from an earlier response belongs to that response's buffer, not to this
      // one.
      bodyRoom = 0;
      if (parser.hasContentLength) {
        response->flags |= 1;
        response->contentLength = parser.contentLength;
        // The whole body in one block, reserved once (pages are only
        // touched as bytes arrive).
        if (parser.contentLength && parser.contentLength <= kMaxHeldBody &&
            evbuffer_expand(body, static_cast<size_t>(parser.contentLength)) == 0)
          bodyRoom = static_cast<size_t>(parser.contentLength);
      }
      bodyHeld = evbuffer_get_length(body);
      const bool via = !response->headers.find("via", -1).atEnd();
      if (parser.hasContentLength && parser.contentLength > kMaxHeldBody && !cb.responseProgressCb) {
        // Refused from its length: nothing drains it while it arrives.
        char detail[128];
        std::snprintf(detail, sizeof detail, "body of %llu bytes is over the limit of %llu bytes",
                      static_cast<unsigned long long>(parser.contentLength), static_cast<unsigned long long>(kMaxHeldBody));
        reportError(r, HttpClient::kProtocol | HttpClient::kWhileReading, -1, detail);
        abortQueue(true);
        return;
      }
      // 304 is an answer about a cached copy and not a redirect. With pipelining later requests
      // may already be out on this connection, so redirects are handed to the caller as they are.
      if (response->status >= 300 && response->status < 400 && response->status != 304 &&
          !(self->flags.load() & (HttpClient::kPipelined | HttpClient::kNoRedirect))) {
        std::string why;
        // The connection is closed and the input buffer freed with it, so the loop must not go on.
        if (handleRedirect(r, why)) return;
        // After a refused redirect reading goes on to the end of the response; completeResponse
        // then sees the reported error and leaves out the completion callback.
        reportError(r, HttpClient::kProtocol, -1, why.c_str());
      }
      reportConnectionInfo(r, via);
      continue;
    }
    if (res == ResponseParser::Result::kBody) {
      response->bytesReceived += added;
      // Measures what is held, not what was received: a progress callback that drains the body can
      // take in more than the limit.
      if (response->body.getLength() > kMaxHeldBody) {
        char detail[96];
        std::snprintf(detail, sizeof detail, "body longer than the limit of %llu bytes",
                      static_cast<unsigned long long>(kMaxHeldBody));
        reportError(r, HttpClient::kProtocol | HttpClient::kWhileReading, -1, detail);
        abortQueue(true);
        return;
      }
      if (cb.responseProgressCb) {
        Callbacks::ProgressInfo pi;
        fillProgress(pi, response.get());
        const auto i = info(r);
        cb.responseProgressCb(&i, r->token, &pi, response.get());
        if (pi.abortRequest) {
          // No error callback: the caller asked for this itself.
          abortQueue(false);
          return;
        }
        armProgress();
      }
      continue;
    }
    if (res == ResponseParser::Result::kComplete) {
      completeResponse();
      // completeResponse may have closed the connection, and the input buffer is gone with it.
      if (!bev) return;
      continue;
    }
  }
}

// Takes connects, time-outs, errors and closes. It sorts them in order: our own close, a
// connection made, a TLS trial that failed, a connect try that failed, and last the end of a
// connection or a time-out.
void HttpClient::Private::onEvent(short what) {
  if (internal & kSelfClosing) {
    attempts = -1;
    return;
  }
  QueuedRequest *r = current();
  if (what & BEV_EVENT_CONNECTED) {
    // Requests go out whole at once: no waiting for the peer's delayed
    // acknowledgement of the previous segment (the proxy's socket too).
    if (bev) Platform::setTcpNoDelay(bufferevent_getfd(bev));
    // Just the socket to the proxy is connected; onRead goes on when the answer to CONNECT is
    // there.
    if (!tlsObject && (internal & kTunnelPending)) return; // tunnel handshake follows
    onConnected();
    return;
  }
  // A time-out carries no error bit, so a server that stays silent is not taken for a plain one.
  if (tlsProbe == 3 && (what & (BEV_EVENT_ERROR | BEV_EVENT_READING | BEV_EVENT_WRITING)) ==
                           (BEV_EVENT_ERROR | BEV_EVENT_READING)) {
    // Trying TLS with a "TLS or plain" configuration, reading failed: the
    // peer does not speak TLS (a plain server answers a handshake with an
    // error text, closes or resets the connection). The request goes back
    // to the head of the queue as not sent, nothing is reported, and it is
    // sent again over plain HTTP.
    closeConnection();
    response.reset();
    parser.reset(false);
    tlsProbe = 1;
    signalWork(kWorkConnect);
    return;
  }
  // Read before closeConnection clears the flag; the branches below depend on what was true when
  // the event came.
  const bool connected = (self->flags.load() & HttpClient::kConnected) != 0;
  const bool timeout = (what & BEV_EVENT_TIMEOUT) != 0;
  // libevent has just read SO_ERROR into errno for a failed connect (the
  // callback runs at once, not deferred, so errno is still that value).
  int sysErr = EVUTIL_SOCKET_ERROR();
  // An error still pending on the socket is more exact than errno and replaces it.
  if (bev) {
    if (const int pending = Platform::socketError(bufferevent_getfd(bev))) sysErr = pending;
  }
  if (!connected && !timeout && (what & (BEV_EVENT_ERROR | BEV_EVENT_EOF)) && !(internal & kTunnelPending)) {
    // A failed connect attempt.
    if (bev) {
      internal |= kSelfClosing;
      bufferevent_free(bev);
      bev = nullptr;
      internal &= ~kSelfClosing;
    }
    tlsObject = nullptr;
    if (!r) {
      signalWork(kWorkSend);
      return;
    }
    // Three tries in all. Until the last one has failed the caller hears nothing.
    if (attempts >= 3 || attempts < 0) {
      // A callback that keeps the request takes over: nothing more here.
      if (reportError(r, HttpClient::kAfterLastAttempt | HttpClient::kFromSocket | socketKind(sysErr),
                      sysErr ? sysErr : -1))
        return;
      abortQueue(true);
      return;
    }
    ++attempts;
    // attempts is already raised here: the second try waits 2 * 400 - 770 = 30 ms, the third 430
    // ms.
    int delay = attempts * 400 - 770;
    const timeval *budgetTv = connTimeout.tv_sec >= 0 ? &connTimeout : &reqTimeout;
    const int budget = static_cast<int>(msOf(*budgetTv));
    // Shortens the pause when the time-out is small. With 1200 ms the third try would wait 430 ms,
    // but 400 is less than 860, so it waits 1200 / 6 = 200 ms. Ten ms is the least.
    if (budget > 0 && budget / 3 < 2 * delay) delay = budget / 6 < 10 ? 10 : budget / 6;
    // Makes connectStep keep the count of tries and sendStep wait for the timer.
    internal |= kReconnectScheduled;
    if (!reconnectTimer) reconnectTimer = evtimer_new(worker->eventBase(), reconnectCb, this);
    const timeval t{delay / 1000, (delay % 1000) * 1000};
    evtimer_add(reconnectTimer, &t);
    return;
  }
  // The connection ended or failed after it was made.
  if ((what & BEV_EVENT_EOF) && !(what & BEV_EVENT_ERROR) && r && (r->state & kSent) && response) {
    // A body without a declared length ends with the connection, so the parser decides whether the
    // response is whole. If it is not, the code below reports the loss.
    if (parser.atEof() == ResponseParser::Result::kComplete) {
      // Closed first, so that requestDoneCb is told the connection is gone.
      closeConnection();
      completeResponse();
      return;
    }
  }
  const bool answerPending = r && (r->state & kSent);
  bool kept = false;
  // A sent request that times out goes to the next branch; this one is for a connection that never
  // became ready, where the text says which stage was reached.
  if (timeout && !answerPending && r && (!connected || (internal & kTunnelPending))) {
    // The connection was never ready (a TLS handshake or a proxy that
    // never answers): the request fails with a time-out that says where.
    const timeval &t = connTimeout.tv_sec >= 0 ? connTimeout : reqTimeout;
    const long long ms = msOf(t);
    char detail[160];
    const std::string server = bracketedHost(host) + ":" + std::to_string(port);
    if (internal & kTunnelPending)
      std::snprintf(detail, sizeof detail, "the proxy did not answer CONNECT to %s within %lld ms", server.c_str(), ms);
    else if (tlsObject)
      std::snprintf(detail, sizeof detail, "TLS handshake with %s not complete within %lld ms", server.c_str(), ms);
    else
      std::snprintf(detail, sizeof detail, "connection to %s not made within %lld ms", server.c_str(), ms);
    kept = reportError(r, HttpClient::kTimeout, 0, detail);
  } else if (timeout) {
    // Without a sent request there is nobody to report to: an idle connection simply ran out of
    // time.
    if (answerPending) kept = reportError(r, HttpClient::kTimeout, 0);
  } else if (answerPending) {
    // A head cut short is never a response: the parser names where it ended.
    const std::string detail = response ? parser.error : "connection closed before the response began";
    if ((what & BEV_EVENT_EOF) && !(what & BEV_EVENT_ERROR))
      kept = reportError(r, HttpClient::kServerGone, -1, detail.c_str());
    else kept = reportError(r, HttpClient::kFromSocket | socketKind(sysErr), sysErr ? sysErr : -1);
  }
  // The callback takes over the request, so neither the queue nor the connection is touched.
  if (kept) return;
  closeConnection();
  response.reset();
  // A lost answer or a time-out ends the queue. Otherwise the requests stay and are sent over a
  // new connection.
  if (answerPending || timeout) {
    abortQueue(true);
    return;
  }
  // An idle keep-alive connection went away: the next request reconnects.
  signalWork(kWorkSend);
}

// Undoes the binding made by the first request. The events go before the worker pointer, because
// they belong to its loop. Afterwards signalWork and sendStep return at once, until a new request
// binds the client again.
void HttpClient::Private::unbind() {
  stopTimers();
  if (progressTimer) event_free(progressTimer);
  if (closeTimer) event_free(closeTimer);
  if (reconnectTimer) event_free(reconnectTimer);
  if (deadlineTimer) event_free(deadlineTimer);
  if (workEvent) event_free(workEvent);
  progressTimer = closeTimer = reconnectTimer = deadlineTimer = workEvent = nullptr;
  if (worker) {
    worker->clientLoad.fetch_sub(1);
    worker->detachClient(this);
  }
  worker = nullptr;
}

// Ends the client's work when its worker goes away. The requests leave with requestDoneCb but
// without an error callback. unbind comes after them, as removeHead still counts on the worker;
// the idle flag lets the client be used again.
void HttpClient::Private::workerGone() {
  response.reset();
  closeConnection();
  while (!queue.empty()) removeHead();
  releaseWaiters(0, true);
  unbind();
  self->flags.fetch_or(HttpClient::kIdle);
}

// --- commands on the worker ---

void handleClientCommand(HttpClientWorkerThread *worker, ClientWorkerCommand *c) {
  auto *client = static_cast<HttpClient *>(c->target);
  HttpClient::Private *p = client->internals();
  // Runs on the worker's thread, so the cases may touch queue and connection without a lock.
  // c->result carries a failure back to the caller.
  switch (c->type) {
  case ClientWorkerCommand::kDisconnectClient:
  case ClientWorkerCommand::kDetachClient:
    // A client that is bound to another worker, or to none any more, is not touched.
    if (p->worker == worker) {
      p->abortQueue(true);
      p->stopTimers();
      if (c->type == ClientWorkerCommand::kDetachClient) p->unbind();
    }
    break;
  case ClientWorkerCommand::kTakeRequest: {
    worker->lock();
    const bool stopping = worker->isStopping();
    worker->unlock();
    if (stopping) {
      c->result = kErrShutdown;
      break;
    }
    const uint32_t f = client->flags.load();
    // Checked again although request() did so: the state may have changed between that check and
    // this thread.
    if (!(f & (HttpClient::kIdle | HttpClient::kPipelined))) {
      c->result = kErrState;
      break;
    }
    auto r = std::make_unique<QueuedRequest>();
    // The path is copied; the pointer belongs to the caller. In params[1] the low 8 bits hold the
    // method (0 or 2) and the bits above them the request kind.
    r->path = reinterpret_cast<const char *>(c->params[0]);
    r->flags = static_cast<unsigned>(c->params[1] >> 8);
    r->method = static_cast<int>(c->params[1] & 0xff);
    r->token = reinterpret_cast<ReqTokenGeneralType *>(c->params[2]);
    if (auto *body = reinterpret_cast<Buffer *>(c->params[3])) r->body.moveAssign(body);
    r->id = NetworkingContext::instance().nextRequestId();
    p->buildHeaderBlock(*r, false);
    const uint64_t id = r->id;
    if (!p->worker && p->pumpDownstream() && p->pumpHooks.attachToWorker)
      p->pumpHooks.attachToWorker(p->pumpSession, worker);
    // The first request binds the client, and it stays with this worker until it is detached or
    // the worker goes.
    if (!p->worker) {
      p->worker = worker;
      p->workEvent = event_new(worker->eventBase(), -1, 0, workCb, p);
      worker->clientLoad.fetch_add(1);
      worker->attachClient(p);
    }
    p->queue.push_back(std::move(r));
    worker->clientLoad.fetch_add(2);
    // params[4] holds the address of the caller's id variable, or zero. The id is written before
    // sendStep, so that a failure below can set it back to 0.
    if (auto **out = reinterpret_cast<uint64_t *>(c->params[4]) ? reinterpret_cast<uint64_t **>(&c->params[4]) : nullptr)
      **out = id;
    p->inTakeCommand = true;
    try {
      p->sendStep();
    } catch (Err &e) {
      // Only a connect that could not be started ends here; later failures go to the callbacks.
      // The fallback makes sure that a failure never looks like a zero result.
      c->result = e.code ? e.code : kErrConnect;
      if (c->params[4]) *reinterpret_cast<uint64_t *>(c->params[4]) = 0;
    }
    p->inTakeCommand = false;
    break;
  }
  case ClientWorkerCommand::kArmSessionTimers:
    if (p->worker == worker && p->pumpHooks.armTimedCallbacks) p->pumpHooks.armTimedCallbacks(p->pumpSession);
    break;
  // Done on the worker so that the request cannot finish between the look at the queue and the
  // entry in waiters. An id no longer in the queue counts as finished, and its event is set at
  // once.
  case ClientWorkerCommand::kWaitForCompletion: {
    const uint64_t id = c->params[0];
    auto *event = reinterpret_cast<OneShotEvent *>(c->params[1]);
    bool present = false;
    for (auto &q : p->queue) present |= q->id == id;
    const bool busy = !p->queue.empty() || !(client->flags.load() & HttpClient::kIdle);
    if ((id && present) || (!id && busy)) p->waiters.emplace_back(id, event);
    else event->set();
    break;
  }
  default: break;
  }
}

// --- HttpClient on the caller's thread ---

HttpClient::HttpClient() : p_(new Private()) {
  p_->self = this;
  // Without this, writing to a connection the peer has closed could end the whole process.
  Platform::ignoreSigpipeOnce();
}

HttpClient::~HttpClient() {
  // Must finish before the delete: afterwards no event of the worker's loop refers to this client
  // any more.
  runBusyCommand(2, ClientWorkerCommand::kDetachClient);
  delete p_;
}

bool HttpClient::onStoppingWorker() const {
  HttpClientWorkerThread *w = p_->worker;
  if (!w) return false;
  w->lock();
  const bool stopping = w->isStopping() || !w->isRunning();
  w->unlock();
  return stopping;
}

// Runs disconnect or detach on the worker and returns when it is done. Two callers at once take
// turns through busy.
void HttpClient::runBusyCommand(int bit, int type) {
  for (int attempt = 1;;) {
    p_->lock.enter();
    if (p_->busy.load() == 0) {
      p_->busy.store(bit);
      p_->lock.leave();
      break;
    }
    p_->lock.leave();
    Detail::spinStep(attempt, 0);
  }
  bool done = false;
  if (HttpClientWorkerThread *w = p_->worker) {
    ClientWorkerCommand c;
    c.type = type;
    c.target = this;
    // Posting from the worker to itself and waiting would block for good, as that thread is the
    // one to handle the command.
    if (w->getThreadId() == Platform::currentThreadId()) {
      handleClientCommand(w, &c); // on the worker itself (a pump's teardown)
      done = true;
    } else if (w->postCommand(&c)) {
      // The command lives on this stack, so the function may not return before the worker is done
      // with it.
      c.done.wait();
      done = true;
    }
  }
  if (!done) {
    // No worker to run it: the worker, if any, is gone and took the queue.
    p_->releaseWaiters(0, true);
  }
  p_->busy.store(0);
}

void HttpClient::disconnect() { runBusyCommand(1, ClientWorkerCommand::kDisconnectClient); }

// Modes build on each other: pipelined includes keep-alive. With an open connection one may go up
// from keep-alive to pipelined, but not down. As in the other setters, an error already in err
// makes the call return false unchanged.
pmbool HttpClient::setMode(Err &err, unsigned mode) {
  if (err.code) return false;
  const uint32_t f = flags.load();
  if (!(f & kIdle)) return PN_SET_ERROR(err, kErrState, "mode can only be changed on an idle object");
  const bool connected = (f & kConnected) != 0;
  uint32_t nf = f & ~(kKeepAlive | kPipelined);
  switch (mode) {
  case kClassic:
    if (connected && (f & (kKeepAlive | kPipelined)))
      return PN_SET_ERROR(err, kErrState, "downgrading to classic mode requres the connection to be closed");
    break;
  case kKeepAliveMode:
    if (connected && (f & kPipelined))
      return PN_SET_ERROR(err, kErrState, "downgrading from pipelined to keepalive mode requires a closed connection");
    nf |= kKeepAlive;
    break;
  case kPipelinedMode:
    if (connected && !(f & kKeepAlive))
      return PN_SET_ERROR(err, kErrState, "only keepalive mode can be upgraded to pipelined while connected");
    nf |= kKeepAlive | kPipelined;
    break;
  default: return PN_SET_ERROR(err, kErrInvalidArgument, "Incorrect mode selected: %d", static_cast<int>(mode));
  }
  flags.store(nf);
  return true;
}

pmbool HttpClient::setCallbacks(Err &err, const Callbacks &callbacks, void *userData) {
  if (err.code) return false;
  if (!callbacks.responseCompletedCb) return PN_SET_ERROR(err, kErrInvalidArgument, "responseCompletedCb cannot be null");
  if (!idleAndUnconnected())
    return PN_SET_ERROR(err, kErrState, "callbacks can only be set on an idle, unconnected client object");
  p_->cb = callbacks;
  p_->userData = userData;
  return true;
}

void HttpClient::clearCallbacks() { replaceCallbacks(Callbacks(), nullptr); }

// Unlike setCallbacks, this checks neither the state nor the completion callback. With empty
// callbacks request() refuses to start.
void HttpClient::replaceCallbacks(const Callbacks &callbacks, void *userData) {
  p_->cb = callbacks;
  p_->userData = userData;
}

void HttpClient::getCallbacks(Callbacks &callbacks, void *&userData) const {
  callbacks = p_->cb;
  userData = p_->userData;
}

pmbool HttpClient::setConnectionTimeout(Err &err, const timeval *timeout) {
  if (err.code) return false;
  // Null removes the time-out and, unlike setting one, is allowed in any state.
  if (!timeout) {
    p_->connTimeout = {-1, -1};
    return true;
  }
  if (!idleAndUnconnected())
    return PN_SET_ERROR(err, kErrState, "timeout can only be set on an idle, unconnected client object");
  p_->connTimeout = *timeout;
  return true;
}

pmbool HttpClient::getConnectionTimeout(timeval &timeout) const {
  timeout = p_->connTimeout;
  return p_->connTimeout.tv_sec >= 0;
}

pmbool HttpClient::setRequestTimeout(Err &err, const timeval *timeout) {
  // A null time-out returns false without putting an error into err.
  if (err.code || !timeout) return false;
  if (!idleAndUnconnected())
    return PN_SET_ERROR(err, kErrState, "request timeout can only be set on an idle, unconnected client object");
  p_->reqTimeout = *timeout;
  return true;
}

void HttpClient::getRequestTimeout(timeval &timeout) const { timeout = p_->reqTimeout; }

// Changes the bits named in mask and leaves the others: mask kNoRedirect with value 0 turns
// redirects on again. A value bit outside the mask is an error.
pmbool HttpClient::setExtraFlags(Err &err, unsigned mask, unsigned value) {
  if (err.code) return false;
  if (mask == 0) return true;
  if (mask & ~kNoRedirect)
    return PN_SET_ERROR(err, kErrInvalidArgument, "Unknown or unsupported flag passed in extras (permitted mask bits: 0x%x)",
                        static_cast<unsigned>(kNoRedirect));
  if (value & ~mask) return PN_SET_ERROR(err, kErrInvalidArgument, "extrasValue contains bits not set in the corresponding mask");
  if (!idleAndUnconnected()) return PN_SET_ERROR(err, kErrState, "flags can only be set on an idle, unconnected client object");
  flags.store((flags.load() & ~mask) | value);
  return true;
}

pmbool HttpClient::setSSLContext(Err &err, const ClientSSLConfiguration *configuration) {
  if (err.code) return false;
  if (!idleAndUnconnected()) return PN_SET_ERROR(err, kErrState, "SSL mode can only be set on an idle client object");
  // Just the pointer is kept, so the configuration has to live as long as the client may use it.
  p_->ssl = configuration;
  return true;
}

const ClientSSLConfiguration *HttpClient::getSSLContext() const { return p_->ssl; }

// Resolves the proxy's name right away and keeps the address, so later connects make no lookup for
// it.
pmbool HttpClient::setProxyServer(Err &err, const char *host, int port) {
  if (err.code) return false;
  if (!host) {
    p_->proxyPort = -1;
    return true;
  }
  if (port < 1 || port > 65535) return PN_SET_ERROR(err, kErrInvalidPort, "Port number %d is invalid", port);
  IPs ips = NetworkingContext::instance().DNSLookup(err, host, 0);
  if (!ips.count()) return false;
  p_->proxyIp = ips[0];
  p_->proxyPort = port;
  return true;
}

// ip works both ways: a nonzero address is used without a lookup, and an all-zero one is filled
// with the address found.
pmbool HttpClient::setServer(Err &err, const char *host, int port, IP *ip) {
  if (err.code || !host || port < 1) return false;
  if (!idleAndUnconnected()) return PN_SET_ERROR(err, kErrState, "setServer() only works on a disconnected HttpClient");
  if (port > 65535) return PN_SET_ERROR(err, kErrInvalidPort, "Port number %d is invalid", port);
  p_->ip = IP();
  // Cleared before the lookup: if that fails, request() refuses to run instead of going on to the
  // old server.
  p_->port = -1;
  const char *env = std::getenv("ZUNO_PELLAM_NETWORKING_NO_IPV6");
  const bool noV6 = env && std::atoi(env) != 0;
  bool have = false;
  if (ip) {
    bool nonZero = false;
    if (ip->isV4()) nonZero = ip->v4Bytes()[0] | ip->v4Bytes()[1] | ip->v4Bytes()[2] | ip->v4Bytes()[3];
    else
      for (uint16_t w : ip->words) nonZero |= w != 0;
    if (nonZero && (!noV6 || ip->isV4())) {
      p_->ip = *ip;
      have = true;
    }
  }
  if (!have) {
    // A host with "::" is an IPv6 literal and gets its own family value even when the environment
    // variable turns IPv6 off for names.
    const unsigned family = std::strstr(host, "::") ? 2u : noV6 ? 1u : 0u;
    IPs ips = NetworkingContext::instance().DNSLookup(err, host, family);
    if (!ips.count()) return false;
    p_->ip = ips[0];
    if (ip) *ip = ips[0];
  }
  p_->host = host;
  p_->port = port;
  p_->internal |= kReportConnInfo;
  return true;
}

pmbool HttpClient::setServerFromUrl(Err &err, const char *url, ZnUtils::CharString *path) {
  if (path) *path = ZnUtils::CharString();
  if (err.code) return false;
  if (!url || !*url) return PN_SET_ERROR(err, kErrInvalidArgument, "serverurl cannot be empty");
  bool tls = false;
  int def = 80;
  if (strncasecmp(url, "http://", 7) == 0) url += 7;
  else if (strncasecmp(url, "https://", 8) == 0) {
    url += 8;
    tls = true;
    def = 443;
  }
  const char *slash = std::strchr(url, '/');
  const size_t authLen = slash ? static_cast<size_t>(slash - url) : std::strlen(url);
  if (authLen == 0) return PN_SET_ERROR(err, kErrInvalidPort, nullptr);
  if (authLen > 260) return PN_SET_ERROR(err, kErrInvalidPort, "Maximum hostname/port characters exceeded");
  ZnUtils::CharString host;
  int port = -1;
  if (!parseServerWithPort(url, url + authLen, host, port))
    return PN_SET_ERROR(err, kErrInvalidPort, nullptr);
  if (port == -1) port = def;
  if (port < 1 || port > 65535) return PN_SET_ERROR(err, kErrInvalidPort, "Port number %d is invalid", port);
  // Brackets belong to the URL form of an IPv6 address; the host is stored without them, and
  // bracketedHost puts them back where a port may follow.
  if (!setServer(err, unbracketedHost(host.ptr()).c_str(), port, nullptr)) return false;
  if (tls && !setSSLContext(err, NetworkingContext::instance().getDefaultSSLConfig())) return false;
  if (slash && path) *path = ZnUtils::CharString(slash);
  return true;
}

// A request takes its copy of these headers when the worker accepts it, and reads them again when
// a redirect leads to another server.
pmbool HttpClient::setHeaders(Err &err, Headers &headers, pmbool copy) {
  if (err.code) return false;
  if (copy) p_->headers.copy(headers, true);
  else p_->headers.moveAssign(headers);
  return true;
}

Headers &HttpClient::getHeaders() { return p_->headers; }

// Checks what can be checked on the caller's thread, then has the worker take the request. True
// means that it was queued; how it ends is told by the callbacks.
pmbool HttpClient::request(Err &err, const char *path, RequestKind kind, ReqTokenGeneralType *token, Buffer *body,
                           ReqIDGeneralType **outId) {
  if (outId) *outId = nullptr;
  if (err.code) return false;
  if (p_->host.empty() || p_->port < 0)
    return PN_SET_ERROR(err, kErrNotInitialized, nullptr);
  const unsigned remote = p_->ssl ? (p_->ssl->options() & ClientSSLConfiguration::kRemoteTypeMask) : 0;
  // connectStep tries "TLS or plain" on direct connections only, so this configuration cannot go
  // together with a proxy.
  if (p_->proxyPort > 0 && remote == ClientSSLConfiguration::kRemoteTlsOrPlain)
    return PN_SET_ERROR(err, kErrInvalidArgument, nullptr);
  if (!token) return PN_SET_ERROR(err, kErrInvalidArgument, nullptr);
  if (!p_->cb.responseCompletedCb)
    return PN_SET_ERROR(err, kErrNotInitialized, nullptr);
  const unsigned bits = static_cast<unsigned>(kind);
  if (bits & 0x40) return PN_SET_ERROR(err, kErrNotImplemented, "TODO: implement");
  // The low six bits are the method; the bits above them travel along in the kind.
  const unsigned method = bits & 0x3f;
  const bool hasBody = body && !body->isEmpty();
  if (method != kGet && method != kPost)
    return PN_SET_ERROR(err, kErrInvalidArgument, nullptr);
  if (method == kGet && hasBody) return PN_SET_ERROR(err, kErrInvalidArgument, nullptr);
  // A POST needs a Buffer object, but that may be empty.
  if (method == kPost && !body) return PN_SET_ERROR(err, kErrInvalidArgument, nullptr);
  if (!path) return PN_SET_ERROR(err, kErrInvalidArgument, nullptr);
  // Nothing the caller gives may split the request line or a header.
  if (!*path || std::strpbrk(path, "\r\n \t")) return PN_SET_ERROR(err, kErrInvalidArgument, "invalid request path");
  for (auto it = p_->headers.enumerate(); !it.atEnd(); it.next())
    if (hasLineBreak(it.keyName()) || hasLineBreak(it.valueText()))
      return PN_SET_ERROR(err, kErrInvalidArgument, "header contains a line break");
  if (!(this->flags.load() & kKeepAlive) && remote == ClientSSLConfiguration::kRemoteTls)
    return PN_SET_ERROR(err, kErrInvalidArgument, nullptr);
  if (!(this->flags.load() & (kIdle | kPipelined)))
    return PN_SET_ERROR(err, kErrState, nullptr);
  uint64_t id = 0;
  ClientWorkerCommand c;
  c.type = ClientWorkerCommand::kTakeRequest;
  c.target = this;
  c.params[0] = reinterpret_cast<uintptr_t>(path);
  c.params[1] = (static_cast<uintptr_t>(bits) << 8) | (method == kPost ? 2u : 0u);
  c.params[2] = reinterpret_cast<uintptr_t>(token);
  c.params[3] = reinterpret_cast<uintptr_t>(body);
  c.params[4] = reinterpret_cast<uintptr_t>(&id);
  // The bound worker comes first, then the one from attachToWorker; with neither, the least loaded
  // worker is used.
  HttpClientWorkerThread *w = p_->worker ? p_->worker : p_->preferredWorker;
  if (w && w->getThreadId() == Platform::currentThreadId()) {
    // On the worker itself (a pump's sender): taken at once.
    handleClientCommand(w, &c);
    if (c.result) return PN_SET_ERROR(err, c.result, "(command rejected by worker thread)");
  } else if (w) {
    if (!w->postCommand(&c)) return PN_SET_ERROR(err, kErrShutdown, nullptr);
    // The command, the id and the caller's path are used by the worker until this returns.
    c.done.wait();
    if (c.result) return PN_SET_ERROR(err, c.result, "(command rejected by worker thread)");
  } else {
    if (!NetworkingContext::instance().postToLeastLoadedWorker(err, &c)) return false;
  }
  if (outId) *outId = reinterpret_cast<ReqIDGeneralType *>(static_cast<uintptr_t>(id));
  return true;
}

pmbool HttpClient::setPumpHooks(Err &err, unsigned role, const PumpClientHooks &hooks, void *session) {
  if (err.code) return false;
  if (role != kPumpMode && role != kPumpUpstream)
    return PN_SET_ERROR(err, kErrInvalidArgument, "pump role must be 0x%x or 0x%x", static_cast<unsigned>(kPumpMode),
                        static_cast<unsigned>(kPumpUpstream));
  if (!idleAndUnconnected() || p_->worker)
    return PN_SET_ERROR(err, kErrState, "pump hooks can only be set on an idle, unconnected client object");
  p_->pumpHooks = hooks;
  p_->pumpSession = session;
  // The two roles exclude each other, so the old one is cleared first. kPumpMode sends the
  // response bytes to the hooks instead of the body; either role switches the request deadline
  // off.
  flags.store((flags.load() & ~(kPumpMode | kPumpUpstream)) | role);
  return true;
}

pmbool HttpClient::attachToWorker(Err &err, HttpClientWorkerThread *worker) {
  if (err.code) return false;
  if (!worker) return PN_SET_ERROR(err, kErrInvalidArgument, "worker cannot be null");
  if (p_->worker && p_->worker != worker) return PN_SET_ERROR(err, kErrState, "client is bound to another worker");
  // Just a preference: the binding happens when the worker takes the first request.
  p_->preferredWorker = worker;
  return true;
}

HttpClientWorkerThread *HttpClient::boundWorker() const { return p_->worker; }

bool HttpClient::postArmTimedCallbacks() {
  HttpClientWorkerThread *w = p_->worker;
  if (!w) return false;
  // Nobody waits for this command, so it cannot live on the stack. destroyAfterHandling leaves the
  // delete to the worker; it is deleted here only when posting failed.
  auto *c = new ClientWorkerCommand();
  c->type = ClientWorkerCommand::kArmSessionTimers;
  c->target = this;
  c->destroyAfterHandling = 1;
  if (w->postCommand(c)) return true;
  delete c;
  return false;
}

// Returns once the worker has registered the event, not when the request is done. The event has to
// live until it is set. An id of null waits for the client to become idle.
void HttpClient::waitForRequestCompletion(ReqIDGeneralType *id, OneShotEvent *event) {
  event->reset();
  HttpClientWorkerThread *w = p_->worker;
  if (!w) {
    event->set();
    return;
  }
  ClientWorkerCommand c;
  c.type = ClientWorkerCommand::kWaitForCompletion;
  c.target = this;
  c.params[0] = reinterpret_cast<uintptr_t>(id);
  c.params[1] = reinterpret_cast<uintptr_t>(event);
  if (w->postCommand(&c)) {
    c.done.wait();
    return;
  }
  // The command was not accepted. Wait until the client is unbound or its worker is seen stopping,
  // then set the event here so that the caller is not left waiting.
  for (int attempt = 1; p_->worker && !onStoppingWorker();) Detail::spinStep(attempt, 100);
  event->set();
}

void HttpClient::waitForRequestCompletion(ReqIDGeneralType *id) {
  OneShotEvent event;
  waitForRequestCompletion(id, &event);
  event.wait();
}

void HttpClient::getResponseErrorText(unsigned code, int osError, ZnUtils::CharString &text) {
  text = ZnUtils::CharString();
  if (code == 0) return;
  static const char *const kTexts[] = {nullptr, "tcp error", "timeout", nullptr, "we closed the connection",
                                       "error in http protocol", "server disconnected unexpectedly", nullptr,
                                       "connection refused", "connection aborted"};
  // The low 12 bits hold the kind; the bits above them, such as where the error happened, are not
  // put into words. Kind 8 with OS error 111 gives "OS error 111; connection refused".
  const unsigned kind = code & 0xfff;
  char kindText[48]; // the longest text, "server disconnected unexpectedly", is 32 characters
  if (kind < 10 && kTexts[kind]) std::snprintf(kindText, sizeof kindText, "%s", kTexts[kind]);
  else std::snprintf(kindText, sizeof kindText, "err 0x%X", kind);
  // Large enough: "OS error ", a number of up to 11 characters and "; " make 22, and kindText adds
  // at most 47.
  char out[96];
  if (osError != 0 && osError != -1) std::snprintf(out, sizeof out, "OS error %d; %s", osError, kindText);
  else std::snprintf(out, sizeof out, "%s", kindText);
  text = ZnUtils::CharString(out);
}

} // namespace Pellam::Networking
