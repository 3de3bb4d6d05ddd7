// HttpClientPool (a fixed set of clients configured together, with a wait
// for a free one) and HttpClient::requestSync.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "pellam_http_client.h"
#include "pellam_networking_private/ClientWorker.h"

namespace {
constexpr const char *kPnSourceFile = "http_client_pool.cpp";
}

namespace Pellam::Networking {

namespace {

struct PoolWaiter {
  OneShotEvent event;
  std::vector<HttpClient *> candidates;
};

struct PoolWaiterList {
  std::mutex lock;
  std::vector<PoolWaiter *> waiters;
};

PoolWaiterList &waiterList() {
  static PoolWaiterList list;
  return list;
}

bool available(HttpClient &c) {
  return !c.onStoppingWorker() && c.notBusy() && (c.flags.load() & (HttpClient::kPipelined | HttpClient::kIdle));
}

} // namespace

void wakePoolWaiters(HttpClient *client) {
  PoolWaiterList &list = waiterList();
  std::lock_guard<std::mutex> guard(list.lock);
  for (PoolWaiter *w : list.waiters)
    for (HttpClient *c : w->candidates)
      if (c == client) {
        w->event.set();
        break;
      }
}

pmbool HttpClientPool::initialize(int count) {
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
  next_ = -1;
}

HttpClient *HttpClientPool::findAvailable(int *index) {
  if (index) *index = -1;
  for (int probe = 0; probe < count_; ++probe) {
    const int i = next_ < 0 || next_ >= count_ ? 0 : next_;
    next_ = (i + 1) % count_;
    if (available(clients_[i])) {
      if (index) *index = i;
      return &clients_[i];
    }
  }
  return nullptr;
}

HttpClient *HttpClientPool::waitAvailable(int *index) {
  if (index) *index = -1;
  if (count_ <= 0) return nullptr;
  PoolWaiter waiter;
  PoolWaiterList &list = waiterList();
  {
    std::lock_guard<std::mutex> guard(list.lock);
    if (HttpClient *c = findAvailable(index)) return c;
    for (int i = 0; i < count_; ++i)
      if (!clients_[i].onStoppingWorker()) waiter.candidates.push_back(&clients_[i]);
    if (waiter.candidates.empty()) return nullptr;
    list.waiters.push_back(&waiter);
  }
  // A client may have gone idle between the probe and the registration.
  for (HttpClient *c : waiter.candidates)
    if (available(*c)) waiter.event.set();
  waiter.event.wait();
  std::lock_guard<std::mutex> guard(list.lock);
  for (size_t i = 0; i < list.waiters.size(); ++i)
    if (list.waiters[i] == &waiter) {
      list.waiters.erase(list.waiters.begin() + static_cast<long>(i));
      break;
    }
  return findAvailable(index);
}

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

void syncCompleted(const HttpClient::Callbacks::RequestInfo *, ReqTokenGeneralType *token, Response *response) {
  auto *result = reinterpret_cast<HttpSyncResult *>(token);
  result->status = response->status;
  result->headers.copy(response->headers, true);
  Buffer body;
  response->getResponseData(body);
  const size_t n = body.getLength();
  result->bodySize = static_cast<int64_t>(n);
  if (n) {
    result->body = static_cast<unsigned char *>(std::malloc(n + 1));
    if (!result->body) {
      result->bodySize = -1;
      result->status = -1;
      return;
    }
    unsigned char *dst = result->body;
    body.readBlocks(
        [](const unsigned char *data, unsigned length, void *user) -> pmbool {
          auto **cursor = static_cast<unsigned char **>(user);
          std::memcpy(*cursor, data, length);
          *cursor += length;
          return true;
        },
        &dst, 0);
    result->body[n] = 0;
  }
}

void syncError(const HttpClient::Callbacks::RequestInfo *, const HttpClient::Callbacks::ResponseErrorInfo *info,
               ReqTokenGeneralType *token) {
  auto *result = reinterpret_cast<HttpSyncResult *>(token);
  result->errorCode = info->code;
  result->osError = info->osError;
  result->status = -1;
}

} // namespace

HttpSyncResult *HttpClient::requestSync(Err &err, const char *path, unsigned flags, Buffer *body) {
  if (err.code) return nullptr;
  auto *result = new HttpSyncResult();
  Callbacks saved;
  void *savedUser = nullptr;
  getCallbacks(saved, savedUser);
  Callbacks own;
  own.responseCompletedCb = syncCompleted;
  own.responseErrorCb = syncError;
  bool ok = setCallbacks(err, own, nullptr);
  ReqIDGeneralType *id = nullptr;
  if (ok) ok = request(err, path, flags, reinterpret_cast<ReqTokenGeneralType *>(result), body, &id);
  if (ok) waitForRequestCompletion(id);
  // Idle by now (or never started): the callbacks are emptied.
  clearCallbacks();
  if (!ok) HttpSyncResult::Delete(result);
  return result;
}

ZnUtils::CharString HttpSyncResult::getUserErrorMsg() const {
  ZnUtils::CharString text;
  HttpClient::getResponseErrorText(errorCode, osError, text);
  return text;
}

void HttpSyncResult::Delete(HttpSyncResult *&result) {
  if (!result) return;
  std::free(result->body);
  delete result;
  result = nullptr;
}

} // namespace Pellam::Networking
