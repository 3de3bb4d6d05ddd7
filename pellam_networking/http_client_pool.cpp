// HttpClientPool (a fixed set of clients configured together, with a wait
// for a free one) and HttpClient::requestSync.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pellam_http_client.h"
#include "pellam_networking_private/ClientWorker.h"
#include "pellam_networking_private/ContextInternal.h"
#include "platform/Platform.h"

namespace {
// Hands out HTTP clients from a fixed array in round-robin order and runs blocking requests on a
// single client. A caller that finds no free client registers a stack-held waiter in the
// networking context's list, under that list's lock, and sleeps until wakePoolWaiters names one of
// its candidates. Pool setters pass the same setting to the clients in array order and stop at the
// first failure. The blocking request swaps in its own callbacks, which gather the body and
// outcome into a heap result through a token, and waits for the client to go idle before it
// returns.
constexpr const char *kPnSourceFile = "http_client_pool.cpp";
}

namespace Pellam::Networking {

namespace {

// Lives on the stack of waitAvailable while the shared list holds its address as a void pointer,
// so it must be unlinked before that function returns. The candidates are the clients whose
// release may wake it.
struct PoolWaiter {
  OneShotEvent event;
  std::vector<HttpClient *> candidates;
};

// The networking context's list: made by every initialisation, freed by
// the shut-down (null outside them).
NetworkingContext::Private::PoolWaiters *waiterList() {
  return NetworkingContext::instance().internals()->poolWaiters;
}

// A pipelined client qualifies even while it is busy; a client without pipelining must be idle.
// One on a stopping worker is refused in either state.
bool available(HttpClient &c) {
  return !c.onStoppingWorker() && (c.flags.load() & (HttpClient::kPipelined | HttpClient::kIdle));
}

} // namespace

void wakePoolWaiters(HttpClient *client) {
  NetworkingContext::Private::PoolWaiters *list = waiterList();
  if (!list) return;
  // Held across event.set() as well: a woken waiter needs this lock to unlink itself, so its stack
  // object cannot disappear while the loop still uses it.
  Platform::CsLock guard(list->lock);
  for (void *entry : list->waiters) {
    auto *w = static_cast<PoolWaiter *>(entry);
    for (HttpClient *c : w->candidates)
      if (c == client) {
        w->event.set();
        break;
      }
  }
}

pmbool HttpClientPool::initialize(int count) {
  // A pool that already holds clients is refused, since overwriting the array pointer would leak
  // it; destroy() has to come first.
  if (count <= 0 || count_ > 0) return false;
  clients_ = new HttpClient[static_cast<size_t>(count)];
  count_ = count;
  next_ = 0;
  return true;
}

void HttpClientPool::destroy() {
  if (count_ > 0) {
    for (int i = 0; i < count_; ++i) clients_[i].disconnect();
    delete[] clients_;
  }
  clients_ = nullptr;
  count_ = 0;
  // findAvailable treats a negative position as 0, so this value is harmless there.
  next_ = -1;
}

HttpClient *HttpClientPool::findAvailable(int *index) {
  if (index) *index = -1;
  for (int probe = 0; probe < count_; ++probe) {
    const int i = next_ < 0 || next_ >= count_ ? 0 : next_;
    // The position advances on each probe, hit or miss, so the next search starts after the client
    // returned. With three clients and next_ at 2, the order is 2, 0, 1; if client 0 is free, it
    // is returned and next_ becomes 1.
    next_ = (i + 1) % count_;
    if (available(clients_[i])) {
      if (index) *index = i;
      return &clients_[i];
    }
  }
  return nullptr;
}

// Blocks for at most one wake-up and then searches once more. Nothing is reserved for the woken
// caller, so the result can still be null if another thread used the client first; callers must
// check it.
HttpClient *HttpClientPool::waitAvailable(int *index) {
  if (index) *index = -1;
  if (count_ <= 0) return nullptr;
  NetworkingContext::Private::PoolWaiters *list = waiterList();
  if (!list) return findAvailable(index);
  PoolWaiter waiter;
  {
    // The search and the registration share one lock hold, so a wakePoolWaiters call cannot slip
    // between them and go unnoticed.
    Platform::CsLock guard(list->lock);
    if (HttpClient *c = findAvailable(index)) return c;
    for (int i = 0; i < count_; ++i)
      if (!clients_[i].onStoppingWorker()) waiter.candidates.push_back(&clients_[i]);
    // With every client on a stopping worker there is no candidate to wake this thread, so it
    // returns instead of sleeping.
    if (waiter.candidates.empty()) return nullptr;
    list->waiters.push_back(&waiter);
  }
  waiter.event.wait();
  Platform::CsLock guard(list->lock);
  for (size_t i = 0; i < list->waiters.size(); ++i)
    if (list->waiters[i] == &waiter) {
      list->waiters.erase(list->waiters.begin() + static_cast<long>(i));
      break;
    }
  return findAvailable(index);
}

// Expects err in the calling method and pastes the call after clients_[i], so it reaches the
// client's method, not the pool's method of the same name. An error already set ends it at once,
// which lets calls be chained. There is no rollback: if client 2 fails, clients 0 and 1 keep the
// new setting.
#define PN_POOL_FANOUT(call)                                                                                            \
  if (err.code) return false;                                                                                           \
  if (count_ <= 0) return PN_SET_ERROR(err, kErrNotInitialized, nullptr);                                                \
  for (int i = 0; i < count_; ++i)                                                                                      \
    if (!clients_[i].call) return false;                                                                                \
  return true

pmbool HttpClientPool::setMode(Err &err, unsigned mode) { PN_POOL_FANOUT(setMode(err, mode)); }
pmbool HttpClientPool::setCallbacks(Err &err, const HttpClient::Callbacks &cb, void *userData) {
  PN_POOL_FANOUT(setCallbacks(err, cb, userData));
}
pmbool HttpClientPool::setExtraFlags(Err &err, unsigned mask, unsigned value) {
  PN_POOL_FANOUT(setExtraFlags(err, mask, value));
}
pmbool HttpClientPool::setRequestTimeout(Err &err, const timeval *timeout) {
  PN_POOL_FANOUT(setRequestTimeout(err, timeout));
}
pmbool HttpClientPool::setSSLContext(Err &err, const ClientSSLConfiguration *configuration) {
  PN_POOL_FANOUT(setSSLContext(err, configuration));
}
pmbool HttpClientPool::setProxyServer(Err &err, const char *host, int port) { PN_POOL_FANOUT(setProxyServer(err, host, port)); }

// The caller's copy choice reaches only the last client; those before it are told to copy, so the
// headers stay usable for the whole loop. With three clients and copy false, clients 0 and 1 copy
// and client 2 gets false.
pmbool HttpClientPool::setHeaders(Err &err, Headers &headers, pmbool copy) {
  if (err.code) return false;
  if (count_ <= 0) return PN_SET_ERROR(err, kErrNotInitialized, nullptr);
  for (int i = 0; i < count_; ++i)
    if (!clients_[i].setHeaders(err, headers, i + 1 < count_ ? pmbool(true) : copy)) return false;
  return true;
}

pmbool HttpClientPool::setServer(Err &err, const char *host, int port, IP *ip) {
  if (err.code) return false;
  if (count_ <= 0) return PN_SET_ERROR(err, kErrNotInitialized, nullptr);
  IP local;
  IP *shared = ip ? ip : &local; // the first client resolves, the others reuse it
  for (int i = 0; i < count_; ++i)
    if (!clients_[i].setServer(err, host, port, shared)) return false;
  return true;
}

#undef PN_POOL_FANOUT

// --- requestSync ---

namespace {

// The body is gathered into one malloc'd block as it arrives (the progress
// callback drains the response each time), so it is never held twice; a
// large block grows with realloc, which moves its pages without copying.
struct SyncState {
  // Owned by requestSync, not by this state; the callbacks only fill it in.
  HttpSyncResult *result = nullptr;
  size_t capacity = 0;
  bool failed = false;
};

// Moves whatever the response holds now to the end of the result's body. False means a limit or
// memory failure, with the reason in errorDetail. An empty piece returns early, so a response
// without a body never allocates a block.
bool appendBody(SyncState &s, Response *response) {
  Buffer piece;
  response->getResponseData(piece);
  const size_t n = piece.getLength();
  if (!n) return true;
  HttpSyncResult *result = s.result;
  // A negative bodySize means nothing has been stored yet and counts as 0.
  const size_t have = result->bodySize > 0 ? static_cast<size_t>(result->bodySize) : 0;
  // A declared length over the limit is refused at the first piece of data, before any of it is
  // stored.
  const bool declaredTooLong = (response->flags & 1) && response->contentLength > HttpClient::kMaxHeldBody;
  if (declaredTooLong || have + n > HttpClient::kMaxHeldBody) {
    char text[96];
    std::snprintf(text, sizeof text, "body longer than the limit of %llu bytes",
                  static_cast<unsigned long long>(HttpClient::kMaxHeldBody));
    result->errorDetail = ZnUtils::CharString(text);
    return false;
  }
  // The extra byte holds a closing zero that bodySize does not count. Without a usable declared
  // length, the block grows by at least half: capacity 1000 with 900 stored and 200 arriving needs
  // 1101 and gets 1500. With a declared length of 5000, the first piece reserves 5001.
  if (have + n + 1 > s.capacity) {
    size_t want = have + n + 1;
    if (response->flags & 1 && response->contentLength + 1 > want && response->contentLength <= HttpClient::kMaxHeldBody)
      want = static_cast<size_t>(response->contentLength) + 1; // the whole body at once
    else if (want < s.capacity + s.capacity / 2)
      want = s.capacity + s.capacity / 2;
    // Kept in a separate pointer because a failed realloc leaves the old block allocated;
    // result->body still owns it and Delete frees it.
    auto *grown = static_cast<unsigned char *>(std::realloc(result->body, want));
    if (!grown) {
      result->errorDetail = ZnUtils::CharString("no memory for the body");
      return false;
    }
    result->body = grown;
    s.capacity = want;
  }
  unsigned char *dst = result->body + have;
  // The piece may come as several blocks; the cursor is passed by address so that each block lands
  // right after the one before.
  piece.readBlocks(
      [](const unsigned char *data, unsigned length, void *user) -> pmbool {
        auto **cursor = static_cast<unsigned char **>(user);
        std::memcpy(*cursor, data, length);
        *cursor += length;
        return true;
      },
      &dst, 0);
  result->bodySize = static_cast<int64_t>(have + n);
  result->body[have + n] = 0;
  return true;
}

void syncProgress(const HttpClient::Callbacks::RequestInfo *, ReqTokenGeneralType *token,
                  HttpClient::Callbacks::ProgressInfo *progress, Response *response) {
  auto *s = reinterpret_cast<SyncState *>(token);
  // After a failure, later pieces are ignored, so the first reason is not overwritten from here.
  if (!response || s->failed) return;
  if (!appendBody(*s, response)) {
    s->failed = true;
    progress->abortRequest = 1;
  }
}

void syncCompleted(const HttpClient::Callbacks::RequestInfo *, ReqTokenGeneralType *token, Response *response) {
  auto *s = reinterpret_cast<SyncState *>(token);
  HttpSyncResult *result = s->result;
  result->status = response->status;
  result->headers.copy(response->headers, true);
  // Picks up data that arrived after the last progress call. A failure here comes with the
  // response's status already stored, which requestSync then replaces with -1.
  if (!appendBody(*s, response)) {
    s->failed = true;
    return;
  }
  if (result->bodySize < 0) result->bodySize = 0;
}

void syncError(const HttpClient::Callbacks::RequestInfo *, const HttpClient::Callbacks::ResponseErrorInfo *info,
               ReqTokenGeneralType *token) {
  HttpSyncResult *result = reinterpret_cast<SyncState *>(token)->result;
  result->errorCode = info->code;
  result->osError = info->osError;
  result->status = -1;
  // Without a detail, any text appendBody left, such as the limit message, stays in place.
  if (info->detail) result->errorDetail = ZnUtils::CharString(info->detail);
}

} // namespace

// Returns null with err set when the request could not be started. Once started, it returns a
// result even if the transfer failed, with status -1 and an error code; the caller releases it
// with HttpSyncResult::Delete.
HttpSyncResult *HttpClient::requestSync(Err &err, const char *path, RequestKind kind, Buffer *body) {
  if (err.code) return nullptr;
  // Its own callbacks stand in for the client's while it waits.
  if (!idleAndUnconnected()) {
    PN_SET_ERROR(err, kErrState, "callbacks can only be set on an idle, unconnected client object");
    return nullptr;
  }
  auto *result = new HttpSyncResult();
  Callbacks own;
  own.responseCompletedCb = syncCompleted;
  own.responseErrorCb = syncError;
  own.responseProgressCb = syncProgress;
  replaceCallbacks(own, nullptr);
  ReqIDGeneralType *id = nullptr;
  SyncState state;
  state.result = result;
  // The token points at a local variable, so this function must not return while a callback could
  // still run; the waits below ensure that.
  const bool ok = request(err, path, kind, reinterpret_cast<ReqTokenGeneralType *>(&state), body, &id);
  if (ok) {
    waitForRequestCompletion(id);
    // The request leaves the queue a moment before the client is idle
    // again: wait for that too, so that the next call finds it idle.
    waitForRequestCompletion(nullptr);
  }
  if (ok && state.failed) {
    // The body broke a limit: the request was aborted, no status stands.
    result->status = -1;
    // Fills in a code only if syncError has not already recorded one.
    if (!result->errorCode) result->errorCode = kProtocol | kWhileReading;
  }
  // Idle by now (or never started): the client is left without callbacks.
  replaceCallbacks(Callbacks(), nullptr);
  if (!ok) HttpSyncResult::Delete(result);
  return result;
}

ZnUtils::CharString HttpSyncResult::getUserErrorMsg() const {
  ZnUtils::CharString text;
  HttpClient::getResponseErrorText(errorCode, osError, text);
  return text;
}

// The body comes from realloc and needs free, while the result itself comes from new. The caller's
// pointer is set to null, which is how requestSync ends up returning null after a failed start.
void HttpSyncResult::Delete(HttpSyncResult *&result) {
  if (!result) return;
  std::free(result->body);
  delete result;
  result = nullptr;
}

} // namespace Pellam::Networking
