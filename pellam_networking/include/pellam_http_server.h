#pragma once
// HttpServer: HTTP/1.1 (optionally TLS) on one or more listening addresses.
// One acceptor thread runs the listening sockets; each address has its own
// libevhtp server with a pool of worker threads that run the connections.
// Requests are routed by path prefix to endpoints; an endpoint with an empty
// path is the default endpoint; anything else gets 404.
//
// Limits (against slow or hostile peers): request bodies of at most
// kMaxBodyBytes, at most kMaxHeaderCount headers, the whole head of a
// request within kIoTimeoutMs, a minimum body rate, and a read / write idle
// time-out of kIoTimeoutMs while a request is answered. Requests are read
// and framed by the server's own reader before libevhtp sees them
// (pellam_networking_private/ServerConnection.h).

#include <atomic>
#include <cstdint>
#include <sys/time.h>

#include "pellam_address.h"
#include "pellam_buffer.h"
#include "pellam_headers.h"
#include "pellam_threads.h"
#include "pellam_eventloop.h"
#include "znutils/core/CharString.h"

struct evhtp;
struct evhtp_request;

namespace Pellam::Networking {

class HttpServer;
class ServerSSLConfiguration;
class SimpleHttpRequest;
struct ServerConnectionRecord;
class PumpRequestRecord;

class PELLAM_API Endpoint {
public:
  enum Flags : uint32_t { kSimple = 0x1, kDefault = 0x2, kPump = 0x4, kChunked = 0x8 };
  Endpoint(const char *path, void *userData, uint32_t flags) : path(path), userData(userData), flags(flags) {}
  virtual ~Endpoint() = default;
  ZnUtils::CharString path;
  Endpoint *next = nullptr;
  HttpServer *server = nullptr;
  void *userData;
  uint32_t flags;
};

class PELLAM_API SimpleHttpEndpoint : public Endpoint {
public:
  struct Callbacks {
    uint32_t structSize = sizeof(Callbacks);
    /// The status to reply with, or negative to decline.
    int (*requestCb)(SimpleHttpRequest *request, void *userData) = nullptr;
    short (*postponedCb)(SimpleHttpRequest *request, void *userData, void *postponeData) = nullptr;
    void (*postponeAbandonedCb)(SimpleHttpRequest *request, void *userData, void *postponeData) = nullptr;
  };
  SimpleHttpEndpoint(const char *path, void *userData) : Endpoint(path, userData, kSimple) {}
  Callbacks callbacks;
};

/// Base of message pump endpoints (kind kPump): the server hands requests
/// below the path whose last component is "downstream" or "upstream" to
/// the handlers, and a connection tied to a session back when it ends
/// (pellam_networking_private/PumpServerHooks.h has the records).
class PELLAM_API PumpEndpointBase : public Endpoint {
public:
  PumpEndpointBase(const char *path, void *userData) : Endpoint(path, userData, kPump) {}
  virtual bool hasConnectCallback() const = 0;
  virtual bool handleDownstreamRequest(ServerConnectionRecord &connection, PumpRequestRecord &request) = 0;
  virtual bool handleUpstreamRequest(ServerConnectionRecord &connection, PumpRequestRecord &request) = 0;
  /// The connection tied to a session ends (or the server shuts down).
  virtual void detachConnection(void *session, ServerConnectionRecord &connection) = 0;
};

struct MultipartForm;

class PELLAM_API SimpleHttpRequest {
public:
  using MultipartForm = Networking::MultipartForm;
  enum Flags : int32_t { kAbort = 0x1, kPostponeRequested = 0x2, kPostponed = 0x4 };
  enum UrlForm : int32_t { kFullPath = 0, kAfterEndpoint = 1 };
  const char *getMethod() const;
  ZnUtils::CharString getUrl(int form) const;
  /// Value of a query parameter (name without regard to case); "" without
  /// value, null when absent.
  const char *getQueryParam(const char *name) const;
  /// Moves the whole request body out (a second call yields nothing).
  Buffer getRequestBody();
  /// The request's headers, pointing into the server's own texts (gathered
  /// on the first call, or by isMultipartForm).
  Headers &requestHeaders();
  Headers &responseHeaders();
  /// 0 when out is null or the request is not multipart/form-data; 2 when
  /// its headers are malformed or its body does not parse (out null); 1
  /// with the form, parsed once from the request body and kept with the
  /// request (later calls give the same form).
  unsigned isMultipartForm(const MultipartForm **out);
  void writeResponse(Buffer &buffer);
  void writeResponse(const unsigned char *data, int length);
  void writeTextResponse(const char *text);
  /// Appends length bytes of an open file from offset without copying them
  /// (sent with sendfile where the connection allows); the descriptor
  /// belongs to the reply from then on and is closed after it. False (and
  /// the descriptor closed) when it cannot be added.
  pmbool writeFileResponse(int fd, int64_t offset, int64_t length);
  void postponeResponse(const timeval &delay, void *data);
  void abortThisConnection() { flags |= kAbort; }
  pmbool serverShutdownPending() const;

  int32_t flags = 0;
  evhtp_request *request = nullptr;
  struct Private;
  Private *p = nullptr;
};

class PELLAM_API HttpServer : public LongLivedThread, public IEventLoopThread {
public:
  static constexpr uint64_t kMaxBodyBytes = 64ull << 20;
  static constexpr int kMaxHeaderCount = 100;
  static constexpr int kIoTimeoutMs = 30000;
  static constexpr int kAutoPortFirst = 45000;
  static constexpr int kAutoPortLast = 42000;

  struct ListeningAt {
    evhtp *server = nullptr;
    uint32_t flags = 0; ///< 0x1 bound, 0x2 IPv6 entry skipped (port taken)
    int32_t port = -1;  ///< -1: choose a free port
    IP address;
  };
  struct ServerSettings {
    int32_t threadsPerAddress = 0; ///< 0 = 4
    int32_t count = 0;
    ListeningAt *entries = nullptr;
    ServerSSLConfiguration *ssl = nullptr;
    int32_t ipv6MayFail = 0;
  };
  enum StopFlags : unsigned { kStopHard = 0x1, kStopFromDestructor = 0x2 };

  HttpServer();
  ~HttpServer() override;
  pmbool addEndpoint(Err &err, Endpoint *endpoint);
  void destroyAllEndpoints();
  pmbool start(Err &err, const ServerSettings &settings);
  void stop(unsigned flags);
  int getListeningOn(const ListeningAt *&entries) const;
  Endpoint *endpoints() const { return endpoints_; }
  pmbool isSsl() const;
  int stopMode() const { return stopMode_.load(); }
  bool isRunning() const { return running_.load() != 0; }

  EventLoopEngine *getEventLoopEngine() override;
  pmbool notificationReceived(int command, int value, uint64_t payload) override;

  struct Private;
  Private *internals() { return p_; }

protected:
  pmbool initialize(Err &err, void *arg) override;
  void run() override;

private:
  bool listenSetup(Err &err, const ServerSettings &settings);
  void cleanup();
  Endpoint *endpoints_ = nullptr;
  std::atomic<int> running_{0};
  std::atomic<int> stopMode_{0};
  Private *p_;
};

} // namespace Pellam::Networking
