#pragma once
// What the HTTP server offers a message pump endpoint (kind Endpoint::kPump).
//
// A request below the endpoint's path whose last path component is
// "downstream" goes to handleDownstreamRequest (when the endpoint has a
// connect callback), "upstream" to handleUpstreamRequest; anything else,
// and a handler that returns false, is answered 500 "Invalid pump command".
// Handlers run on the worker thread of the request's connection and answer
// through the reply operations below. A connection tied to a session (its
// record's session link set) is handed to detachConnection when it ends,
// also at server shut-down. The write-done hook of a connection runs each
// time the connection's output has been written while a chunked reply is
// open. Everything here is called on the connection's worker.

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <sys/time.h>
#include <utility>

#include "pellam_buffer.h"
#include "pellam_headers.h"
#include "pellam_http_server.h"
#include "pellam_multipart.h"

struct evhtp_connection;
struct evhtp_request;
struct event;
struct event_base;

namespace Pellam::Networking {

class ServerConnection;
struct ServerWorker;

/// One accepted connection of the server.
struct ServerConnectionRecord {
  evhtp_connection *connection = nullptr;
  ServerConnection *gate = nullptr;
  ServerWorker *worker = nullptr;
  PumpEndpointBase *endpoint = nullptr; ///< endpoint link, set by the pump
  void *session = nullptr;              ///< session link, set by the pump
  void (*onWrite)(ServerConnectionRecord *record, void *arg) = nullptr;
  void *onWriteArg = nullptr;
};

/// One request routed to a pump endpoint, with the headers of its reply.
class PumpRequestRecord {
public:
  PumpRequestRecord(evhtp_request *request, PumpEndpointBase *endpoint) : request_(request), endpoint_(endpoint) {}
  /// Value of a query key (name without regard to case); "" without value,
  /// null when absent. A key given twice yields its last occurrence.
  const char *getUrlParam(const char *name) const;
  /// The path after the endpoint path (compared without regard to case);
  /// empty when the path does not start with it.
  ZnUtils::CharString getUrlExtensions() const;
  const char *method() const;
  bool isPost() const;
  Headers &requestHeaders();
  Headers &responseHeaders() { return response_; }
  bool isSsl() const;
  /// Moves the request body out.
  Buffer takeBody();
  evhtp_request *request() const { return request_; }

private:
  evhtp_request *request_;
  PumpEndpointBase *endpoint_;
  IncomingRequestInfo incoming_; ///< the request-header cache
  Headers response_;
};


/// Worker record of the server: one per worker thread.
struct ServerWorker {
  ServerWorker() = default;
  ServerWorker(const ServerWorker &) = delete;
  ServerWorker &operator=(const ServerWorker &) = delete;
  ~ServerWorker();
  HttpServer *server = nullptr;
  void *thread = nullptr; ///< libevhtp's worker thread
  event_base *base = nullptr;
  uint64_t threadId = 0;
  std::atomic<int> load{0};
  std::atomic<bool> closeDone{false};
  std::atomic<int> pendingPosted{0};
  /// Set while the server stops.
  bool stopping() const;
  std::map<evhtp_connection *, ServerConnectionRecord *> connections; ///< worker only
  /// Tasks handed to this worker by other threads (and by itself): queued
  /// under postLock and run in order by postEvent's callback on the worker.
  /// libevhtp's own deferral writes each task into a socket that refuses
  /// it once full, and a refused task was lost; this queue has no such
  /// limit and its one event is made active however often it is asked.
  using Task = void (*)(ServerWorker &worker, void *arg);
  std::mutex postLock;
  std::deque<std::pair<Task, void *>> postQueue;
  event *postEvent = nullptr;
};

/// Queues task(worker, arg) to run on the worker's thread; never refused.
void deferToWorker(ServerWorker &worker, ServerWorker::Task task, void *arg);

/// A message posted to every server worker (postToAllWorkers): run on each
/// worker, complete after the last one, then deleted.
struct RefCountedPostedMessage {
  virtual ~RefCountedPostedMessage() = default;
  virtual void run(ServerWorker &worker) = 0;
  virtual void complete() = 0;
  std::atomic<int> count{0};
  uint32_t state = 0;
};

/// The rule for a pump endpoint's path (both ends use it): begins and ends
/// with "/" and holds something other than "/".
pmbool validatePumpEndpoint(Err &err, const char *path);

// Reply operations (on the connection's worker).
/// Adds the record's response headers to the reply.
void pumpCopyResponseHeaders(PumpRequestRecord &request);
void pumpReplyText(PumpRequestRecord &request, int status, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
/// Starts a chunked reply with the response headers; the connection's read
/// time-out is lifted (a downstream stays open while the client is silent).
void pumpReplyStartChunked(PumpRequestRecord &request, int status);
/// Sends the Buffer's bytes as one HTTP chunk (the Buffer is emptied).
void pumpReplySendChunk(evhtp_request *request, Buffer &chunk);
void pumpSetOnWriteHook(ServerConnectionRecord &connection, void (*hook)(ServerConnectionRecord *, void *), void *arg);
/// Frees a connection (deferred to after the running hook).
void pumpFreeConnection(ServerConnectionRecord &connection);
/// Snapshot of a worker's connection records (worker only).
void pumpWorkerConnections(ServerWorker &worker, ServerConnectionRecord **out, int capacity, int &count);
/// Posts to every worker of the server; with no workers the message is
/// completed and deleted at once.
void postToAllWorkers(HttpServer &server, RefCountedPostedMessage *message);
/// Draws a non-zero identifier from the server's generator, seeded from
/// the system's secure random source (under the server's identifier lock,
/// which the caller may hold already: it is recursive).
uint64_t drawServerId(HttpServer &server);
void lockServerIds(HttpServer &server);
void unlockServerIds(HttpServer &server);

} // namespace Pellam::Networking
