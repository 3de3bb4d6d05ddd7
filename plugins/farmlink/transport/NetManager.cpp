/*
 * Runs the lifetime of the network manager and keeps its list of known hosts. InitNM creates the
 * worker pool and the parser; after it, AcceptHosts and ConnectHost choose address, port and
 * socket type and hand over to openListener and openConnection. The parser reports peers through
 * parserConnected and parserDisconnected, which add and drop host entries that the lookup methods
 * then search by ConnectionId under hostLock_. DoneNM undoes InitNM in stages, so that the parser
 * is released only after the jobs have ended.
 */
#include "plugins/farmlink/transport/NetManager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plugins/farmlink/transport/Broadcast.h"
#include "plugins/farmlink/transport/Chop.h"
#include "plugins/farmlink/transport/Parser.h"
#include "plugins/farmlink/util/DebugConsole.h"
#include "plugins/farmlink/util/DebugPrint.h"
#include "znutils/core/PStream.h"

#include <utility>

namespace Farmlink {

ZNNetMan::ZNNetMan() = default;

// A derived part is already destroyed here, so the releaseParser reached through DoneNM is this
// class's own, even when a subclass overrides it.
ZNNetMan::~ZNNetMan() {
  DoneNM();
  if (parser_) {
    delete parser_;
    parser_ = nullptr;
  }
}

// An override must return a ZNNetParser or a class derived from it, because DoneNM casts the
// parser to that type without a check.
PParser *ZNNetMan::createParser() { return new ZNNetParser(this); }

void ZNNetMan::releaseParser(PParser *parser) {
  if (!parser)
    return;
  debugPrint("decRefCount - deleting parser: 0x%p\n", static_cast<void *>(parser));
  delete parser;
}

int ZNNetMan::onHostConnected(ConnectionId) { return 0; }
int ZNNetMan::onHostDisconnected(ConnectionId) { return 0; }

int ZNNetMan::InitNM(NMCallback *callback, int sendTimeoutMs, int receiveTimeoutMs,
                     int bufferSize, int broadcastPort) {
  // A repeated call returns 0 and leaves the callback, timeouts and ports of the first one in
  // place until DoneNM has run.
  if (initialised_.exchange(true))
    return 0;
  stopping_.store(false);
  callback_.store(callback);
  sendTimeout_ = sendTimeoutMs;
  receiveTimeout_ = receiveTimeoutMs;
  bufferSize_ = bufferSize;
  broadcastPort_ = broadcastPort ? broadcastPort : kDefaultBroadcastPort;
  debugConsole().setEnabled(false);
  std::lock_guard<std::mutex> guard(jobsLock_);
  pool_ = std::make_unique<Platform::WorkerPool>();
  if (!parser_)
    parser_ = createParser();
  return 0;
}

// Only the caller that flips initialised_ does the work; another gets 0 at once, even if the first
// is still waiting.
int ZNNetMan::DoneNM() {
  if (!initialised_.exchange(false))
    return 0;
  stopping_.store(true);
  auto closeAll = [](ConnectionTable &table) {
    std::vector<Platform::SocketHandle> sockets;
    // Handles are gathered first and shut down after the walk, so no socket call is made inside
    // forEach. The closing flag is set before the shutdown, so whatever the shutdown wakes can
    // already see it.
    table.forEach([&](const ConnectionRecord &r) {
      if (r.shared)
        r.shared->closing.store(true);
      sockets.push_back(r.socket);
    });
    for (Platform::SocketHandle s : sockets)
      Platform::shutdownSocket(s);
    // Waits at most 50 x 100 ms = 5 seconds per table and then goes on even if entries remain;
    // joinAll below is the wait without a limit here.
    for (int i = 0; i < 50 && table.count() > 0; ++i)
      Platform::sleepMs(100);
  };
  // Listeners go first, to cut off the supply of accepted connections before the existing ones are
  // shut down.
  closeAll(listeners_);
  closeAll(connections_);
  // No job starts once the pool is taken; every job has ended once it is
  // joined: nothing uses the parser, the tables or this object from a
  // worker after this point.
  std::unique_ptr<Platform::WorkerPool> pool;
  {
    std::lock_guard<std::mutex> guard(jobsLock_);
    pool = std::move(pool_);
  }
  // Joined without jobsLock_ held: a job that wanted the lock while finishing could otherwise
  // never end.
  if (pool)
    pool->joinAll();
  pool.reset();
  PParser *parser = nullptr;
  {
    std::lock_guard<std::mutex> guard(jobsLock_);
    parser = std::exchange(parser_, nullptr);
  }
  if (parser) {
    // Must come before releaseParser, which may delete the object.
    static_cast<ZNNetParser *>(parser)->detach();
    releaseParser(parser);
  }
  stopping_.store(false);
  return 0;
}

int ZNNetMan::getDRControlPort() {
  const char *v = std::getenv("ZUNO_DR_CONTROLPORT");
  if (v && *v) {
    // strtol stops at the first non-digit, so "8080x" gives 8080, while "abc" (0) and "70000" fall
    // back to 20204.
    const long port = std::strtol(v, nullptr, 10);
    if (port > 0 && port < 65536)
      return static_cast<int>(port);
  }
  return kDefaultControlPort;
}

namespace {
// The address TCP listeners bind: ZUNO_DR_BIND_ADDRESS, else any.
uint32_t bindAddress() {
  uint32_t a = 0;
  const char *v = std::getenv("ZUNO_DR_BIND_ADDRESS");
  if (v && *v && Platform::parseIpv4(v, &a))
    return a;
  return 0;
}

// The address the discovery (datagram) listener binds. Host searches and
// their answers all go to the broadcast destination, so with a bind
// address configured the listener binds that destination: it hears the
// broadcasts of the bound network (127.255.255.255 keeps it on loopback)
// and nothing from elsewhere. Without one it binds any address.
uint32_t discoveryBindAddress(int port) {
  if (bindAddress() == 0)
    return 0;
  return broadcastDestination(port).address;
}

uint32_t packAddress(const DrAddress &a) {
  return (static_cast<uint32_t>(a.octets[0] & 0xFF) << 24) |
         (static_cast<uint32_t>(a.octets[1] & 0xFF) << 16) |
         (static_cast<uint32_t>(a.octets[2] & 0xFF) << 8) | static_cast<uint32_t>(a.octets[3] & 0xFF);
}
} // namespace

// With broadcast set, port is ignored in favour of broadcastPort_. Either output pointer may be
// null; on failure the id is a default ConnectionId.
void ZNNetMan::AcceptHosts(ConnectionId *id, int port, bool broadcast, int *result) {
  ConnectionId listener;
  int r;
  if (broadcast)
    r = openListener(discoveryBindAddress(broadcastPort_), broadcastPort_, Platform::kSocketDatagram, &listener);
  else
    r = openListener(bindAddress(), port ? port : getDRControlPort(), Platform::kSocketStream,
                     &listener);
  if (result)
    *result = r;
  if (id)
    *id = r == 0 ? listener : ConnectionId{};
}

void ZNNetMan::AcceptBCHosts(ConnectionId *id, int *result) { AcceptHosts(id, 0, true, result); }

void ZNNetMan::ConnectHost(ConnectionId *id, const DrAddress &address, int port, bool broadcast,
                           int *result) {
  ConnectionId c;
  const int type = broadcast ? Platform::kSocketDatagram : Platform::kSocketStream;
  const int p = broadcast ? broadcastPort_ : (port ? port : getDRControlPort());
  int r = openConnection(packAddress(address), p, type, &c, 5000);
  // Only a stream connection asks for the peer's name. The outcome of that send is dropped, so
  // result reports the connect alone.
  if (r == 0 && !broadcast)
    SendNetMessage(c, NET_HOST_NAME_REQUEST, 0, nullptr, 0);
  if (result)
    *result = r;
  if (id)
    *id = r == 0 ? c : ConnectionId{};
}

// Looks among connections first, then listeners, and returns -1 if neither has a socket for the
// id. It only flags and shuts down; the table entry is not removed here.
int ZNNetMan::CloseConnection(ConnectionId id) {
  ConnectionRecord r = connections_.find(id);
  if (!r.hasSocket())
    r = listeners_.find(id);
  if (!r.hasSocket())
    return -1;
  if (r.shared)
    r.shared->closing.store(true);
  Platform::shutdownSocket(r.socket);
  return 0;
}

void ZNNetMan::RemoveHost(ConnectionId id) {
  // With the id's only entry gone, a later parserDisconnected returns -1 before it reaches
  // closeStreamsOf or onHostDisconnected.
  removeHostRecord(id);
  CloseConnection(id);
}

void ZNNetMan::ClearHostList() {
  std::lock_guard<std::mutex> guard(hostLock_);
  hosts_.clear();
}

// Returns a copy, or an empty record for an index out of range, which can happen when the list
// shrinks after hostCount.
HostRecord ZNNetMan::getHostRecord(int index) {
  std::lock_guard<std::mutex> guard(hostLock_);
  if (index < 0 || index >= static_cast<int>(hosts_.size()))
    return {};
  return hosts_[static_cast<size_t>(index)];
}

int ZNNetMan::hostCount() {
  std::lock_guard<std::mutex> guard(hostLock_);
  return static_cast<int>(hosts_.size());
}

// Searches from the back, so the newest entry wins if an id is listed twice. The index holds only
// until the list next changes.
int ZNNetMan::findHost(ConnectionId id) {
  std::lock_guard<std::mutex> guard(hostLock_);
  for (int i = static_cast<int>(hosts_.size()) - 1; i >= 0; --i)
    if (hosts_[static_cast<size_t>(i)].id == id)
      return i;
  return -1;
}

uint32_t ZNNetMan::getHostAddress(ConnectionId id) {
  std::lock_guard<std::mutex> guard(hostLock_);
  for (auto it = hosts_.rbegin(); it != hosts_.rend(); ++it)
    if (it->id == id)
      return (static_cast<uint32_t>(it->address[0]) << 24) |
             (static_cast<uint32_t>(it->address[1]) << 16) |
             (static_cast<uint32_t>(it->address[2]) << 8) | it->address[3];
  return 0;
}

int ZNNetMan::getHostName(ConnectionId id, char *buffer, int size) {
  // hostLock_ is not recursive, so calling findHost from here would deadlock; the search is
  // repeated inline. The lock also has to last through the snprintf, as name points into hosts_.
  std::lock_guard<std::mutex> guard(hostLock_);
  int index = -1;
  const char *name = "unknown";
  for (int i = static_cast<int>(hosts_.size()) - 1; i >= 0; --i)
    if (hosts_[static_cast<size_t>(i)].id == id) {
      index = i;
      name = hosts_[static_cast<size_t>(i)].name;
      break;
    }
  if (buffer && size > 0)
    std::snprintf(buffer, static_cast<size_t>(size), "%s", name);
  return index;
}

void ZNNetMan::removeHostRecord(ConnectionId id) {
  std::lock_guard<std::mutex> guard(hostLock_);
  // Erases the oldest match only, whereas lookups take the newest; they agree while an id is
  // listed once.
  for (auto it = hosts_.begin(); it != hosts_.end(); ++it)
    if (it->id == id) {
      hosts_.erase(it);
      return;
    }
}

Zuno::DrPeerAddress ZNNetMan::getConnectionAddress(ConnectionId id) {
  Zuno::DrPeerAddress out;
  const ConnectionRecord r = connections_.find(id);
  if (!r.hasSocket())
    return out;
  std::memcpy(out.address, r.remoteAddress, 4);
  out.port = r.remotePort;
  return out;
}

int ZNNetMan::getConnectionPort(ConnectionId id) {
  const ConnectionRecord r = connections_.find(id);
  return r.hasSocket() ? r.remotePort : 0;
}

// Handles zero and the manager's own negative codes; other values are passed on as platform socket
// errors.
void ZNNetMan::getNetErrorText(int code, char *buffer, int size) {
  if (!buffer || size <= 0)
    return;
  const char *text = nullptr;
  switch (code) {
  case 0: text = "No error"; break;
  case kNetCouldNotCreateThread: text = "Could not create thread"; break;
  case kNetInvalidSocket: text = "Invalid socket"; break;
  case kNetAnotherConnection: text = "Another connection on the way"; break;
  case kNetConnectionTimeout: text = "Connection timeout"; break;
  default: break;
  }
  if (text)
    std::snprintf(buffer, static_cast<size_t>(size), "%s", text);
  else
    Platform::socketErrorText(code, buffer, static_cast<size_t>(size));
}

void ZNNetMan::formatAddress(DrAddress &a) {
  std::snprintf(a.text, sizeof a.text, "%u.%u.%u.%u", static_cast<unsigned>(a.octets[0] & 0xFF),
                static_cast<unsigned>(a.octets[1] & 0xFF), static_cast<unsigned>(a.octets[2] & 0xFF),
                static_cast<unsigned>(a.octets[3] & 0xFF));
}

void ZNNetMan::parseAddress(DrAddress &a, const char *text) {
  uint32_t v = 0;
  // Text that does not parse leaves the octets as they were.
  if (!Platform::parseDottedIpv4(text, &v))
    return;
  for (int i = 0; i < 4; ++i)
    a.octets[i] = static_cast<int32_t>((v >> (24 - 8 * i)) & 0xFF);
}

int ZNNetMan::parserConnected(ConnectionId id) {
  // The broadcast peer gets no host entry, yet onHostConnected still runs for it.
  if (!(id == Zuno::BROADCAST_PEER)) {
    const ConnectionRecord r = connections_.find(id);
    HostRecord h;
    std::memcpy(h.address, r.remoteAddress, 4);
    std::snprintf(h.name, sizeof h.name, "%u.%u.%u.%u", h.address[0], h.address[1], h.address[2],
                  h.address[3]);
    h.id = id;
    std::lock_guard<std::mutex> guard(hostLock_);
    hosts_.push_back(h);
  }
  // The guard ended with the block above, so an override may call findHost or getHostName without
  // deadlocking.
  onHostConnected(id);
  return 0;
}

int ZNNetMan::parserDisconnected(ConnectionId id) {
  // Since the host entry is removed at the end, a second report for the same id normally stops
  // here with -1.
  if (!connections_.find(id).hasSocket() || findHost(id) < 0)
    return -1;
  closeStreamsOf(id);
  // Called before the entry is removed, so an override can still look up the host's name and
  // address.
  onHostDisconnected(id);
  removeHostRecord(id);
  return 0;
}

} // namespace Farmlink
