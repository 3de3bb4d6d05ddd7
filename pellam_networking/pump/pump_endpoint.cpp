// The server's pump endpoint: accepting downstreams through the connect
// callback, routing upstream POSTs to their sessions with the exchange's
// reply texts, and the table of sessions by ID.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <evhtp/evhtp.h>

#include "pellam_networking_private/PumpServerSide.h"

namespace Pellam::Networking {

namespace {

// Turns HTTP requests into pump sessions and ties each session's connections together. A
// downstream passes the caps and the connect callback, then gets a session with a drawn ID and
// secret, which is filed in the SessionTable and started on a chunked 200 reply. Later POSTs name
// that ID in s, take one of the session's upstream slots and hand over their bodies.
// detachConnection takes links out again, and the last one to go unfiles and finalizes the
// session. The table's mutex guards IDs, links and peer counts; the lock for drawing IDs is taken
// before it.
constexpr const char *kRefuseHeader = "X-PellamGroup-Explicit-Refuse-Pump-Connection";

/// A non-zero decimal number without sign; 0 for anything else.
uint64_t parseId(const char *text) {
  if (!text || *text < '0' || *text > '9') return 0;
  uint64_t v = 0;
  for (const char *p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return 0;
    const uint64_t d = static_cast<uint64_t>(*p - '0');
    // Keeps v * 10 + d within 64 bits. For 18446744073709551615 the last step has v =
    // 1844674407370955161 and d = 5, and (UINT64_MAX - 5) / 10 equals v, so it passes; with a last
    // digit of 6 the quotient is one less and the result is 0.
    if (v > (UINT64_MAX - d) / 10) return 0;
    v = v * 10 + d;
  }
  return v;
}

/// The value of a query key that is a non-zero decimal number; a later
/// such occurrence replaces an earlier one, any other leaves it. 0 when
/// none is.
uint64_t queryId(PumpRequestRecord &request, const char *name) {
  evhtp_request_t *r = request.request();
  if (!r || !r->uri || !r->uri->query) return 0;
  uint64_t value = 0;
  evhtp_kv_t *kv;
  TAILQ_FOREACH(kv, r->uri->query, next) {
    if (!kv->key || std::strcmp(kv->key, name) != 0) continue;
    if (const uint64_t v = parseId(kv->val)) value = v;
  }
  return value;
}

// Write hook of the downstream, with the session as arg. detachConnection clears record->session,
// so a call that comes after that does not touch the session.
void onDownstreamWritten(ServerConnectionRecord *record, void *arg) {
  auto *session = static_cast<PumpServerSide *>(arg);
  if (record->session != session) return;
  session->linkState &= ~PumpSession::LS_DownstreamBusy;
  session->sendNextDownstreamChunk();
}

// Looks through the pump endpoints of the whole server, since IDs are kept unique across them. It
// locks each table in turn, so the caller must hold none of these non-recursive mutexes.
bool idInUse(HttpServer &server, uint64_t id) {
  for (Endpoint *e = server.endpoints(); e; e = e->next) {
    if (!(e->flags & Endpoint::kPump)) continue;
    auto *pump = dynamic_cast<ServerPumpEndpoint *>(e);
    if (!pump) continue;
    std::lock_guard<std::mutex> guard(pump->sessions->lock);
    if (pump->sessions->byId.contains(id)) return true;
  }
  return false;
}

/// The address of the connection's peer (never a forwarded one, which the
/// peer could choose); empty when it cannot be read.
std::string peerAddress(PumpRequestRecord &request) {
  evhtp_connection_t *c = evhtp_request_get_connection(request.request());
  IP peer;
  if (!c || !c->saddr || !peer.setFromSA(c->saddr)) return std::string();
  char text[IP::kTextSize];
  return peer.toString(text);
}

} // namespace

// --- IncomingPumpConnectionRequest ---

const char *IncomingPumpConnectionRequest::getUrlParam(const char *name) const { return request_->getUrlParam(name); }
ZnUtils::CharString IncomingPumpConnectionRequest::getUrlExtensions() const { return request_->getUrlExtensions(); }
Headers &IncomingPumpConnectionRequest::requestHeaders() { return request_->requestHeaders(); }
Headers &IncomingPumpConnectionRequest::responseHeaders() { return request_->responseHeaders(); }
bool IncomingPumpConnectionRequest::isSsl() const { return request_->isSsl(); }

void IncomingPumpConnectionRequest::setRefuseMessage(const char *format, ...) {
  char text[199];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format ? format : "", args);
  va_end(args);
  refuseMessage = ZnUtils::CharString(text);
}

IncomingPumpConnectionRequest::GCIPResult IncomingPumpConnectionRequest::getOriginatingClientIP(IP &clientIP,
                                                                                                IP &proxyIP) const {
  clientIP = IP("0.0.0.0");
  proxyIP = IP();
  evhtp_connection_t *c = evhtp_request_get_connection(request_->request());
  IP peer;
  if (!c || !c->saddr || !peer.setFromSA(c->saddr)) return GCIP_NoPeer;
  const char *forwarded = evhtp_header_find(request_->request()->headers_in, "X-Forwarded-For");
  if (!forwarded) {
    clientIP = peer;
    return GCIP_Direct;
  }
  // With the header present, the connected peer counts as the proxy and the first list entry as
  // the client: "A, B" from peer P gives client A and proxy P. On GCIP_BadHeader proxyIP is
  // already set, while clientIP keeps its starting value.
  proxyIP = peer;
  const size_t n = std::strlen(forwarded);
  if (n == 0 || n >= 512) return GCIP_BadHeader;
  char first[512];
  std::memcpy(first, forwarded, n + 1);
  if (char *comma = std::strchr(first, ',')) *comma = 0;
  IP parsed;
  if (!parsed.set(first)) return GCIP_BadHeader;
  clientIP = parsed;
  return GCIP_Forwarded;
}

// --- SessionTable ---

bool SessionTable::removeConnection(PumpServerSide *session, ServerConnectionRecord *connection) {
  // Counts the links before this one is taken out, so 1 means it is the last. With a downstream
  // and one upstream, the first removal counts 2 and returns false; the second counts 1, unfiles
  // the session and returns true. The caller holds the table's lock.
  int links = session->downstreamConnection ? 1 : 0;
  for (ServerConnectionRecord *u : session->upstreamLinks) links += u ? 1 : 0;
  bool found = false;
  if (session->downstreamConnection == connection) {
    session->downstreamGone();
    found = true;
  } else {
    for (ServerConnectionRecord *&u : session->upstreamLinks)
      if (u == connection) {
        u = nullptr;
        found = true;
      }
  }
  if (!found || links > 1) return false;
  byId.remove(session->sessionId);
  auto peer = perPeer.find(session->peer);
  if (peer != perPeer.end() && --peer->second <= 0) perPeer.erase(peer);
  return true;
}

// Counts the session for its peer and ties it to two accounts shared by that peer's sessions, so
// their limits are per peer and not per session. removeConnection takes the count back through
// session.peer. The table's lock must be held.
void SessionTable::addPeerSession(PumpServerSide &session, const std::string &peer) {
  ++perPeer[peer];
  // The table keeps weak pointers: lock() gives null for a new peer and also once nothing holds
  // the account any more, and either way a fresh one is made.
  std::shared_ptr<BlockRecordAccount> account = peerRecords[peer].lock();
  if (!account) {
    account = std::make_shared<BlockRecordAccount>();
    account->limit = peerBlockRecordBytes;
    account->holder = peer.empty() ? "an unknown address" : peer;
    // The local shared pointer still holds the new account, so the sweep below cannot take it for
    // expired. With 3 peers holding sessions the sweep starts at the 23rd entry.
    peerRecords[peer] = account;
    // Accounts that nothing holds any more go now and then, so the table
    // keeps to the peers that are about.
    if (peerRecords.size() > 2 * perPeer.size() + 16)
      std::erase_if(peerRecords, [](const auto &entry) { return entry.second.expired(); });
  }
  session.peer = peer;
  session.blockRecords->within = std::move(account);
  std::shared_ptr<PeerReassemblyAccount> reassembly = peerReassembly[peer].lock();
  if (!reassembly) {
    reassembly = std::make_shared<PeerReassemblyAccount>();
    reassembly->limit = peerReassemblyBytes;
    reassembly->holder = peer.empty() ? "an unknown address" : peer;
    peerReassembly[peer] = reassembly;
    if (peerReassembly.size() > 2 * perPeer.size() + 16)
      std::erase_if(peerReassembly, [](const auto &entry) { return entry.second.expired(); });
  }
  session.reassembly.within = std::move(reassembly);
}

// --- ServerPumpEndpoint ---

ServerPumpEndpoint::ServerPumpEndpoint(const ZnUtils::CharString &path, void *userData)
    : PumpEndpointBase(path.ptr() ? path.ptr() : "", userData), sessions(new SessionTable()) {}

ServerPumpEndpoint::~ServerPumpEndpoint() { delete sessions; }

int ServerPumpEndpoint::sessionCount() const {
  std::lock_guard<std::mutex> guard(sessions->lock);
  return static_cast<int>(sessions->byId.getCount());
}

bool ServerPumpEndpoint::handleDownstreamRequest(ServerConnectionRecord &connection, PumpRequestRecord &request) {
  IncomingPumpConnectionRequest incoming(&request);
  PumpCallbacks table;
  void *sessionUserData = nullptr;
  // The caps refuse before the connect callback: session data it made for
  // a refused downstream would have no session to free it.
  if (sessionCount() >= maxSessions) {
    pumpReplyText(request, 503, "Too many pump sessions on this endpoint (limit %d)", maxSessions);
    return true;
  }
  // Downstreams whose address cannot be read share the empty key and so count against one limit
  // together.
  const std::string peer = peerAddress(request);
  {
    std::lock_guard<std::mutex> guard(sessions->lock);
    auto held = sessions->perPeer.find(peer);
    if (held != sessions->perPeer.end() && held->second >= sessions->maxPerPeer) {
      pumpReplyText(request, 503, "Too many pump sessions from %s (limit %d)", peer.c_str(), sessions->maxPerPeer);
      return true;
    }
  }
  // Zero accepts; any other value becomes the HTTP status of the refusal.
  const int status = callbacks.connect(incoming, userData, &table, &sessionUserData);
  if (status != 0) {
    request.responseHeaders().set(kRefuseHeader, -1, "1", -1, true);
    pumpCopyResponseHeaders(request);
    const char *text = incoming.refuseMessage.ptr();
    pumpReplyText(request, status, "%s", text && *text ? text : "Pump connection refused");
    return true;
  }
  if (!table.MessageFactory) {
    pumpReplyText(request, 500, "PumpEndpointCallbacks::connect did not fill in messageFactory callback, this is a bug");
    return true;
  }
  PumpServerSide *session;
  {
    HttpServer &srv = *server;
    // Held from the draw until the session is filed: otherwise another endpoint could draw the
    // same ID between the check and the insertion.
    lockServerIds(srv);
    uint64_t id;
    do id = drawServerId(srv);
    while (idInUse(srv, id));
    uint64_t secret;
    do secret = drawServerId(srv);
    while (secret == id);
    {
      std::lock_guard<std::mutex> guard(sessions->lock);
      session = new PumpServerSide(&table, sessionUserData, id, secret, incoming.flags, this, &connection, &request);
      session->incrementUseCount(); // held by the session's connections together
      connection.endpoint = this;
      connection.session = session;
      sessions->addPeerSession(*session, peer);
      sessions->byId[id] = session;
    }
    unlockServerIds(srv);
  }
  pumpSetOnWriteHook(connection, onDownstreamWritten, session);
  // The reply has begun after this, so a failed start can no longer be answered with an error text
  // and the connection is freed instead.
  pumpReplyStartChunked(request, 200);
  if (!session->start()) {
    pumpFreeConnection(connection); // its end takes the session down
    return true;
  }
  if (table.OnSessionAccepted) table.OnSessionAccepted(session, sessionUserData);
  return true;
}

// Answers with status 200 whatever the outcome; the text tells it. For s=12&cid=5 that is ACK5
// when the body was taken, ERR5:Bad s=12 when no such session is filed, or the text the session
// wrote.
bool ServerPumpEndpoint::handleUpstreamRequest(ServerConnectionRecord &connection, PumpRequestRecord &request) {
  const uint64_t s = queryId(request, "s");
  const uint64_t cid = queryId(request, "cid");
  const unsigned long long sv = s, cv = cid;
  if (!s || !cid) {
    pumpReplyText(request, 200, "ERR:Missing or malformed s or cid");
    return true;
  }
  PumpServerSide *session = nullptr;
  {
    std::lock_guard<std::mutex> guard(sessions->lock);
    PumpServerSide *const *found = sessions->byId.findValue(s);
    // A connection already tied to another session cannot serve this one.
    if (!found || (connection.session && connection.session != *found)) {
      pumpReplyText(request, 200, "ERR%llu:Bad s=%llu", cv, sv);
      return true;
    }
    session = *found;
    bool linked = false;
    // One connection may carry several POSTs: if it is already linked it keeps its slot instead of
    // taking a second.
    for (ServerConnectionRecord *u : session->upstreamLinks) linked |= u == &connection;
    if (!linked) {
      for (ServerConnectionRecord *&u : session->upstreamLinks)
        if (!u) {
          u = &connection;
          linked = true;
          break;
        }
    }
    if (!linked) {
      pumpReplyText(request, 200, "ERR%llu:Too many upstreams for s=%llu", cv, sv);
      return true;
    }
    connection.endpoint = this;
    // The link keeps the session usable once the lock is released, because the use shared by its
    // connections is given back only when the last of them detaches.
    connection.session = session;
  }
  // Checked after linking, so a connection that sent another method keeps its slot until it
  // detaches.
  if (!request.isPost()) {
    pumpReplyText(request, 200, "ERR%llu:Only POST allowed on upstreams", cv);
    return true;
  }
  Buffer body = request.takeBody();
  char text[1024];
  if (session->processUpstreamBody(body, cid, text, sizeof text)) {
    pumpCopyResponseHeaders(request);
    pumpReplyText(request, 200, "ACK%llu", cv);
  } else {
    pumpReplyText(request, 200, "%s", text);
  }
  return true;
}

void ServerPumpEndpoint::detachConnection(void *opaque, ServerConnectionRecord &connection) {
  auto *session = static_cast<PumpServerSide *>(opaque);
  bool last;
  {
    std::lock_guard<std::mutex> guard(sessions->lock);
    last = sessions->removeConnection(session, &connection);
  }
  connection.session = nullptr;
  if (!last) return;
  {
    // The table lock is released by now, so finalize runs without it. SF_ConnectionLost is set
    // first, where finalize can see it, and a session already ending is not finalized again.
    ScopedCriticalSection held(&session->sessionLock);
    held.lock();
    session->stateFlags |= SF_ConnectionLost;
    if (!(session->stateFlags & SF_Finalizing)) session->finalize(held);
  }
  // Comes after the session lock is released, since dropping the last use may destroy the session
  // and that lock with it.
  session->decrementUseCount(); // the connections' use
}

} // namespace Pellam::Networking
