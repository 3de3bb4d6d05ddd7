#pragma once
// HttpClient: an asynchronous HTTP/1.1 client for one server (optionally
// through a proxy, optionally over TLS). Configuration happens on the
// caller's thread; all network work runs on one client worker thread of
// the context's pool, which also calls the callbacks. Modes: 1 classic (one
// request per connection), 2 keepalive, 3 pipelined.
//
// Safety rules: TLS with verification checks the chain and the host name;
// "accept self-signed" accepts only a certificate added to the
// configuration's trust store; only "TLS or plain" falls back to plain text
// (for a server that does not speak TLS); TLS through a proxy uses a
// CONNECT tunnel; an unclean TLS close is an error; redirects are bounded
// (kMaxRedirects), never go from https to http, and the caller's headers
// are not sent to another host.

#include <atomic>
#include <cstdint>
#include <sys/time.h>

struct evbuffer;

#include "pellam_address.h"
#include "pellam_buffer.h"
#include "pellam_headers.h"
#include "pellam_oneshotevent.h"
#include "znutils/core/CharString.h"

namespace Pellam::Networking {

class ClientSSLConfiguration;
class HttpClient;
class HttpClientWorkerThread;
struct HttpSyncResult;
struct ReqTokenGeneralType;

/// What the worker calls for a client that carries a message pump
/// session (all on the worker thread, session = the pointer given with the
/// hooks). The downstream client (kPumpMode) gets every hook; an upstream
/// client (kPumpUpstream) only the timed-callback one.
struct PumpClientHooks {
  /// The worker took the downstream request.
  void (*attachToWorker)(void *session, HttpClientWorkerThread *worker) = nullptr;
  /// A new HTTP chunk of the downstream response begins.
  void (*markDownstreamOpen)(void *session) = nullptr;
  /// n body bytes were read; the hook moves them out of data.
  void (*receiveDownstreamData)(void *session, evbuffer *data, size_t n) = nullptr;
  /// An HTTP chunk of the downstream response is complete; false fails
  /// the request, after failedDownstream has been called.
  pmbool (*processDownstreamData)(void *session) = nullptr;
  /// processDownstreamData returned false: the session is to end.
  void (*failedDownstream)(void *session) = nullptr;
  /// The downstream request ended (not cancelled), before requestDoneCb.
  void (*onDownstreamFinished)(void *session) = nullptr;
  /// Worker command 6 (postArmTimedCallbacks).
  void (*armTimedCallbacks)(void *session) = nullptr;
};
struct ReqIDGeneralType;

class PELLAM_API Response {
public:
  int32_t status = -1;
  uint32_t flags = 0; ///< bit 0: Content-Length present
  uint64_t contentLength = UINT64_MAX;
  Headers headers;
  uint64_t bytesReceived = 0;
  Buffer body;
  /// Moves the body received so far into out (a streaming sink may call it
  /// from the progress callback to keep memory flat).
  void getResponseData(Buffer &out) { out.appendBuf(body); }
};

class PELLAM_API HttpClient {
public:
  enum Flags : uint32_t { kKeepAlive = 0x1, kPipelined = 0x2, kIdle = 0x4, kConnected = 0x8, kNoRedirect = 0x10, kPumpMode = 0x100,
                        kPumpUpstream = 0x200 };
  enum Mode : unsigned { kClassic = 1, kKeepAliveMode = 2, kPipelinedMode = 3 };
  enum RequestKind : unsigned { kGet = 1, kPost = 2 };
  static constexpr int kMaxRedirects = 10;
  /// A response body held by the client (not drained by the progress
  /// callback) may not grow beyond this.
  static constexpr uint64_t kMaxHeldBody = 512ull << 20;

  struct Callbacks {
    struct RequestInfo {
      uint32_t structSize = sizeof(RequestInfo);
      HttpClient *client;
      uint64_t requestId;
      void *userData;
    };
    struct ProgressInfo {
      uint32_t structSize = sizeof(ProgressInfo);
      int32_t abortRequest = 0;
      int32_t percent = -1;
      uint64_t bytesReceived = 0;
    };
    struct ResponseErrorInfo {
      uint32_t code = 0;
      int32_t osError = 0;
      uint8_t keepRequest = 0;
      /// What failed, when known (the line or the limit of a protocol error,
      /// the refused redirect); valid during the callback only.
      const char *detail = nullptr;
    };
    struct ConnectionInfo {
      int32_t usesTls = 0;
      int32_t viaProxy = 0;
    };
    uint32_t structSize = sizeof(Callbacks);
    void (*requestDoneCb)(const RequestInfo *, ReqTokenGeneralType *token, bool connectionGone) = nullptr;
    void (*responseCompletedCb)(const RequestInfo *, ReqTokenGeneralType *token, Response *) = nullptr;
    void (*responseProgressCb)(const RequestInfo *, ReqTokenGeneralType *token, ProgressInfo *, Response *) = nullptr;
    void (*responseErrorCb)(const RequestInfo *, const ResponseErrorInfo *, ReqTokenGeneralType *token) = nullptr;
    void (*connectionInfoCb)(HttpClient *, void *userData, ReqTokenGeneralType *token, const ConnectionInfo *) = nullptr;
    void (*idleStateCb)(void *userData, bool idle) = nullptr;
    timeval progressInterval{1, 0};
  };

  /// Error kinds (low 12 bits of ResponseErrorInfo::code) and class bits.
  enum ErrorKind : uint32_t {
    kTcpError = 1, kTimeout = 2, kRequestObject = 3, kWeClosed = 4, kProtocol = 5, kServerGone = 6,
    kRefused = 8, kAborted = 9,
    kFromSocket = 0x1000, kAfterLastAttempt = 0x2000, kNotSent = 0x4000, kWhileReading = 0x8000,
  };

  HttpClient();
  ~HttpClient();
  HttpClient(const HttpClient &) = delete;
  HttpClient &operator=(const HttpClient &) = delete;

  pmbool setMode(Err &err, unsigned mode);
  pmbool setCallbacks(Err &err, const Callbacks &callbacks, void *userData);
  void getCallbacks(Callbacks &callbacks, void *&userData) const;
  pmbool setConnectionTimeout(Err &err, const timeval *timeout);
  pmbool getConnectionTimeout(timeval &timeout) const;
  pmbool setRequestTimeout(Err &err, const timeval *timeout);
  void getRequestTimeout(timeval &timeout) const;
  pmbool setExtraFlags(Err &err, unsigned mask, unsigned value);
  pmbool setSSLContext(Err &err, const ClientSSLConfiguration *configuration);
  const ClientSSLConfiguration *getSSLContext() const;
  pmbool setProxyServer(Err &err, const char *host, int port);
  pmbool setServer(Err &err, const char *host, int port, IP *ip);
  pmbool setServerFromUrl(Err &err, const char *url, ZnUtils::CharString *path);
  pmbool setHeaders(Err &err, Headers &headers, pmbool copy);
  Headers &getHeaders();
  /// Queues one request of `kind` (kGet, or kPost with a body buffer) for
  /// `path`; its answer comes to the callbacks with `token`. Every refusal
  /// keeps its code and says what was wrong.
  pmbool request(Err &err, const char *path, RequestKind kind, ReqTokenGeneralType *token, Buffer *body,
                 ReqIDGeneralType **outId);
  /// The same, waited for: the answer as a result the caller frees with
  /// HttpSyncResult::Delete, null after a refusal. Needs an idle client (no
  /// request in flight; a kept-alive connection may stay open, so calls can
  /// follow one another); the client's own callbacks are back afterwards.
  HttpSyncResult *requestSync(Err &err, const char *path, RequestKind kind, Buffer *body);
  /// Marks the client as a pump downstream (role kPumpMode) or upstream
  /// (kPumpUpstream) with the hooks to call; only on an idle, unconnected
  /// client. The hooks are copied.
  pmbool setPumpHooks(Err &err, unsigned role, const PumpClientHooks &hooks, void *session);
  /// Binds the client to this worker before its first request (a pump
  /// session's upstreams share the downstream's worker). A request made on
  /// the worker's own thread is taken there at once.
  pmbool attachToWorker(Err &err, HttpClientWorkerThread *worker);
  /// The worker the client is bound to (null before its first request).
  HttpClientWorkerThread *boundWorker() const;
  /// Posts worker command 6, which calls the armTimedCallbacks hook on the
  /// worker; false while the client has no worker or it does not run.
  bool postArmTimedCallbacks();
  void waitForRequestCompletion(ReqIDGeneralType *id);
  void waitForRequestCompletion(ReqIDGeneralType *id, OneShotEvent *event);
  void disconnect();
  /// Empty callbacks and no user data (any state).
  void clearCallbacks();
  void *getPerf() const { return nullptr; }
  static void getResponseErrorText(unsigned code, int osError, ZnUtils::CharString &text);
  static void getResponseErrorText(const Callbacks::ResponseErrorInfo &info, ZnUtils::CharString &text) {
    getResponseErrorText(info.code, info.osError, text);
  }

  /// True when bound to a worker that is stopping (the pool skips it).
  bool onStoppingWorker() const;

  std::atomic<uint32_t> flags{kKeepAlive | kIdle};
  struct Private;
  Private *internals() { return p_; }

private:
  bool idleAndUnconnected() const { return (flags.load() & (kIdle | kConnected)) == kIdle; }
  /// Sets the callbacks with no check of the state (requestSync, between
  /// requests of an idle client).
  void replaceCallbacks(const Callbacks &callbacks, void *userData);
  void runBusyCommand(int bit, int commandType);
  Private *p_;
};

/// Result of requestSync, owned by the caller (free with Delete).
struct PELLAM_API HttpSyncResult {
  uint32_t errorCode = 0;
  int32_t osError = 0;
  Headers headers;
  unsigned char *body = nullptr;
  int64_t bodySize = -1;
  int32_t status = 0;
  /// What failed, when known (see ResponseErrorInfo::detail).
  ZnUtils::CharString errorDetail;
  /// The error's text (HttpClient::getResponseErrorText); errorDetail says
  /// what failed.
  ZnUtils::CharString getUserErrorMsg() const;
  static void Delete(HttpSyncResult *&result);
};

/// A fixed set of clients configured together.
class PELLAM_API HttpClientPool {
public:
  HttpClientPool() = default;
  ~HttpClientPool() { destroy(); }
  HttpClientPool(const HttpClientPool &) = delete;
  HttpClientPool &operator=(const HttpClientPool &) = delete;
  pmbool initialize(int count);
  void destroy();
  HttpClient *findAvailable(int *index);
  HttpClient *waitAvailable(int *index);
  int count() const { return count_; }
  HttpClient *client(int index) { return index >= 0 && index < count_ ? &clients_[index] : nullptr; }

  pmbool setMode(Err &err, unsigned mode);
  pmbool setCallbacks(Err &err, const HttpClient::Callbacks &callbacks, void *userData);
  pmbool setExtraFlags(Err &err, unsigned mask, unsigned value);
  pmbool setRequestTimeout(Err &err, const timeval *timeout);
  pmbool setSSLContext(Err &err, const ClientSSLConfiguration *configuration);
  pmbool setHeaders(Err &err, Headers &headers, pmbool copy);
  pmbool setServer(Err &err, const char *host, int port, IP *ip);
  pmbool setProxyServer(Err &err, const char *host, int port);

private:
  HttpClient *clients_ = nullptr;
  int count_ = 0;
  int next_ = 0;
};

/// Wakes the pool waiters that wait for this client (called when it goes
/// idle).
void wakePoolWaiters(HttpClient *client);

} // namespace Pellam::Networking
