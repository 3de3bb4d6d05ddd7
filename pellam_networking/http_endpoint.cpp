// HttpServer: acceptor thread, one libevhtp server and worker pool per
// listening address, routing to endpoints, postponement and 404.
#include "pellam_http_server.h"

#include <arpa/inet.h>
#include <cstring>
#include <strings.h>
#include <evhtp/evhtp.h>
#include <evhtp/sslutils.h>
#include <evhtp/thread.h>
#include <event2/bufferevent.h>
#include <event2/event.h>
#include <memory>
#include <mutex>
#include <openssl/rand.h>
#include <cstdarg>
#include <netinet/in.h>
#include <map>
#include <unistd.h>
#include <vector>

#include "pellam_context.h"
#include "pellam_debug.h"
#include "pellam_multipart.h"
#include "pellam_oneshotevent.h"
#include "pellam_networking_private/PumpServerHooks.h"
#include "pellam_networking_private/ServerConnection.h"
#include "pellam_networking_private/WorkEvents.h"
#include "pellam_ssl.h"
#include "platform/Platform.h"
#include "pellam_networking_private/SpinWait.h"

namespace {
constexpr const char *kPnSourceFile = "http_endpoint.cpp";
}

namespace Pellam::Networking {

namespace {

/// Files from this size on go out with sendfile (smaller ones are read).
constexpr int64_t kSendfileMinBytes = 64 * 1024;

// The reader's default limits are the server's published ones.
static_assert(RequestLimits{}.maxBody == HttpServer::kMaxBodyBytes);
static_assert(RequestLimits{}.maxHeaders == HttpServer::kMaxHeaderCount);
static_assert(RequestLimits{}.headTimeoutMs == HttpServer::kIoTimeoutMs);

// All hooks go through libevhtp's one generic hook type, so the compiler no longer checks the
// signature. The function passed must have the exact parameters that libevhtp uses for the hook it
// is set under.
template <typename F> evhtp_hook asHook(F fn) { return reinterpret_cast<evhtp_hook>(reinterpret_cast<void *>(fn)); }

} // namespace

// State of one request at a simple endpoint. runSimple makes it together with the request object
// and freeRequest deletes both, either when the endpoint declines or when libevhtp ends the
// request.
struct SimpleHttpRequest::Private {
  SimpleHttpEndpoint *endpoint = nullptr;
  ServerWorker *worker = nullptr;
  // Given to postponeResponse and handed back to whichever follows: postponedCb when the timer
  // fires, or postponeAbandonedCb when the request ends first.
  void *postponeData = nullptr;
  // Made by the first postponement and reused by later ones of the same request.
  event *timer = nullptr;
  // Collected here while the handler runs; replyWith copies them into libevhtp's list just before
  // the head is made.
  Headers response;
  IncomingRequestInfo incoming; ///< the request-header cache
  // Set once the body has been parsed. The body has then moved into the form, so later calls must
  // return this object and cannot parse again.
  std::unique_ptr<MultipartForm> form;
  bool formRefused = false; ///< the body was looked at and is no form
  Buffer body;
};

struct HttpServer::Private {
  // The limits carry a pointer to the counter, so every connection given these limits at accept
  // counts against one number for the whole server. This object must therefore stay at its
  // address.
  Private() { limits.bodiesHeld = &bodiesHeld; }
  // A copy of the caller's settings. In flags, bit 1 marks an address that is listening and bit 2
  // an IPv6 address whose port was in use; an automatic port is replaced by the one found.
  std::vector<ListeningAt> entries;
  // Keeps start and stop from overlapping. A stop from the destructor does not take it.
  Platform::CriticalSection startStop;
  // Reset by listenSetup and set as the last act of run; stop waits for it.
  OneShotEvent stopped;
  EventLoopEngine engine;
  event_base *base = nullptr;
  ServerSSLConfiguration *ssl = nullptr;
  // Guards the list below, which workers join and leave on their own threads while other threads
  // post to them.
  std::mutex workersLock;
  std::vector<ServerWorker *> workers;
  int threads = 4;
  // True while there is nothing to release, so that cleanup can be called from several places and
  // works once for each start.
  bool cleanedUp = true;
  RequestLimits limits;
  std::atomic<uint64_t> bodiesHeld{0}; ///< what the connections' readers hold of bodies
  Platform::CriticalSection idLock;
  uint64_t idState = 0;
};

namespace {

// The aux pointer is set by onWorkerInit and cleared by onWorkerExit. Null therefore also means a
// thread that was refused because the server was stopping.
ServerWorker *workerOf(evhtp_connection_t *c) {
  return c && c->thread ? static_cast<ServerWorker *>(evthr_get_aux(c->thread)) : nullptr;
}

// Both trailing ones make libevhtp copy the name and the value, so the Headers object may go away
// before the answer is written. Entries without a name are skipped and a missing value is sent as
// an empty one.
void addReplyHeaders(evhtp_request_t *req, const Headers &h) {
  for (auto it = h.enumerate(); !it.atEnd(); it.next()) {
    const char *name = it.keyName();
    if (!name || !*name) continue;
    evhtp_headers_add_header(req->headers_out, evhtp_header_new(name, it.valueText() ? it.valueText() : "", 1, 1));
  }
}

// Looks in the worker's connection map without a lock, so it belongs on that worker's thread. Null
// when the connection has no worker or no record.
ServerConnection *gateOf(evhtp_request_t *req) {
  evhtp_connection_t *c = evhtp_request_get_connection(req);
  ServerWorker *w = workerOf(c);
  if (!w) return nullptr;
  auto it = w->connections.find(c);
  return it == w->connections.end() ? nullptr : it->second->gate;
}

// Null once onConnectionFini has taken the connection out of the map. Like gateOf, it takes no
// lock.
ServerConnectionRecord *recordOf(evhtp_connection_t *c) {
  ServerWorker *w = workerOf(c);
  if (!w) return nullptr;
  auto it = w->connections.find(c);
  return it == w->connections.end() ? nullptr : it->second;
}

/// The answer's own headers (a handler's, a pump's) ask to close.
bool answerSaysClose(evhtp_request_t *req) {
  evhtp_kv_t *kv;
  // The whole list is walked because a handler may have added several Connection headers, and a
  // close in any of them counts.
  TAILQ_FOREACH(kv, req->headers_out, next) {
    if (kv->key && kv->val && strcasecmp(kv->key, "Connection") == 0 && listsOption(kv->val, "close")) return true;
  }
  return false;
}

void setKeepAlive(evhtp_request_t *req, bool on) {
  if (on) req->flags |= EVHTP_REQ_FLAG_KEEPALIVE;
  else req->flags &= static_cast<uint16_t>(~EVHTP_REQ_FLAG_KEEPALIVE);
}

// Sends an answer (send makes its head) with exactly one Connection header:
// "close" when the connection ends after it (the server, the request or
// the answer's own headers ask for that), else "keep-alive". libevhtp
// writes one of its own from the request's keep-alive flag ("keep-alive"
// for HTTP/1.0 with it, "close" for HTTP/1.1 without), so the flag is set
// to keep it silent while the head is made. Afterwards the flag stays set,
// so that libevhtp keeps the connection: its gate ends it after an answer
// that says close, once the peer has read it.
template <typename Send> void sendAnswer(evhtp_request_t *req, bool serverCloses, Send send) {
  ServerConnection *gate = gateOf(req);
  // Decided before the loop below removes the Connection headers, since answerSaysClose reads
  // them.
  const bool ends = serverCloses || closeAfterCurrent(gate) || answerSaysClose(req);
  while (evhtp_kv_t *kv = evhtp_kvs_find_kv(req->headers_out, "Connection"))
    evhtp_header_rm_and_free(req->headers_out, kv);
  // The zeros tell libevhtp to keep the pointers without copying, which is fine for string
  // literals: they live as long as the program.
  evhtp_headers_add_header(req->headers_out, evhtp_header_new("Connection", ends ? "close" : "keep-alive", 0, 0));
  setKeepAlive(req, req->proto != EVHTP_PROTO_10);
  send();
  if (ends) closeAfterAnswer(gate);
  // With a gate, the gate does the closing and the flag stays set. Without one nobody else would
  // end the connection, so for a closing answer the flag is cleared and libevhtp closes it itself.
  setKeepAlive(req, !ends || gate);
}

void sendReply(evhtp_request_t *req, int status, bool serverCloses = false) {
  sendAnswer(req, serverCloses, [&] { evhtp_send_reply(req, static_cast<evhtp_res>(status)); });
}

/// True for a value that can stand in a header line (no control bytes but
/// tab).
bool fitsHeaderLine(const char *value) {
  // Bytes are compared unsigned. As a signed char, a UTF-8 byte such as 0xC3 would be negative and
  // be refused as below 0x20; here it passes, while CR (0x0D) does not.
  for (const unsigned char *c = reinterpret_cast<const unsigned char *>(value); *c; ++c)
    if ((*c < 0x20 && *c != '\t') || *c == 0x7f) return false;
  return true;
}

// On a TLS connection: libevhtp's X-SSL-* headers of the peer certificate
// and the cipher. A value that does not fit one header line is left out:
// libevhtp gives the PEM of a certificate folded into continuation lines
// (CR LF and a tab before each of its lines), which a sender must not
// generate.
void addSslHeaders(evhtp_request_t *req) {
  evhtp_connection_t *c = evhtp_request_get_connection(req);
  if (!c || !c->ssl) return;
  // The headers go into a list of their own first, so that each value can be checked before it
  // reaches the answer.
  evhtp_headers_t *found = evhtp_headers_new();
  if (!found) return;
  htp_sslutil_add_xheaders(found, c->ssl, HTP_SSLUTILS_XHDR_ALL);
  // Copied with the two ones, because the temporary list and its strings are freed right after the
  // loop.
  for (evhtp_kv_t *kv = TAILQ_FIRST(found); kv; kv = TAILQ_NEXT(kv, next))
    if (kv->key && kv->val && fitsHeaderLine(kv->val))
      evhtp_headers_add_header(req->headers_out, evhtp_header_new(kv->key, kv->val, 1, 1));
  evhtp_headers_free(found);
}

/// The request's Host when it reads as a host name or address with an
/// optional port; anything else is not echoed into an answer.
const char *echoableHost(evhtp_request_t *req) {
  const char *host = evhtp_header_find(req->headers_in, "Host");
  if (!host || !*host || std::strlen(host) > 261) return nullptr;
  for (const char *c = host; *c; ++c) {
    // The loop ends at the terminator, so strchr is never asked for a zero byte, which it would
    // find in any string. One character outside the set, a space or an angle bracket for example,
    // rejects the whole value.
    const bool ok = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') ||
                    std::strchr("-._:[]%", *c) != nullptr;
    if (!ok) return nullptr;
  }
  return host;
}

void sendNotFound(evhtp_request_t *req) {
  if (const char *host = echoableHost(req)) {
    evbuffer_add_printf(req->buffer_out, "Host %s: 404 Not found\r\n", host);
  } else {
    evbuffer_add_printf(req->buffer_out, "404 Not found\r\n");
  }
  // Has to come before sendReply, which makes the head from headers_out.
  addSslHeaders(req);
  sendReply(req, 404, true);
}

void freeRequest(SimpleHttpRequest *r) {
  // Freeing the event also cancels it if it is still pending, so onPostponeTimer cannot run with a
  // deleted request.
  if (r->p->timer) event_free(r->p->timer);
  delete r->p;
  delete r;
}

void replyWith(SimpleHttpRequest *r, int status) {
  evhtp_request_t *req = r->request;
  addReplyHeaders(req, r->p->response);
  addSslHeaders(req);
  // A chunked endpoint sends head, body and end mark separately; otherwise libevhtp sends
  // everything in buffer_out as one reply.
  if (r->p->endpoint->flags & Endpoint::kChunked) {
    sendAnswer(req, false, [&] { evhtp_send_reply_chunk_start(req, static_cast<evhtp_res>(status)); });
    // In chunked coding a chunk of length zero ends the body, so an empty body sends no chunk and
    // goes straight to the end mark.
    if (evbuffer_get_length(req->buffer_out)) {
      evbuffer *chunk = evbuffer_new();
      evbuffer_add_buffer(chunk, req->buffer_out);
      evhtp_send_reply_chunk(req, chunk);
      evbuffer_free(chunk);
    }
    evhtp_send_reply_chunk_end(req);
  } else {
    sendReply(req, status);
  }
}

// Runs when libevhtp drops the request, after an answer as well as when the connection goes away.
// If kPostponed is still set, the timer never got to run, and the endpoint is told so that it can
// release its postponeData. The request object is gone afterwards.
evhtp_res onRequestFini(evhtp_request_t *, void *arg) {
  auto *r = static_cast<SimpleHttpRequest *>(arg);
  if (r->flags & SimpleHttpRequest::kPostponed) {
    r->flags &= ~SimpleHttpRequest::kPostponed;
    if (r->p->endpoint->callbacks.postponeAbandonedCb)
      r->p->endpoint->callbacks.postponeAbandonedCb(r, r->p->endpoint->userData, r->p->postponeData);
  }
  freeRequest(r);
  return EVHTP_RES_OK;
}

void deferredConnectionFree(void *arg) { evhtp_connection_free(static_cast<evhtp_connection_t *>(arg)); }

// --- pump endpoints ---

/// The last component of a path ("" for a path ending in "/").
const char *lastComponent(const char *path) {
  // For example "/chat/downstream" gives "downstream", and a path without any slash is returned
  // whole.
  const char *slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

evhtp_res onPumpRequestFini(evhtp_request_t *, void *arg) {
  delete static_cast<PumpRequestRecord *>(arg);
  return EVHTP_RES_OK;
}

// Picks the direction from the last path component: "/chat/upstream" goes to
// handleUpstreamRequest. A downstream also needs a connect callback. Any other ending, a missing
// record or a handler that returns false is answered with 500.
void runPump(PumpEndpointBase *ep, evhtp_request_t *req, const char *path) {
  ServerConnectionRecord *record = recordOf(evhtp_request_get_connection(req));
  const char *last = lastComponent(path);
  const bool down = std::strcmp(last, "downstream") == 0 && ep->hasConnectCallback();
  const bool up = std::strcmp(last, "upstream") == 0;
  if (record && (down || up)) {
    auto *r = new PumpRequestRecord(req, ep);
    // Set before the handler runs, so that the record is deleted with the request whether the
    // handler accepts, declines or answers much later.
    evhtp_request_set_hook(req, evhtp_hook_on_request_fini, asHook(onPumpRequestFini), r);
    if (down ? ep->handleDownstreamRequest(*record, *r) : ep->handleUpstreamRequest(*record, *r)) return;
    // Declined: answered below; the record goes with the request.
  }
  // A handler that declined may already have written something, which must not be mixed into the
  // error text.
  evbuffer_drain(req->buffer_out, evbuffer_get_length(req->buffer_out));
  evbuffer_add_printf(req->buffer_out, "Invalid pump command");
  sendReply(req, 500);
}

struct DeferredFree {
  ServerWorker *worker;
  evhtp_connection_t *connection;
};

void deferredRecordFree(void *arg) {
  // Owning the argument here releases it on both paths, whether or not the connection is still
  // there.
  std::unique_ptr<DeferredFree> d(static_cast<DeferredFree *>(arg));
  // Freed only when it is still one of the worker's connections.
  if (d->worker->connections.count(d->connection)) evhtp_connection_free(d->connection);
}

void postedTask(ServerWorker &w, void *arg) {
  auto *message = static_cast<RefCountedPostedMessage *>(arg);
  message->run(w);
  // Lowered only after the message has run: closeAllTask takes a zero here as leave to free the
  // connections that messages may use.
  w.pendingPosted.fetch_sub(1);
  // fetch_sub returns the value before the subtraction. With three workers they see 3, 2 and 1,
  // and the one that sees 1 is the last, so it alone completes and deletes the message.
  if (message->count.fetch_sub(1) == 1) {
    message->complete();
    delete message;
  }
}

// Handles the outcome of requestCb or postponedCb; true when the request was
// answered or closed.
void finishCallback(SimpleHttpRequest *r, int status, bool fromTimer);

void onPostponeTimer(evutil_socket_t, short, void *arg) {
  auto *r = static_cast<SimpleHttpRequest *>(arg);
  if (!(r->flags & SimpleHttpRequest::kPostponed)) return;
  // Cleared before the callback, because from here on the request counts as taken up again. If it
  // ends now, onRequestFini does not report it as abandoned as well.
  r->flags &= ~SimpleHttpRequest::kPostponed;
  // Used when the endpoint postponed a request but has no postponedCb to finish it.
  int status = 500;
  if (r->p->endpoint->callbacks.postponedCb)
    status = r->p->endpoint->callbacks.postponedCb(r, r->p->endpoint->userData, r->p->postponeData);
  finishCallback(r, status, true);
}

// Looks at the flags before the status: a requested postponement wins, then an abort, and only
// then is the status sent. fromTimer says that the request is already paused and that no libevhtp
// hook is running above us.
void finishCallback(SimpleHttpRequest *r, int status, bool fromTimer) {
  evhtp_request_t *req = r->request;
  if (r->flags & SimpleHttpRequest::kPostponeRequested) {
    // The wish made by postponeResponse during the callback becomes the waiting state, which
    // onPostponeTimer and onRequestFini test.
    r->flags = (r->flags & ~SimpleHttpRequest::kPostponeRequested) | SimpleHttpRequest::kPostponed;
    // A request postponed again from the timer is still paused from the first time.
    if (!fromTimer) evhtp_request_pause(req);
    return;
  }
  if (r->flags & SimpleHttpRequest::kAbort) {
    // The connection is freed after the hook that runs us has returned.
    evhtp_connection_t *c = evhtp_request_get_connection(req);
    // From the timer the connection can be freed at once. This also ends the request and deletes
    // r, so nothing may touch it afterwards.
    if (fromTimer) {
      evhtp_connection_free(c);
    } else {
      // Paused so that libevhtp does not go on with the request until the deferred task frees its
      // connection.
      evhtp_request_pause(req);
      deferOnLoop(r->p->worker->base, deferredConnectionFree, c);
    }
    return;
  }
  if (fromTimer) evhtp_request_resume(req);
  // Only a postponed callback can bring a negative status here, since runSimple has already taken
  // one from a first callback as declining. By now no other endpoint can be tried, so it becomes a
  // 500.
  if (status < 0) status = 500;
  replyWith(r, status);
}

// Returns the first endpoint in the list whose path is a prefix of the request's, not the longest
// one. If "/a" was added before "/a/b", it also takes "/a/b/c". Endpoints with an empty path match
// nothing here and come back through defaultEp.
Endpoint *findEndpoint(Endpoint *list, const char *path, Endpoint **defaultEp) {
  const size_t len = std::strlen(path);
  *defaultEp = nullptr;
  Endpoint *found = nullptr;
  for (Endpoint *e = list; e; e = e->next) {
    const size_t n = e->path.length();
    if (n == 0) {
      if (!*defaultEp) *defaultEp = e;
      continue;
    }
    // One case rule for routing and for getUrl: bytes compared exactly.
    if (!found && n <= len && std::memcmp(path, e->path.ptr(), n) == 0) found = e;
  }
  return found;
}

// Returns 0 when the request was answered, postponed or is being closed, and -1 when the endpoint
// declined. After -1 the request is as if it had never been offered, apart from a body the
// callback may have taken.
int runSimple(SimpleHttpEndpoint *ep, evhtp_request_t *req, ServerWorker *w) {
  auto *r = new SimpleHttpRequest();
  r->request = req;
  r->p = new SimpleHttpRequest::Private();
  r->p->endpoint = ep;
  r->p->worker = w;
  evhtp_request_set_hook(req, evhtp_hook_on_request_fini, asHook(onRequestFini), r);
  // An endpoint without a requestCb counts as declining.
  const int status = ep->callbacks.requestCb ? ep->callbacks.requestCb(r, ep->userData) : -1;
  // A negative status is no refusal when the callback has also asked for a postponement or an
  // abort; finishCallback then follows the flag and ignores the status.
  if (status < 0 && !(r->flags & (SimpleHttpRequest::kPostponeRequested | SimpleHttpRequest::kAbort))) {
    evbuffer_drain(req->buffer_out, evbuffer_get_length(req->buffer_out));
    // Must come before freeRequest. The libevhtp request lives on, and at its end the hook would
    // otherwise free r a second time.
    evhtp_request_unset_hook(req, evhtp_hook_on_request_fini);
    freeRequest(r);
    return -1; // declined: the caller chooses what answers
  }
  finishCallback(r, status, false);
  return 0;
}

// Routes one request on its worker's thread. A pump endpoint always answers for itself. A simple
// endpoint may decline, then the default endpoint is asked, and if that declines too the answer is
// 404.
void onRequest(evhtp_request_t *req, void *arg) {
  auto *server = static_cast<HttpServer *>(arg);
  ServerWorker *w = workerOf(evhtp_request_get_connection(req));
  if (!w) {
    sendReply(req, 500);
    return;
  }
  // Comes before routing because handlers read the body from buffer_in, through getRequestBody or
  // takeBody.
  giveRequestBody(gateOf(req), req->buffer_in);
  const char *path = req->uri && req->uri->path && req->uri->path->full ? req->uri->path->full : "/";
  Endpoint *def = nullptr;
  Endpoint *ep = findEndpoint(server->endpoints(), path, &def);
  if (ep && (ep->flags & Endpoint::kPump)) {
    runPump(static_cast<PumpEndpointBase *>(ep), req, path);
    return;
  }
  if (ep && (ep->flags & Endpoint::kSimple)) {
    if (runSimple(static_cast<SimpleHttpEndpoint *>(ep), req, w) == 0) return;
  }
  if (def && (def->flags & Endpoint::kSimple) && def != ep) {
    if (runSimple(static_cast<SimpleHttpEndpoint *>(def), req, w) == 0) return;
  }
  sendNotFound(req);
}

evhtp_res onConnectionFini(evhtp_connection_t *c, void *arg) {
  auto *w = static_cast<ServerWorker *>(arg);
  auto it = w->connections.find(c);
  if (it != w->connections.end()) {
    ServerConnectionRecord *record = it->second;
    // The session is told first, while the record and the gate are still whole; the record is
    // deleted only after it has left the map.
    if (record->session && record->endpoint) record->endpoint->detachConnection(record->session, *record);
    detachServerConnection(record->gate);
    w->connections.erase(it);
    delete record;
    // Takes back exactly what onPostAccept added for this connection.
    w->load.fetch_sub(10);
  }
  // While stopping, the end of the last connection sets the mark that cleanup is waiting for.
  if (w->server->stopMode() && w->connections.empty()) w->closeDone.store(true);
  return EVHTP_RES_OK;
}

evhtp_res onPostAccept(evhtp_connection_t *c, void *arg) {
  auto *server = static_cast<HttpServer *>(arg);
  ServerWorker *w = workerOf(c);
  // During a stop nothing new may enter the map, or the worker would have to wait for one more
  // connection to end.
  if (!w || server->stopMode()) return EVHTP_RES_ERROR; // refused: libevhtp closes it
  ServerConnection *gate = attachServerConnection(c, w->base, server->internals()->limits);
  if (!gate) return EVHTP_RES_ERROR;
  auto *record = new ServerConnectionRecord();
  record->connection = c;
  record->gate = gate;
  record->worker = w;
  // From here the map holds the record, and onConnectionFini, set two steps below, removes and
  // deletes it. The refusals above come earlier, so they have no record to undo.
  w->connections.emplace(c, record);
  w->load.fetch_add(10);
  evhtp_connection_set_hook(c, evhtp_hook_on_connection_fini, asHook(onConnectionFini), w);
  evhtp_connection_set_max_body_size(c, HttpServer::kMaxBodyBytes);
  return EVHTP_RES_OK;
}

// Runs what was queued for the worker, in order; tasks queued meanwhile
// (a task that queues itself again among them) run on the next pass of the
// loop.
void runPostedTasks(evutil_socket_t, short, void *arg) {
  auto *w = static_cast<ServerWorker *>(arg);
  std::deque<std::pair<ServerWorker::Task, void *>> tasks;
  {
    std::lock_guard<std::mutex> guard(w->postLock);
    // Only the swap happens under the lock. A task may call deferToWorker, which takes the same
    // lock and would block forever if it were still held while the tasks run.
    tasks.swap(w->postQueue);
  }
  for (auto &[task, taskArg] : tasks) task(*w, taskArg);
}

void onWorkerInit(evhtp_t *, evthr_t *thr, void *arg) {
  auto *server = static_cast<HttpServer *>(arg);
  auto *w = new ServerWorker();
  w->server = server;
  w->thread = thr;
  w->base = evthr_get_base(thr);
  // This callback runs on the new worker's own thread, so the current id is the worker's.
  w->threadId = Platform::currentThreadId();
  w->postEvent = event_new(w->base, -1, 0, runPostedTasks, w);
  std::lock_guard<std::mutex> guard(server->internals()->workersLock);
  // Checked under workersLock. A worker that comes up during a stop is not listed and gets no aux
  // pointer, so workerOf gives null for its connections and they are refused.
  if (server->stopMode() == 0 && w->postEvent) {
    evthr_set_aux(thr, w);
    server->internals()->workers.push_back(w);
    Platform::setCurrentThreadName("PNsworker");
  } else {
    delete w;
  }
}

void onWorkerExit(evhtp_t *, evthr_t *thr, void *arg) {
  auto *server = static_cast<HttpServer *>(arg);
  auto *w = static_cast<ServerWorker *>(evthr_get_aux(thr));
  if (!w) return;
  {
    // The worker leaves the list under the lock before it is deleted, so postToAllWorkers, which
    // holds the same lock, cannot queue anything for a deleted worker.
    std::lock_guard<std::mutex> guard(server->internals()->workersLock);
    auto &ws = server->internals()->workers;
    for (size_t i = 0; i < ws.size(); ++i)
      if (ws[i] == w) {
        ws.erase(ws.begin() + static_cast<long>(i));
        break;
      }
  }
  evthr_set_aux(thr, nullptr);
  delete w;
}

void closeAllTask(ServerWorker &worker, void *) {
  ServerWorker *w = &worker;
  // Messages posted to this worker and not yet run go first: they may still
  // use its connections.
  if (w->pendingPosted.load() > 0) {
    // Queues itself again behind the waiting messages. runPostedTasks works on a list it has
    // swapped out, so the retry comes on a later pass and the loop does not hang here.
    deferToWorker(*w, closeAllTask, nullptr);
    return;
  }
  // A copy, because freeing a connection runs onConnectionFini, which erases it from the map and
  // would invalidate the iterator.
  std::vector<evhtp_connection_t *> all;
  for (const auto &entry : w->connections) all.push_back(entry.first);
  // Without connections no fini hook will run, so the mark has to be set here.
  if (all.empty()) {
    w->closeDone.store(true);
    return;
  }
  for (evhtp_connection_t *c : all) evhtp_connection_free(c); // the fini hook marks done
  if (w->connections.empty()) w->closeDone.store(true);
}

void stopRegistered(void *server) { static_cast<HttpServer *>(server)->stop(0); }


/// The request's headers, gathered from the parser's list on first use.
Headers &gatheredHeaders(IncomingRequestInfo &info, evhtp_headers_t *in) {
  if (!(info.flags & IncomingRequestInfo::kHeadersGathered)) {
    std::vector<HeaderPair> pairs;
    evhtp_header_t *h;
    TAILQ_FOREACH(h, in, next) pairs.push_back(HeaderPair{h->key, h->val});
    gatherRequestHeaders(info, pairs.data(), static_cast<int>(pairs.size()));
  }
  return info.requestHeaders;
}

} // namespace

// --- SimpleHttpRequest ---

const char *SimpleHttpRequest::getMethod() const { return htparser_get_methodstr_m(evhtp_request_get_method(request)); }

// For an endpoint "/files/" and a request "/files/a.txt?x=1", kFullPath gives the whole of it and
// kAfterEndpoint gives "a.txt?x=1". The query is appended as it was received, not decoded. A path
// that does not begin with the endpoint's, or an unknown form, gives an empty string.
ZnUtils::CharString SimpleHttpRequest::getUrl(int form) const {
  const char *full = request->uri && request->uri->path && request->uri->path->full ? request->uri->path->full : "";
  const char *query = request->uri && request->uri->query_raw ? reinterpret_cast<const char *>(request->uri->query_raw) : "";
  std::string out;
  if (form == kFullPath) {
    out = full;
  } else if (form == kAfterEndpoint) {
    const size_t n = p->endpoint->path.length();
    if (std::strlen(full) < n || std::memcmp(full, p->endpoint->path.ptr(), n) != 0) return ZnUtils::CharString();
    out = full + n;
  } else {
    return ZnUtils::CharString();
  }
  if (*query) out.append("?").append(query);
  return ZnUtils::CharString(out.c_str());
}

// Names are compared without regard to case and the first match wins. Null means the parameter is
// absent; an empty string means it is there without a value.
const char *SimpleHttpRequest::getQueryParam(const char *name) const {
  if (!name || !request->uri || !request->uri->query) return nullptr;
  evhtp_kv_t *kv;
  TAILQ_FOREACH(kv, request->uri->query, next) {
    if (kv->key && strcasecmp(kv->key, name) == 0) return kv->val ? kv->val : "";
  }
  return nullptr;
}

// Takes the body out of the request instead of copying it, so a second call returns an empty
// buffer.
Buffer SimpleHttpRequest::getRequestBody() {
  Buffer out;
  if (request->buffer_in && evbuffer_get_length(request->buffer_in)) {
    out.append("", 0);
    if (!out.evbuf()) {
      // An empty append makes no evbuffer; move through a temporary block.
      const size_t n = evbuffer_get_length(request->buffer_in);
      void *dst = out.expandToContiguousBlock(n);
      evbuffer_remove(request->buffer_in, dst, n);
    } else {
      // Moves libevent's blocks over without copying their bytes.
      evbuffer_add_buffer(out.evbuf(), request->buffer_in);
    }
  }
  return out;
}

Headers &SimpleHttpRequest::requestHeaders() { return gatheredHeaders(p->incoming, request->headers_in); }

// Returns 0 when the request is no multipart form, 1 with the form in out, and 2 when it claims to
// be one but cannot be read. The form belongs to the request and goes with it.
unsigned SimpleHttpRequest::isMultipartForm(const MultipartForm **out) {
  if (!out) return 0;
  *out = nullptr;
  // Both outcomes are remembered because parsing uses up the body: a second attempt would find
  // nothing to read.
  if (p->form) {
    *out = p->form.get();
    return 1;
  }
  if (p->formRefused) return 2;
  // Called for its effect only: the flags and the boundary read below come from gathering the
  // headers.
  requestHeaders();
  const uint32_t flags = p->incoming.flags;
  if (flags & IncomingRequestInfo::kFaulty) {
    p->formRefused = true;
    return 2;
  }
  // The body has not been touched yet, so after a 0 the handler can still fetch it with
  // getRequestBody.
  if (!(flags & IncomingRequestInfo::kBoundaryFound)) return 0;
  auto form = std::make_unique<MultipartForm>();
  // From here on getRequestBody returns nothing, even if the parse fails.
  Buffer body = getRequestBody();
  form->body.moveAssign(&body);
  if (!parseMultipartBody(*form, p->incoming.boundary)) {
    p->formRefused = true;
    return 2;
  }
  p->form = std::move(form);
  *out = p->form.get();
  return 1;
}

Headers &SimpleHttpRequest::responseHeaders() { return p->response; }

void SimpleHttpRequest::writeResponse(Buffer &buffer) {
  if (buffer.isEmpty()) return;
  // The bytes are moved, not copied, so the caller's buffer is empty afterwards.
  evbuffer_add_buffer(request->buffer_out, buffer.evbuf());
  buffer.freeBuffer();
}

void SimpleHttpRequest::writeResponse(const unsigned char *data, int length) {
  if (data && length > 0) evbuffer_add(request->buffer_out, data, static_cast<size_t>(length));
}

void SimpleHttpRequest::writeTextResponse(const char *text) {
  if (text) evbuffer_add(request->buffer_out, text, std::strlen(text));
}

// Takes over a valid fd on success and on failure: it is closed here after reading or on an error,
// and by libevent once a file handed to it has been sent. The caller must not close it again.
pmbool SimpleHttpRequest::writeFileResponse(int fd, int64_t offset, int64_t length) {
  if (fd < 0) return false;
  evbuffer *out = request->buffer_out;
  // Small files are read (one call, no mapping); large ones on a plain
  // connection go out with sendfile. libevent only keeps a file segment
  // unmapped in a buffer that drains to a descriptor, which the reply body
  // does (through the connection's output); over TLS the bytes must pass
  // through memory anyway.
  const bool plain = request->conn && !request->conn->ssl;
  bool ok = offset >= 0 && length >= 0;
  // At 64 KiB the way changes: 65535 bytes are read into memory, 65536 on a plain connection go
  // out with sendfile. A length of 0 skips the loop, closes the file and succeeds.
  if (ok && (length < kSendfileMinBytes || !plain)) {
    // Read into the reply's own space in pieces of at most 1 GiB: no size
    // query and no seek, where evbuffer_read would ask for both.
    for (int64_t done = 0; ok && done < length;) {
      // A file of 2.5 GiB over TLS is read as 1, 1 and 0.5 GiB.
      const int64_t piece = length - done < (1 << 30) ? length - done : (1 << 30);
      evbuffer_iovec space;
      ok = evbuffer_reserve_space(out, piece, &space, 1) >= 1 && space.iov_len >= static_cast<size_t>(piece) &&
           Platform::readFileAt(fd, offset + done, space.iov_base, piece);
      if (ok) {
        // libevent may reserve more than was asked for. The length is cut to what was read, so
        // that no unset bytes are committed to the reply.
        space.iov_len = static_cast<size_t>(piece);
        ok = evbuffer_commit_space(out, &space, 1) == 0;
        done += piece;
      }
    }
    ::close(fd);
    return ok;
  }
  if (ok) {
    // Has to be set before the file is added, because libevent looks at the flag at that moment to
    // decide whether the segment must be brought into memory.
    evbuffer_set_flags(out, EVBUFFER_FLAG_DRAINS_TO_FD);
    ok = evbuffer_add_file(out, fd, offset, length) == 0;
    // The head is written with writev and the file with sendfile: corked,
    // they share segments instead of the head leaving alone.
    if (ok) corkUntilWritten(gateOf(request));
  }
  if (!ok) ::close(fd);
  return ok;
}

// Only starts the timer and notes the wish; finishCallback pauses the request once the callback
// has returned. A second call in the same callback changes nothing. If the server is stopping or
// there is no timer, nothing is postponed and the status returned by the callback is sent.
void SimpleHttpRequest::postponeResponse(const timeval &delay, void *data) {
  if (flags & (kAbort | kPostponeRequested)) return;
  if (!evhtp_request_get_connection(request) || !p->worker || serverShutdownPending()) return;
  p->postponeData = data;
  if (!p->timer) p->timer = evtimer_new(p->worker->base, onPostponeTimer, this);
  if (!p->timer) return;
  evtimer_add(p->timer, &delay);
  flags |= kPostponeRequested;
}

pmbool SimpleHttpRequest::serverShutdownPending() const {
  return p->endpoint->server && p->endpoint->server->stopMode() != 0;
}

// --- HttpServer ---

HttpServer::HttpServer() : LongLivedThread(nullptr), p_(new Private()) {
  // A state of zero must not occur: the shifts and xors in drawServerId turn zero into zero again,
  // and its loop would never end. If no random bytes can be had, the seed is made from a constant
  // and this object's address.
  if (RAND_bytes(reinterpret_cast<unsigned char *>(&p_->idState), sizeof p_->idState) != 1 || p_->idState == 0)
    p_->idState = 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(reinterpret_cast<uintptr_t>(this));
}

HttpServer::~HttpServer() {
  // Comes first because the workers use the endpoints and the private data until they have ended.
  stop(kStopFromDestructor);
  destroyAllEndpoints();
  LongLivedThread::stop(true, nullptr);
  delete p_;
}

// On success the server owns the endpoint and deletes it in destroyAllEndpoints; on failure it
// stays with the caller.
pmbool HttpServer::addEndpoint(Err &err, Endpoint *endpoint) {
  if (err.code) return false;
  // The workers walk the list without a lock, which works only because it does not change while
  // they run.
  if (running_.load()) return PN_SET_ERROR(err, kErrNotAllowed, "Cannot change endpoints while server is running");
  if ((endpoint->flags & Endpoint::kPump) && !validatePumpEndpoint(err, endpoint->path.ptr())) return false;
  // Follows the last next pointer so that the new endpoint is appended. The order of adding is
  // kept, and findEndpoint depends on it.
  Endpoint **tail = &endpoints_;
  for (Endpoint *e = endpoints_; e; e = e->next) {
    if (e->path.length() == 0 && endpoint->path.length() == 0)
      return PN_SET_ERROR(err, kErrInvalidArgument, "Cannot define default endpoint more than once");
    // Only identical paths are refused. "/a" and "/a/" may both be added, and then the first one
    // added takes the requests that match both.
    if (endpoint->path.length() && e->path.length() == endpoint->path.length() &&
        std::memcmp(e->path.ptr(), endpoint->path.ptr(), e->path.length()) == 0)
      return PN_SET_ERROR(err, kErrInvalidArgument, "Cannot define endpoint %s more than once", endpoint->path.ptr());
    tail = &e->next;
  }
  endpoint->server = this;
  endpoint->next = nullptr;
  *tail = endpoint;
  return true;
}

void HttpServer::destroyAllEndpoints() {
  while (Endpoint *e = endpoints_) {
    endpoints_ = e->next;
    delete e;
  }
}

pmbool HttpServer::start(Err &err, const ServerSettings &settings) {
  if (err.code) return false;
  Platform::CsLock guard(p_->startStop);
  Platform::ignoreSigpipeOnce();
  // The settings pass through the thread as an untyped pointer and initialize reads them there.
  // running_ is set at the end of a successful set-up, so zero here means that it failed.
  if (!LongLivedThread::start(err, const_cast<ServerSettings *>(&settings)) || !running_.load()) {
    LongLivedThread::stop(true, nullptr);
    cleanup();
    // Keeps the more exact error that listenSetup may have left.
    if (!err.code) PN_SET_ERROR(err, kErrSystem, "runThread() failed");
    return false;
  }
  NetworkingContext::instance().registerRunningServer(this, stopRegistered);
  return true;
}

pmbool HttpServer::initialize(Err &err, void *arg) {
  const auto &settings = *static_cast<const ServerSettings *>(arg);
  if (!listenSetup(err, settings)) {
    cleanup();
    return false;
  }
  running_.store(1);
  std::string name = "PNsacceptor";
  char ip[IP::kTextSize];
  for (const ListeningAt &e : p_->entries) {
    char part[80];
    std::snprintf(part, sizeof part, " %s:%d", e.address.toString(ip), e.port);
    // Addresses are added to the thread name while it stays below 100 characters; the rest are
    // left out.
    if (name.size() + std::strlen(part) >= 100) break;
    name += part;
  }
  setThreadName(name.c_str());
  return true;
}

// An error return leaves whatever was already made in place. initialize then calls cleanup, so the
// pointers and flags must be correct at every return.
bool HttpServer::listenSetup(Err &err, const ServerSettings &s) {
  // Reset before the worker threads are started below, because onWorkerInit refuses to register a
  // worker when a stop mode is set.
  stopMode_.store(0);
  p_->stopped.reset();
  p_->cleanedUp = false;
  // A count of zero or less gives an empty list.
  p_->entries.assign(s.entries, s.entries + (s.count > 0 ? s.count : 0));
  bool autoPort = false, fixedPort = false;
  for (ListeningAt &e : p_->entries) {
    e.flags = 0;
    e.server = nullptr;
    if (e.port == 0) return PN_SET_ERROR(err, kErrInvalidArgument, "Cannot listen on port 0");
    (e.port == -1 ? autoPort : fixedPort) = true;
  }
  if (autoPort && fixedPort)
    return PN_SET_ERROR(err, kErrInvalidArgument,
                        "Cannot bind to specific ports and autoassigned (-1) ports at the same time");
  p_->ssl = s.ssl;
  event_config *cfg = newEventConfig();
  if (!cfg) return PN_SET_ERROR(err, kErrSystem, "event_config_new() failed");
  p_->base = event_base_new_with_config(cfg);
  event_config_free(cfg);
  if (!p_->base) return PN_SET_ERROR(err, kErrSystem, "event_base_new() failed");
  p_->threads = s.threadsPerAddress > 0 ? s.threadsPerAddress : 4;
  // Splits milliseconds into seconds and microseconds: 1500 would give 1 and 500000.
  const timeval io{kIoTimeoutMs / 1000, (kIoTimeoutMs % 1000) * 1000};
  for (ListeningAt &e : p_->entries) {
    e.server = evhtp_new(p_->base, nullptr);
    if (!e.server) return PN_SET_ERROR(err, kErrSystem, "evhtp_new() failed");
    if (p_->ssl && evhtp_ssl_init(e.server, p_->ssl->evhtpConfig()) != 0)
      return PN_SET_ERROR(err, kErrOpenSSL, "evhtp_ssl_init() failed");
    evhtp_set_post_accept_cb(e.server, onPostAccept, this);
    evhtp_set_gencb(e.server, onRequest, this);
    evhtp_set_timeouts(e.server, &io, &io);
    evhtp_set_max_body_size(e.server, kMaxBodyBytes);
    evhtp_enable_flag(e.server, EVHTP_FLAG_ENABLE_NODELAY | EVHTP_FLAG_ENABLE_DEFER_ACCEPT);
    // "100 Continue" comes from the request reader, which knows whether the
    // body will be taken.
    evhtp_disable_flag(e.server, EVHTP_FLAG_ENABLE_100_CONT);
    if (evhtp_use_threads_wexit(e.server, onWorkerInit, onWorkerExit, p_->threads, this) != 0)
      return PN_SET_ERROR(err, kErrSystem, "evhtp_use_threads_wexit() failed");
  }
  for (Endpoint *e = endpoints_; e; e = e->next) {
    if (!(e->flags & (Endpoint::kSimple | Endpoint::kPump))) return PN_SET_ERROR(err, kErrInternal, "ep->flags bad");
    if (e->path.length() == 0) e->flags |= Endpoint::kDefault;
  }
  for (ListeningAt &e : p_->entries) {
    const bool v6 = !e.address.isV4();
    // Port -1 starts at kAutoPortFirst and counts down while ports are in use, up to and including
    // kAutoPortLast. Each address begins its own search at the top.
    int port = e.port == -1 ? kAutoPortFirst : e.port;
    char text[IP::kTextSize];
    e.address.toString(text);
    for (;;) {
      sockaddr_storage sa{};
      socklen_t len;
      if (v6) {
        auto *a = reinterpret_cast<sockaddr_in6 *>(&sa);
        a->sin6_family = AF_INET6;
        for (int i = 0; i < 8; ++i) {
          // Each 16-bit word is written high byte first, as the network wants it: 0x2001 becomes
          // 0x20, 0x01.
          a->sin6_addr.s6_addr[2 * i] = static_cast<uint8_t>(e.address.words[i] >> 8);
          a->sin6_addr.s6_addr[2 * i + 1] = static_cast<uint8_t>(e.address.words[i]);
        }
        a->sin6_port = htons(static_cast<uint16_t>(port));
        len = sizeof(sockaddr_in6);
      } else {
        auto *a = reinterpret_cast<sockaddr_in *>(&sa);
        a->sin_family = AF_INET;
        std::memcpy(&a->sin_addr, e.address.v4Bytes(), 4);
        a->sin_port = htons(static_cast<uint16_t>(port));
        len = sizeof(sockaddr_in);
      }
      int error = 0;
      const int fd = Platform::bindTcpListener(reinterpret_cast<sockaddr *>(&sa), len, 1024, v6, error);
      if (fd >= 0) {
        if (evhtp_accept_socket(e.server, fd, 1024) != 0) {
          ::close(fd);
          return PN_SET_ERROR(err, kErrOther, "evhtp_bind_socket(%s,%d) failed with errno %d", text, port, 0);
        }
        e.flags |= 0x1;
        // Replaces -1 by the port actually bound, which getListeningOn then reports.
        e.port = port;
        break;
      }
      if (error == EADDRINUSE) {
        if (e.port == -1) {
          if (--port < kAutoPortLast)
            return PN_SET_ERROR(err, kErrState, "Could not find a free socket between %d and %d to bind the server to",
                                kAutoPortFirst, kAutoPortLast);
          continue;
        }
        if (!v6 || !s.ipv6MayFail)
          return PN_SET_ERROR(err, kErrListen, "Could not listen on %s:%d, socket was already connected", text, port);
        // Let through for now; the check after the loop decides, once all the IPv4 addresses have
        // been tried.
        e.flags |= 0x2;
        break;
      }
      return PN_SET_ERROR(err, kErrOther, "evhtp_bind_socket(%s,%d) failed with errno %d", text, port, error);
    }
  }
  if (s.ipv6MayFail) {
    for (const ListeningAt &e : p_->entries) {
      if (!(e.flags & 0x2)) continue;
      bool alt = false;
      // An IPv6 address on port 8080 that was in use is accepted only if some IPv4 entry listens
      // on 8080 too. Otherwise the start fails.
      for (const ListeningAt &o : p_->entries) alt |= o.address.isV4() && o.port == e.port && (o.flags & 1);
      char text[IP::kTextSize];
      if (!alt)
        return PN_SET_ERROR(err, kErrListen, "IPv6 binding to %s:%d failed and there was no IPv4 alternative for the same port",
                            e.address.toString(text), e.port);
    }
  }
  if (!p_->engine.initializeOnWorker(p_->base, this)) return PN_SET_ERROR(err, kErrSystem, "engine set-up failed");
  return true;
}

void HttpServer::run() {
  // A stop requested before the loop begins skips it, and the thread goes straight to the
  // clean-up.
  if (!(getStateWord() & kStopRequested)) p_->engine.doEvents(EventLoopEngine::kRunLoop);
  for (ListeningAt &e : p_->entries) {
    // The listeners go first, so that no new connections arrive while cleanup closes the existing
    // ones.
    if (e.flags & 1) evhtp_unbind_socket(e.server);
    e.flags &= ~1u;
  }
  p_->engine.shutdownOnWorker();
  cleanup();
  // Comes last: it releases the thread waiting in stop, which may go on to delete the server.
  p_->stopped.set();
}

EventLoopEngine *HttpServer::getEventLoopEngine() { return &p_->engine; }

pmbool HttpServer::notificationReceived(int command, int value, uint64_t payload) {
  if (command == EventLoopEngine::kCmdFirstOwn) {
    // stop stores the mode before it sends this command, so the loop always sees it. With no stop
    // mode set, the command does nothing.
    if (stopMode_.load()) p_->engine.exitDoEventsLoop();
    return true;
  }
  return IEventLoopThread::notificationReceived(command, value, payload);
}

void HttpServer::cleanup() {
  if (p_->cleanedUp) return;
  p_->cleanedUp = true;
  for (ListeningAt &e : p_->entries) {
    if ((e.flags & 1) && e.server) evhtp_unbind_socket(e.server);
    e.flags &= ~1u;
  }
  std::vector<ServerWorker *> ws;
  {
    std::lock_guard<std::mutex> guard(p_->workersLock);
    // Works on a copy so that the lock is not held during the wait below; a worker needs it in
    // onWorkerExit.
    ws = p_->workers;
    for (ServerWorker *w : ws) {
      // Cleared before the task is queued, since a worker that finishes quickly could otherwise
      // have its mark wiped out and be waited for without end.
      w->closeDone.store(false);
      deferToWorker(*w, closeAllTask, nullptr);
    }
  }
  for (ServerWorker *w : ws) {
    for (int round = 1; !w->closeDone.load();) Detail::spinStep(round, 20);
  }
  for (ListeningAt &e : p_->entries) {
    // Ends this address's worker threads, so it may happen only after every worker has closed its
    // connections.
    if (e.server) evhtp_free(e.server);
    e.server = nullptr;
  }
  // The servers were made on this base and must be gone before it is freed.
  if (p_->base) event_base_free(p_->base);
  p_->base = nullptr;
}

// Ends the acceptor loop, waits for run to finish and joins the thread. When the server is not
// running only the unregistering is done, so repeated calls do no harm.
void HttpServer::stop(unsigned flags) {
  NetworkingContext::instance().unregisterRunningServer(this);
  const bool fromDestructor = (flags & kStopFromDestructor) != 0;
  if (!fromDestructor) p_->startStop.enter();
  if (running_.load()) {
    // Must be stored before the notification goes out, because notificationReceived leaves the
    // loop only when it finds a mode. Hard stops and the destructor use 2, an ordinary stop 1.
    stopMode_.store((flags & (kStopHard | kStopFromDestructor)) ? 2 : 1);
    // Nothing else would end the acceptor's loop: the notification is sent
    // until it goes out. A closed channel means the loop has ended already.
    p_->engine.sendNotifyUntilSent(EventLoopEngine::kCmdFirstOwn, 0, 0);
    p_->stopped.wait();
    running_.store(0);
    LongLivedThread::stop(true, nullptr);
    cleanup();
  }
  if (!fromDestructor) p_->startStop.leave();
}

// The pointer leads into the server's own list and holds until the next start refills it.
int HttpServer::getListeningOn(const ListeningAt *&entries) const {
  entries = p_->entries.data();
  return static_cast<int>(p_->entries.size());
}

pmbool HttpServer::isSsl() const { return p_->ssl != nullptr; }

RequestLimits &serverRequestLimits(HttpServer &server) { return server.internals()->limits; }

// --- what pump endpoints use ---

pmbool validatePumpEndpoint(Err &err, const char *path) {
  if (err.code) return false;
  const size_t n = path ? std::strlen(path) : 0;
  if (n == 0) return PN_SET_ERROR(err, kErrInvalidArgument, "Pump endpoint cannot be empty string");
  if (path[0] != '/') return PN_SET_ERROR(err, kErrInvalidArgument, "Pump endpoint [%s]: must begin with /", path);
  // The closing slash keeps the command a path component of its own: with "/chat/" the request is
  // "/chat/downstream", from which runPump takes the last part.
  if (path[n - 1] != '/') return PN_SET_ERROR(err, kErrInvalidArgument, "Pump endpoint [%s]: must end in /", path);
  // Refuses paths made of slashes only, such as "/" or "//".
  if (std::strspn(path, "/") == n)
    return PN_SET_ERROR(err, kErrInvalidArgument, "Pump endpoint [%s]: the endpoint cannot be at the server root", path);
  return true;
}

bool ServerWorker::stopping() const { return server && server->stopMode() != 0; }

const char *PumpRequestRecord::getUrlParam(const char *name) const {
  if (!name || !request_->uri || !request_->uri->query) return nullptr;
  // Names compared exactly; the first pair of the name wins.
  evhtp_kv_t *kv;
  TAILQ_FOREACH(kv, request_->uri->query, next) {
    if (kv->key && std::strcmp(kv->key, name) == 0) return kv->val ? kv->val : "";
  }
  return nullptr;
}

// For an endpoint "/chat/", the path "/chat/room/downstream" gives "room/downstream". The query is
// not included.
ZnUtils::CharString PumpRequestRecord::getUrlExtensions() const {
  const char *full = request_->uri && request_->uri->path && request_->uri->path->full ? request_->uri->path->full : "";
  const size_t n = endpoint_->path.length();
  if (std::strlen(full) < n || strncasecmp(full, endpoint_->path.ptr(), n) != 0) return ZnUtils::CharString();
  return ZnUtils::CharString(full + n);
}

const char *PumpRequestRecord::method() const { return htparser_get_methodstr_m(evhtp_request_get_method(request_)); }

bool PumpRequestRecord::isPost() const { return evhtp_request_get_method(request_) == htp_method_POST; }

Headers &PumpRequestRecord::requestHeaders() { return gatheredHeaders(incoming_, request_->headers_in); }

bool PumpRequestRecord::isSsl() const { return request_->conn && request_->conn->ssl; }

// Moves the body into one contiguous block, so a second call returns an empty buffer. If no block
// can be had, the body stays in the request.
Buffer PumpRequestRecord::takeBody() {
  Buffer out;
  if (request_->buffer_in && evbuffer_get_length(request_->buffer_in)) {
    const size_t n = evbuffer_get_length(request_->buffer_in);
    void *dst = out.expandToContiguousBlock(n);
    if (dst) evbuffer_remove(request_->buffer_in, dst, n);
  }
  return out;
}

void pumpCopyResponseHeaders(PumpRequestRecord &request) { addReplyHeaders(request.request(), request.responseHeaders()); }

// Does not send the record's response headers by itself; they have to be added with
// pumpCopyResponseHeaders before this call.
void pumpReplyText(PumpRequestRecord &request, int status, const char *format, ...) {
  evhtp_request_t *req = request.request();
  va_list args;
  va_start(args, format);
  evbuffer_add_vprintf(req->buffer_out, format, args);
  va_end(args);
  sendReply(req, status);
}

void pumpReplyStartChunked(PumpRequestRecord &request, int status) {
  evhtp_request_t *req = request.request();
  addReplyHeaders(req, request.responseHeaders());
  if (evhtp_connection_t *c = evhtp_request_get_connection(req)) {
    // The client of a downstream only reads; writes keep their time-out.
    const timeval io{HttpServer::kIoTimeoutMs / 1000, (HttpServer::kIoTimeoutMs % 1000) * 1000};
    if (c->bev) bufferevent_set_timeouts(c->bev, nullptr, &io);
  }
  sendAnswer(req, false, [&] { evhtp_send_reply_chunk_start(req, static_cast<evhtp_res>(status)); });
}

void pumpReplySendChunk(evhtp_request *request, Buffer &chunk) {
  // A chunk of length zero would tell the client that the body has ended.
  if (chunk.isEmpty()) return;
  evhtp_send_reply_chunk(request, chunk.evbuf());
  chunk.freeBuffer();
}

namespace {
void runWriteHook(void *arg) {
  auto *record = static_cast<ServerConnectionRecord *>(arg);
  // Fits the gate's one-argument hook to the endpoint's. The hook is read at each call, so a
  // replaced or removed one takes effect at once.
  if (record->onWrite) record->onWrite(record, record->onWriteArg);
}
} // namespace

void pumpSetOnWriteHook(ServerConnectionRecord &connection, void (*hook)(ServerConnectionRecord *, void *), void *arg) {
  // Hook and argument are stored before the gate is told, so that a call from the gate finds both.
  connection.onWrite = hook;
  connection.onWriteArg = arg;
  setServerConnectionWriteHook(connection.gate, hook ? runWriteHook : nullptr, &connection);
}

void pumpFreeConnection(ServerConnectionRecord &connection) {
  // Left to a later step of the worker's loop, so that a handler running on this very connection
  // can ask for its end and still return normally.
  deferOnLoop(connection.worker->base, deferredRecordFree, new DeferredFree{connection.worker, connection.connection});
}

// Fills at most capacity entries and sets count to the number written; further connections are
// left out without a sign.
void pumpWorkerConnections(ServerWorker &worker, ServerConnectionRecord **out, int capacity, int &count) {
  count = 0;
  for (const auto &entry : worker.connections) {
    if (count >= capacity) break;
    out[count++] = entry.second;
  }
}

// Takes over the message, which must be on the heap. It is completed and deleted by the last
// worker to run it, or right here when there are no workers.
void postToAllWorkers(HttpServer &server, RefCountedPostedMessage *message) {
  if (!message) return;
  HttpServer::Private *p = server.internals();
  std::lock_guard<std::mutex> guard(p->workersLock);
  const int n = static_cast<int>(p->workers.size());
  if (n == 0) {
    message->complete();
    delete message;
    return;
  }
  // Set to the full number before the first worker gets the message. Counting up in the loop would
  // let a fast worker reach zero and delete it while it is still being handed out.
  message->count.store(n);
  for (ServerWorker *w : p->workers) {
    // Raised before the task is queued, so that closeAllTask cannot miss a message that is on its
    // way.
    w->pendingPosted.fetch_add(1);
    deferToWorker(*w, postedTask, message);
  }
}

ServerWorker::~ServerWorker() {
  // Tasks still queued were never run: the worker's loop has ended.
  if (postEvent) event_free(postEvent);
}

void deferToWorker(ServerWorker &worker, ServerWorker::Task task, void *arg) {
  {
    std::lock_guard<std::mutex> guard(worker.postLock);
    worker.postQueue.emplace_back(task, arg);
  }
  // Wakes the worker's loop. Several calls before it runs may merge into one activation, which is
  // enough because runPostedTasks takes the whole queue.
  event_active(worker.postEvent, 0, 0);
}

void lockServerIds(HttpServer &server) { server.internals()->idLock.enter(); }
void unlockServerIds(HttpServer &server) { server.internals()->idLock.leave(); }

// Steps a xorshift generator under the lock, so that two threads never draw from the same state.
// Each step can be undone, so a state other than zero never becomes zero.
uint64_t drawServerId(HttpServer &server) {
  HttpServer::Private *p = server.internals();
  Platform::CsLock guard(p->idLock);
  for (;;) {
    uint64_t s = p->idState;
    s ^= s >> 20;
    s ^= s << 41;
    s ^= s >> 5;
    p->idState = s;
    // An odd factor maps no other value than zero to zero modulo 2^64, so an id is found on the
    // first round as long as the state is not zero.
    const uint64_t id = s * 0x2545F4914F6CDD1Dull;
    if (id) return id;
  }
}

} // namespace Pellam::Networking
