/*
 * Connects one renderer to its render servers for the length of a DR session and handles what they
 * send. startDR fills the host table, connects up to the limit and sets a nonzero session id;
 * while the id is 0, addHost, removeHost and setHosts do nothing, and endDR sets it back to 0.
 * Messages pass the gate in handleMessage and are sorted out in clientHandle, which answers them
 * or changes the table. A connection lost during the session goes through hostLost, which keeps
 * the count and calls in waiting hosts. clientLock_ guards the table and is recursive because
 * these methods call each other while holding it.
 */
#include "plugins/farmlink/dr/RenderClient.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plugins/farmlink/dr/DrApi.h"
#include "plugins/farmlink/platform/SecureRandom.h"
#include "plugins/farmlink/util/DebugPrint.h"
#include "znutils/core/PStream.h"

namespace Farmlink {

namespace {

// Compares octets and port only; the text form of the address plays no part.
bool sameHost(const Zuno::DrHost &a, const Zuno::DrHost &b) {
  return std::memcmp(a.address.octets, b.address.octets, sizeof a.address.octets) == 0 &&
         a.port == b.port;
}

void fillText(Zuno::DrHost &h) { ZNNetMan::formatAddress(h.address); }

} // namespace

RenderClient::RenderClient() = default;

RenderClient::~RenderClient() {
  // Set before shutdown() so that isAborted() already answers 1 while the thread is brought down.
  stopping_.store(true);
  shutdown();
}

void RenderClient::logAt(int level, const char *format, ...) {
  Zuno::ProgressCallback *const sink = log.load();
  if (!sink)
    return;
  va_list args;
  va_start(args, format);
  sink->vprint(level, format, args);
  va_end(args);
}

void RenderClient::resetForInit() {
  std::lock_guard<std::recursive_mutex> guard(clientLock_);
  hosts_.clear();
  localHosts_ = 0;
  stopping_.store(false);
  discovery_.store(false);
}

// Packs the 24-bit version into bits 2 to 25, with bit 0 for transfer and bit 1 for cache. Version
// 0x60000 with cache alone gives 0x180002. Both low bits stay 0 when there is no renderer,
// sequence data or asset options. The word is sent as two 32-bit halves, and the TM_CAPABILITIES
// case gets the version back with a shift by 2.
uint64_t RenderClient::versionWord() {
  uint64_t word = (Zuno::getCurrentDRZunoVersion() & 0xFFFFFFu) << 2;
  if (renderer)
    if (Zuno::ZunoSequenceData *s = renderer->getSequenceData())
      if (const auto *o = static_cast<const Zuno::AssetOptions *>(s->queryInterface(Zuno::kAssetOptionsId))) {
        if (o->transfer)
          word |= 1u;
        if (o->cache)
          word |= 2u;
      }
  return word;
}

// Without a DR interface or a work limit the work never runs out. With a limit, 0 left already
// counts as exhausted.
bool RenderClient::workExhausted() { return dr && dr->hasWorkLimit() && dr->remainingWork() < 1; }

// Call this after entries are added or erased: the TM_SERVER_STARTED case tries its loopback match
// only when the count is above 0.
void RenderClient::countLocalHosts() {
  localHosts_ = 0;
  for (const RenderHost &h : hosts_)
    if (h.host.address.octets[0] == 127)
      ++localHosts_;
}

int RenderClient::findEntry(const uint8_t address[4], int port) {
  for (size_t i = 0; i < hosts_.size(); ++i) {
    const Zuno::DrAddress &a = hosts_[i].host.address;
    if (a.octets[0] == address[0] && a.octets[1] == address[1] && a.octets[2] == address[2] &&
        a.octets[3] == address[3] && hosts_[i].host.port == port)
      return static_cast<int>(i);
  }
  return -1;
}

int RenderClient::findByConnection(ConnectionId id) {
  // Unconnected entries hold a null id as well, so a null argument would otherwise match the first
  // of them.
  if (id.isNull())
    return -1;
  for (size_t i = 0; i < hosts_.size(); ++i)
    if (hosts_[i].connection == id)
      return static_cast<int>(i);
  return -1;
}

bool RenderClient::isSessionHost(ConnectionId id) {
  std::lock_guard<std::recursive_mutex> guard(clientLock_);
  return session_.load() != 0 && findByConnection(id) >= 0;
}

void RenderClient::refreshPing(ConnectionId id) {
  std::lock_guard<std::recursive_mutex> guard(clientLock_);
  const int i = findByConnection(id);
  if (i >= 0)
    hosts_[static_cast<size_t>(i)].lastPing = Platform::getTickCount();
}

int RenderClient::connectedCount() {
  std::lock_guard<std::recursive_mutex> guard(clientLock_);
  return connected_;
}

std::vector<RenderHost> RenderClient::hostTable() {
  std::lock_guard<std::recursive_mutex> guard(clientLock_);
  return hosts_;
}

// Connects one table entry and sends it TM_START_RENDER with the current session id. The caller
// holds clientLock_ and raises connected_ itself when this returns true. On failure the entry is
// left as it was, so a waiting host stays waiting.
bool RenderClient::connectEntry(RenderHost &entry, bool withCapabilities) {
  ConnectionId id;
  int result = -1;
  ConnectHost(&id, entry.host.address, entry.host.port, false, &result);
  if (id.isNull())
    return false;
  if (dr)
    dr->onHostConnected(entry.host);
  entry.connection = id;
  entry.state = 0;
  // The TM_SERVER_STARTED case stores the announced stamp after this method returns, so clearing
  // it here does not lose it.
  entry.startStamp = 0;
  entry.lastPing = Platform::getTickCount();
  const uint64_t word = versionWord();
  if (withCapabilities)
    SendMessage(id, session_.load(), TM_GET_CAPABILITIES, 0, 0);
  SendMessage(id, session_.load(), TM_START_RENDER, static_cast<int32_t>(word),
              static_cast<int32_t>(word >> 32));
  return true;
}

// Builds a new table from the list, connects in list order until maxHosts connections stand, and
// leaves the rest waiting. Only successes count: with maxHosts 2 and a first host that fails, the
// second and third are still connected. The result is 1 even when no host could be reached.
int RenderClient::startDR(const Zuno::DrHostTable &hosts, int maxHosts, Zuno::ProgressCallback *l) {
  if (l)
    log = l;
  for (int i = 0; i < hosts.count; ++i)
    logAt(Zuno::kLogInfo, "dr host: %s:%d", hosts[i].address.text, hosts[i].port);
  std::lock_guard<std::recursive_mutex> guard(clientLock_);
  hosts_.clear();
  const uint32_t now = Platform::getTickCount();
  const uint64_t word = versionWord();
  for (int i = 0; i < hosts.count; ++i) {
    RenderHost h;
    // Only octets and port are taken over; fillText makes the text anew from the octets.
    std::memcpy(h.host.address.octets, hosts[i].address.octets, sizeof h.host.address.octets);
    h.host.port = hosts[i].port;
    fillText(h.host);
    h.lastPing = now;
    h.version = word;
    hosts_.push_back(h);
  }
  maxHosts_ = maxHosts;
  countLocalHosts();
  int count = 0;
  for (RenderHost &h : hosts_) {
    if (count >= maxHosts_) {
      h.state = 1;
      logAt(Zuno::kLogInfo, "Host %s:%d added to waiting list", h.host.address.text, h.host.port);
      continue;
    }
    ConnectionId id;
    int result = -1;
    ConnectHost(&id, h.host.address, h.host.port, false, &result);
    if (!id.isNull() && dr)
      dr->onHostConnected(h.host);
    if (!id.isNull()) {
      h.connection = id;
      logAt(Zuno::kLogInfo, "Connected to render host %s:%d", h.host.address.text, h.host.port);
      SendMessage(id, session_.load(), TM_GET_CAPABILITIES, 0, 0);
      ++count;
    } else {
      char text[256];
      getNetErrorText(result, text, sizeof text);
      logAt(Zuno::kLogWarning, "Could not connect to host %s:%d: %s", h.host.address.text, h.host.port,
            text);
    }
  }
  if (count > 0) {
    logAt(Zuno::kLogInfo, "Using %i hosts for distributed rendering.", count);
  } else {
    if (hosts.count > 0)
      logAt(Zuno::kLogWarning, "Could not use any of the selected (%d) hosts for distributed rendering!",
            hosts.count);
    Zuno::ZunoSequenceData *s = renderer ? renderer->getSequenceData() : nullptr;
    if (s && Zuno::skipProcessingOnLocalMachine(s)) {
      const auto *w = static_cast<const Zuno::WaitOptions *>(s->queryInterface(Zuno::kWaitOptionsId));
      // This matters only when the local machine takes no part, since then nothing would render.
      // Without WaitOptions the flags are 1, so the test for 2 fails and the render is aborted;
      // hostLost tests for 1 and would wait with the same default.
      const uint32_t flags = w ? w->flags : 1u;
      if (flags & 2u) {
        logAt(Zuno::kLogWarning,
              "Local machine is not used for distributed rendering and no servers can join! Waiting for hosts...");
      } else {
        logAt(Zuno::kLogError, "Local machine is not used for distributed rendering and no servers can join!");
        if (Zuno::ProgressCallback *const sink = log.load())
          sink->setAbort(1);
      }
    }
  }
  // Connecting may have taken a while, so the ping ages that onIdle checks start here and not at
  // the time read above.
  for (RenderHost &h : hosts_)
    h.lastPing = Platform::getTickCount();
  connected_ = count;
  // Session ids: unpredictable, odd, never 0.
  session_.store(static_cast<int32_t>(Platform::secureRandom32() | 1u));
  // Sent after the new id is stored, because the message is what carries that id and the version
  // word to the connected servers.
  const int r = SendMessage(Zuno::ALL_PEERS, session_.load(), TM_START_RENDER,
                            static_cast<int32_t>(word), static_cast<int32_t>(word >> 32));
  if (r != 0)
    debugPrint("[startDR] Error sending TM_START_RENDER (%i)", r);
  return 1;
}

// Books one lost connection and fills the freed slot. The caller holds clientLock_, has already
// cleared the entry's connection and calls this once per lost connection, since connected_ drops
// by 1 each time. With maxHosts_ 2 and 2 connected, the count falls to 1, and the first waiting
// host that can be connected brings it back to 2. Nothing is refilled once the work is exhausted.
void RenderClient::hostLost(size_t index) {
  // The search below takes only entries in state 1, so state 0 keeps the lost host from being
  // picked as its own replacement.
  if (index < hosts_.size() && hosts_[index].state == 1)
    hosts_[index].state = 0;
  --connected_;
  if (connected_ < maxHosts_ && !workExhausted()) {
    for (RenderHost &h : hosts_) {
      if (connected_ >= maxHosts_)
        break;
      if (h.state != 1 || !h.connection.isNull())
        continue;
      if (connectEntry(h, true)) {
        logAt(Zuno::kLogInfo, "Skipped host %s added", h.host.address.text);
        ++connected_;
      }
    }
  }
  Zuno::ProgressCallback *const sink = log.load();
  if (connected_ == 0 && renderer && sink) {
    Zuno::ZunoSequenceData *s = renderer->getSequenceData();
    if (s && Zuno::skipProcessingOnLocalMachine(s)) {
      const auto *w = static_cast<const Zuno::WaitOptions *>(s->queryInterface(Zuno::kWaitOptionsId));
      const uint32_t flags = w ? w->flags : 1u;
      // The default of 1 when there are no WaitOptions means waiting for a host; only options with
      // this bit clear lead to the abort.
      if (flags & 1u) {
        sink->warning("Server dropped and there are no more render hosts that can work on the scene. Waiting for a host to connect...");
      } else {
        sink->error("Server dropped and there are no more render hosts that can work on the scene. Aborting.");
        sink->setAbort(1);
      }
    }
  }
}

// Cuts the connection of an entry but leaves the entry in the table. The renderer is told, with
// code 3, before the connection is removed. An index past the end does nothing.
void RenderClient::dropEntry(size_t index) {
  std::lock_guard<std::recursive_mutex> guard(clientLock_);
  if (index >= hosts_.size())
    return;
  RenderHost &h = hosts_[index];
  const ConnectionId c = h.connection;
  Zuno::DrHost told = h.host;
  std::memcpy(told.address.text, &told.port, 4);
  if (renderer)
    renderer->onHostRemoved(c, told, 3);
  RemoveHost(c);
  h.connection = ConnectionId{};
  // An entry that had no connection was not counted in connected_, so it must not reach hostLost.
  if (!c.isNull())
    hostLost(index);
}

// Returns 1 when a new host was connected, or was only listed because no work is left; 2 for a
// known excluded host when no work is left; and 0 otherwise, which includes a known host that was
// reconnected here.
int RenderClient::addHost(const Zuno::DrHost &host) {
  std::lock_guard<std::recursive_mutex> guard(clientLock_);
  if (session_.load() == 0)
    return 0;
  for (RenderHost &h : hosts_) {
    if (!sameHost(h.host, host))
      continue;
    if (!h.connection.isNull())
      return 0;
    if (h.state == 0) {
      if (connectEntry(h, false))
        ++connected_;
      return 0;
    }
    if (h.state == 2 && workExhausted())
      return 2;
    return 0;
  }
  // Raising the limit gives the new host a slot of its own, so it does not have to go on the
  // waiting list.
  ++maxHosts_;
  RenderHost h;
  h.host = host;
  fillText(h.host);
  h.version = versionWord();
  hosts_.push_back(h);
  countLocalHosts();
  if (workExhausted())
    return 1;
  RenderHost &entry = hosts_.back();
  ConnectionId id;
  int result = -1;
  ConnectHost(&id, entry.host.address, entry.host.port, false, &result);
  if (id.isNull()) {
    entry.lastPing = 0;
    entry.startStamp = 0;
    return 0;
  }
  ++connected_;
  entry.connection = id;
  if (dr)
    dr->onHostConnected(entry.host);
  const uint64_t word = versionWord();
  if (SendMessage(id, session_.load(), TM_START_RENDER, static_cast<int32_t>(word),
                  static_cast<int32_t>(word >> 32)) != 0) {
    RemoveHost(id);
    entry.connection = ConnectionId{};
    // connected_ was raised above, so hostLost has to take it back; the connection is cleared
    // first because hostLost expects that.
    hostLost(hosts_.size() - 1);
    return 0;
  }
  entry.lastPing = Platform::getTickCount();
  entry.startStamp = 0;
  return 1;
}

int RenderClient::removeHost(const Zuno::DrHost &host) {
  std::lock_guard<std::recursive_mutex> guard(clientLock_);
  if (session_.load() == 0)
    return 0;
  for (size_t i = 0; i < hosts_.size(); ++i)
    if (sameHost(hosts_[i].host, host)) {
      // This may connect a waiting host in place of the removed one. hostLost changes entries
      // where they stand, so the index still fits the erase below.
      dropEntry(i);
      hosts_.erase(hosts_.begin() + static_cast<long>(i));
      countLocalHosts();
      return 1;
    }
  return 0;
}

// Brings a running session in line with a new list: unlisted hosts go, new ones join as waiting,
// waiting ones are connected while the limit and the work allow it, and surplus connections are
// cut. Hosts on both lists keep their connections unless the new limit forces them out.
void RenderClient::setHosts(const Zuno::DrHostTable &hosts, int maxHosts) {
  std::lock_guard<std::recursive_mutex> guard(clientLock_);
  if (session_.load() == 0)
    return;
  // Runs from the end because removeHost erases the entry, which would shift the entries after it
  // but not those still to be visited.
  for (size_t i = hosts_.size(); i-- > 0;) {
    bool listed = false;
    for (int j = 0; j < hosts.count && !listed; ++j)
      listed = sameHost(hosts_[i].host, hosts[j]);
    if (listed)
      continue;
    // A copy, because the log lines below still need the host after its entry is erased.
    const Zuno::DrHost h = hosts_[i].host;
    if (removeHost(h))
      logAt(Zuno::kLogInfo, "Host %s:%d deleted", h.address.text, h.port);
    else
      logAt(Zuno::kLogInfo, "Host %s:%d deletion failed", h.address.text, h.port);
  }
  maxHosts_ = maxHosts;
  for (int j = 0; j < hosts.count; ++j) {
    bool found = false;
    for (RenderHost &h : hosts_)
      if (sameHost(h.host, hosts[j])) {
        found = true;
        // Listing an excluded host (state 2) again does not put it back on the waiting list.
        if (h.connection.isNull() && h.state != 2)
          h.state = 1;
      }
    if (!found) {
      RenderHost h;
      h.host = hosts[j];
      fillText(h.host);
      h.state = 1;
      h.version = versionWord();
      hosts_.push_back(h);
    }
  }
  countLocalHosts();
  // Counted afresh from the table, since the removals above may both have dropped connections and
  // opened new ones.
  int count = 0;
  for (const RenderHost &h : hosts_)
    count += h.connection.isNull() ? 0 : 1;
  for (RenderHost &h : hosts_) {
    if (count >= maxHosts_ || workExhausted())
      break;
    if (h.state != 1 || !h.connection.isNull())
      continue;
    if (connectEntry(h, false)) {
      logAt(Zuno::kLogInfo, "Host %s:%d added", h.host.address.text, h.host.port);
      ++count;
    }
  }
  connected_ = count;
  // A lower limit cuts from the end of the table: with 4 connected and maxHosts_ 2, the last two
  // connected entries are removed. Each removal lowers connected_ through hostLost, and that ends
  // the loop.
  for (size_t i = hosts_.size(); i-- > 0 && connected_ > maxHosts_;) {
    if (hosts_[i].connection.isNull())
      continue;
    const Zuno::DrHost h = hosts_[i].host;
    removeHost(h);
    logAt(Zuno::kLogInfo, "Host %s:%d deleted", h.address.text, h.port);
  }
}

// The caller must not be a handler itself, nor hold clientLock_, because the handler being waited
// for could then never finish.
void RenderClient::closeGate() {
  {
    std::lock_guard<std::mutex> guard(gateLock_);
    // Must be false before the wait, or a true left from an earlier close would end it at once.
    gateIdle_.store(false);
    gateStop_ = true;
  }
  ThreadMessage empty;
  empty.type = -1;
  // This message finds gateStop_ set and reports idle at once if gateCount_ is 0. Otherwise the
  // last running handler reports it on leaving.
  handleMessage(empty);
  while (!gateIdle_.load())
    Platform::sleepMs(1);
}

void RenderClient::openGate() {
  std::lock_guard<std::mutex> guard(gateLock_);
  gateStop_ = false;
  gateIdle_.store(false);
}

int RenderClient::endDR() {
  // Comes before taking clientLock_: a running handler may still need that lock, and waiting for
  // it with the lock held would hang.
  closeGate();
  {
    std::lock_guard<std::recursive_mutex> guard(clientLock_);
    for (RenderHost &h : hosts_)
      if (!h.connection.isNull()) {
        SendMessage(h.connection, session_.load(), TM_END_RENDER, 0, 0);
        RemoveHost(h.connection);
      }
    // Reset only after the TM_END_RENDER messages, which carry the session id.
    session_.store(0);
    CloseAllStreams();
    hosts_.clear();
    ClearHostList();
    localHosts_ = 0;
    maxHosts_ = 0;
  }
  openGate();
  return 1;
}

int RenderClient::findHosts(Zuno::DrHostTable &found) {
  {
    std::lock_guard<std::recursive_mutex> guard(clientLock_);
    discovered_.clear();
  }
  // Only answers that other programs send in this time are collected; the
  // client sends no search itself. Its own broadcast listener, when it has
  // one, holds the port, where a second listener could not bind.
  ConnectionId listener;
  int result = -1;
  const bool own = broadcastListener.isNull();
  if (own)
    AcceptHosts(&listener, 0, true, &result);
  discovery_.store(true);
  // Waits at least 2000 ms whatever the time scale; a scale of 0.5 would give 1000 and is raised
  // to 2000. clientLock_ is free meanwhile because the handler needs it to add answers to
  // discovered_.
  Platform::sleepMs(scaledMs(2000) < 2000 ? 2000 : scaledMs(2000));
  discovery_.store(false);
  if (own && !listener.isNull())
    CloseConnection(listener);
  std::lock_guard<std::recursive_mutex> guard(clientLock_);
  for (const Zuno::DrHost &h : discovered_)
    found.append(h);
  discovered_.clear();
  return 1;
}

// Asks the renderer again every 100 ms while it answers 2. Answers 0 and 1 end the loop with 1,
// and so does an abort; other answers, or no renderer, give 0. Without a progress object nothing
// but the renderer's answer ends the wait.
int RenderClient::pollRenderer(int value1, int value2, Zuno::ProgressCallback *progress) {
  if (!renderer)
    return 0;
  uint8_t request[32];
  // The first word is the size of the request in bytes, 8 words of 4. value1 goes into word 3 and
  // value2 into word 6, counted from 0.
  const uint32_t words[8] = {32, 3, 0, static_cast<uint32_t>(value1), 0x2000, 0,
                             static_cast<uint32_t>(value2), 0};
  for (int i = 0; i < 8; ++i)
    writeU32(request + 4 * i, words[i]);
  for (;;) {
    void *data = nullptr;
    int32_t length = 0;
    const int answer = renderer->requestData(nullptr, request, &data, &length, 0);
    std::free(data);
    if (answer == 0 || answer == 1)
      return 1;
    if (answer != 2)
      return 0;
    if (progress) {
      if (progress->hasPendingWork())
        progress->processPendingWork();
      if (progress->getAbortState() != 0)
        return 1;
    }
    Platform::sleepMs(100);
  }
}

void RenderClient::sendToHosts(int type, int param1, int param2) {
  // The ids are copied so that the messages go out without clientLock_ held.
  std::vector<ConnectionId> ids;
  {
    std::lock_guard<std::recursive_mutex> guard(clientLock_);
    for (const RenderHost &h : hosts_)
      if (!h.connection.isNull())
        ids.push_back(h.connection);
  }
  for (ConnectionId id : ids)
    SendMessage(id, session_.load(), type, param1, param2);
}

void RenderClient::getHosts(Zuno::DrHostTable &out) {
  std::lock_guard<std::recursive_mutex> guard(clientLock_);
  for (const RenderHost &h : hosts_)
    out.append(h.host);
}

void RenderClient::getActiveHosts(Zuno::DrHostTable &out) {
  std::lock_guard<std::recursive_mutex> guard(clientLock_);
  for (const RenderHost &h : hosts_)
    if (!h.connection.isNull())
      out.append(h.host);
}

void RenderClient::getInactiveHosts(Zuno::DrHostTable &out) {
  std::lock_guard<std::recursive_mutex> guard(clientLock_);
  // getActiveHosts takes clientLock_ a second time, which the recursive lock allows, and the table
  // cannot change between the two passes.
  Zuno::DrHostTable active;
  getActiveHosts(active);
  for (const RenderHost &h : hosts_) {
    bool isActive = false;
    for (int i = 0; i < active.count && !isActive; ++i)
      isActive = sameHost(active[i], h.host);
    if (!isActive)
      out.append(h.host);
  }
}

// A null name is ignored, and a name used before gets the new provider. Only the pointer is stored
// and it is not owned here.
void RenderClient::registerAssetListProvider(Zuno::AssetListProvider *provider, const char *name) {
  if (!name)
    return;
  std::lock_guard<std::mutex> guard(providerLock_);
  providers_[name] = provider;
}

// Messages that arrive while the gate is closed are dropped, not kept for later. gateCount_ is the
// number of handlers now running; gateLock_ is released during clientHandle so that closeGate and
// other messages can get in.
int RenderClient::handleMessage(ThreadMessage &m) {
  {
    std::lock_guard<std::mutex> guard(gateLock_);
    if (gateStop_) {
      if (gateCount_ == 0)
        gateIdle_.store(true);
      return 0;
    }
    ++gateCount_;
  }
  clientHandle(m);
  std::lock_guard<std::mutex> guard(gateLock_);
  --gateCount_;
  if (gateStop_ && gateCount_ == 0)
    gateIdle_.store(true);
  return 0;
}

void RenderClient::clientHandle(ThreadMessage &m) {
  const char *from = m.address.text;
  const int port = m.port;
  switch (m.type) {
  case TM_PING:
    // Only a ping of the current session keeps a host alive; one left over from an earlier session
    // must not.
    if (m.sessionId == session_.load())
      refreshPing(m.connection);
    else
      debugPrint("[ZunoClient] Session IDs don't match\n");
    return;
  case TM_FOUND_HOST:
    debugPrint("[ZunoClient] (from %s) TM_FOUND_HOST\n", from);
    if (discovery_.load()) {
      Zuno::DrHost h;
      std::memcpy(h.address.octets, m.address.octets, sizeof h.address.octets);
      fillText(h);
      // Hosts returned by findHosts therefore hold 1 or 0 here, not a port to connect to.
      h.port = m.param1 != 0 ? 1 : 0; // the answer's flag
      std::lock_guard<std::recursive_mutex> guard(clientLock_);
      discovered_.push_back(h);
    }
    return;
  case TM_RENDERER_DATA_REQUEST: {
    if (session_.load() == 0 || !isSessionHost(m.connection))
      return;
    // Stands when the request is shorter than 16 bytes or there is no renderer, and becomes
    // TM_REPLY_ERROR below.
    int answer = 4;
    void *data = nullptr;
    int32_t length = 0;
    if (m.data && m.length >= 16 && renderer) {
      const Zuno::DrMessageInfo info = m.info();
      answer = renderer->requestData(&info, m.data, &data, &length, 0);
    }
    const int32_t reply = answer == 0   ? TM_REPLY_OK
                          : answer == 3 ? TM_REPLY_CODE_3
                          : answer == 2 ? TM_REPLY_NOT_READY
                          : answer == 1 ? TM_REPLY_FAILED
                                        : TM_REPLY_ERROR;
    postMessage(m.connection, reply, TM_RENDERER_DATA_REQUEST, 0, 0, answer == 0 ? data : nullptr,
                answer == 0 ? length : 0);
    // The block comes from the renderer and is released here whatever the answer was; free accepts
    // null.
    std::free(data);
    refreshPing(m.connection);
    return;
  }
  case TM_RENDERER_NOTIFICATION:
    if (session_.load() != 0 && renderer && isSessionHost(m.connection)) {
      const Zuno::DrMessageInfo info = m.info();
      // param1 holds two values: 0x02000010 is passed on as 2 and 0x10.
      renderer->onRendererNotification(&info, m.param1 >> 24, m.param1 & 0xFFFFFF, m.param2,
                                       m.param3, m.data, m.length);
    }
    refreshPing(m.connection);
    return;
  case TM_GET_SCENE:
    logAt(Zuno::kLogDebug, "Received TM_GET_SCENE from %s:%d", from, port);
    postMessage(m.connection, TM_REPLY_OK, TM_GET_SCENE, 0, 0, nullptr, 0);
    refreshPing(m.connection);
    return;
  case TM_RENDER_STATE: {
    std::lock_guard<std::recursive_mutex> guard(clientLock_);
    const int i = findByConnection(m.connection);
    if (i < 0)
      return;
    // A nonzero value puts the entry in state 2 and keeps its connection; 0 means the server is
    // busy and costs it the connection.
    if (m.param1 != 0) {
      hosts_[static_cast<size_t>(i)].state = 2;
    } else {
      logAt(Zuno::kLogWarning, "Server %s:%d is currently busy", from, port);
      dropEntry(static_cast<size_t>(i));
    }
    return;
  }
  case TM_SERVER_MESSAGE: {
    std::string text;
    // Taken by length, so the text needs no closing zero.
    if (m.data && m.length > 0)
      text.assign(static_cast<const char *>(m.data), static_cast<size_t>(m.length));
    Zuno::ProgressCallback *const sink = log.load();
    if (sink)
      sink->print(29000, "Server %s:%d: %s", from, port, text.c_str());
    refreshPing(m.connection);
    // The entry is found by address and port here, not by connection. State 2 leaves the
    // connection open, but later announcements from that server are ignored.
    if (m.param1 == 1) {
      std::lock_guard<std::recursive_mutex> guard(clientLock_);
      uint8_t address[4];
      for (int k = 0; k < 4; ++k)
        address[k] = static_cast<uint8_t>(m.address.octets[k]);
      const int i = findEntry(address, port);
      if (i >= 0) {
        hosts_[static_cast<size_t>(i)].state = 2;
        if (sink)
          sink->print(29000, "Server %s:%d excluded from render", from, port);
      }
    }
    return;
  }
  case TM_SERVER_STARTED: {
    const int announcedPort = m.param2;
    std::lock_guard<std::recursive_mutex> guard(clientLock_);
    logAt(Zuno::kLogDebug, "TM_SERVER_STARTED received from %s:%d", from, announcedPort);
    uint8_t address[4];
    for (int i = 0; i < 4; ++i)
      address[i] = static_cast<uint8_t>(m.address.octets[i]);
    int i = findEntry(address, announcedPort);
    // A server on this machine may be listed under a loopback address yet announce itself from an
    // adapter's address. If the sender is one of our adapters, the 127 entry with the announced
    // port is taken instead. The octets are packed first octet highest, as findAddress expects, so
    // a first octet of 10 becomes 0x0A in the top byte.
    if (i < 0 && localHosts_ > 0) {
      const uint32_t packed = (static_cast<uint32_t>(address[0]) << 24) |
                              (static_cast<uint32_t>(address[1]) << 16) |
                              (static_cast<uint32_t>(address[2]) << 8) | address[3];
      if (adapters_.findAddress(packed) >= 0)
        for (size_t k = 0; k < hosts_.size(); ++k)
          if (hosts_[k].host.address.octets[0] == 127 && hosts_[k].host.port == announcedPort) {
            i = static_cast<int>(k);
            break;
          }
    }
    if (i < 0) {
      logAt(Zuno::kLogDebug, "Server not found in waiting list, ignoring");
      return;
    }
    if (workExhausted()) {
      logAt(Zuno::kLogDebug, "Ignoring host because there is no more work");
      return;
    }
    RenderHost &h = hosts_[static_cast<size_t>(i)];
    if (session_.load() == 0 || h.state == 2)
      return;
    const uint32_t stamp = static_cast<uint32_t>(m.param1);
    if (!h.connection.isNull()) {
      // An equal stamp marks a repeated announcement of the same server run, which must not
      // disturb the connection.
      if (h.startStamp == stamp)
        return;
      // The server restarted: its old connection is gone.
      Zuno::DrHost told = h.host;
      std::memcpy(told.address.text, &told.port, 4);
      if (renderer)
        renderer->onHostRemoved(h.connection, told, 0);
      RemoveHost(h.connection);
      h.connection = ConnectionId{};
      hostLost(static_cast<size_t>(i));
    }
    RenderHost &e = hosts_[static_cast<size_t>(i)];
    // hostLost may just have given the freed slot to a waiting host; then the restarted server
    // goes on the waiting list itself.
    if (connected_ < maxHosts_) {
      if (!connectEntry(e, true))
        return;
      e.startStamp = stamp;
      logAt(Zuno::kLogInfo, "Render host %s:%d added", e.host.address.text, e.host.port);
      ++connected_;
    } else {
      e.connection = ConnectionId{};
      e.state = 1;
      logAt(Zuno::kLogInfo, "Render host %s:%d added to waiting list", e.host.address.text, e.host.port);
    }
    return;
  }
  case TM_GET_ASSETS_LIST:
    answerAssetsList(m);
    return;
  case TM_GET_FILE_LIST_IN_DIR_WILDCARD:
    answerFileList(m);
    return;
  case TM_GET_ASSET_HASH:
    answerHash(m);
    return;
  case TM_GET_CAPABILITIES: {
    logAt(Zuno::kLogDebug, "Received TM_GET_CAPABILITIES from %s:%d", from, port);
    const uint64_t word = versionWord();
    SendMessage(m.connection, session_.load(), TM_CAPABILITIES, static_cast<int32_t>(word),
                static_cast<int32_t>(word >> 32));
    Zuno::ZunoSequenceData *s = renderer ? renderer->getSequenceData() : nullptr;
    if (const auto *c = s ? static_cast<const Zuno::CacheLimits *>(s->queryInterface(Zuno::kCacheLimitsId))
                          : nullptr) {
      uint32_t bits;
      std::memcpy(&bits, &c->limit, 4);
      // The limit travels as its raw 4 bytes, without conversion. An overrideValue of 1 with
      // limitType 2 makes the first parameter 0x102.
      SendMessage(m.connection, session_.load(), TM_RENDERER_INFO,
                  (c->overrideValue << 8) | c->limitType, static_cast<int32_t>(bits));
    }
    return;
  }
  case TM_CAPABILITIES: {
    std::lock_guard<std::recursive_mutex> guard(clientLock_);
    const int i = findByConnection(m.connection);
    if (i < 0)
      return;
    RenderHost &h = hosts_[static_cast<size_t>(i)];
    // Both halves go through uint32_t first, since a negative param1 would otherwise spread its
    // sign over the upper half.
    h.version = static_cast<uint32_t>(m.param1) | (static_cast<uint64_t>(static_cast<uint32_t>(m.param2)) << 32);
    const uint32_t theirs = static_cast<uint32_t>(h.version >> 2) & 0xFFFFFFu;
    if (!Zuno::isOtherHostVerCompatible(theirs)) {
      // Set before dropEntry so that hostLost does not pick this host again and its later
      // announcements are ignored.
      h.state = 2;
      logAt(Zuno::kLogError,
            "Server %s:%d is using a different Zuno version (%x). Client Zuno version is (%x). Server will be disconnected!",
            from, port, theirs, static_cast<unsigned>(Zuno::getCurrentDRZunoVersion() & 0xFFFFFFu));
      dropEntry(static_cast<size_t>(i));
    }
    return;
  }
  case TM_PROCESS_STREAM: {
    Zuno::ProgressCallback *const sink = log.load();
    if (static_cast<uint32_t>(m.param1) == kStreamScene && sink && apiExists()) {
      char name[64];
      cachedPeerName(*this, m.connection, name, sizeof name);
      sink->info("Scene transferred to %s:%d", name, port);
    } else if (static_cast<uint32_t>(m.param1) == kStreamAsset && sink && apiExists()) {
      char name[64];
      cachedPeerName(*this, m.connection, name, sizeof name);
      std::string file;
      if (m.data && m.length > 0)
        file.assign(static_cast<const char *>(m.data), static_cast<size_t>(m.length - 1));
      sink->info("Asset \"%s\" transferred to %s:%d", file.c_str(), name, port);
    }
    return;
  }
  default:
    // Any other message type still shows that the host is alive.
    refreshPing(m.connection);
    return;
  }
}

// Drops a host that has been silent for longer than the scaled kPingDropMs, at most one per call,
// so a second silent host waits for the next idle call.
void RenderClient::onIdle() {
  std::lock_guard<std::recursive_mutex> guard(clientLock_);
  const uint32_t now = Platform::getTickCount();
  const uint32_t limit = scaledMs(kPingDropMs);
  for (size_t i = 0; i < hosts_.size(); ++i) {
    RenderHost &h = hosts_[i];
    if (h.connection.isNull())
      continue;
    // Unsigned subtraction stays right when the tick count wraps: now 5 and lastPing 0xFFFFFFFB
    // give 10.
    const uint32_t age = now - h.lastPing;
    if (age <= limit)
      continue;
    const uint32_t a = getHostAddress(h.connection);
    char text[256];
    std::snprintf(text, sizeof text,
                  "Ping not received from host %u.%u.%u.%u for %u milliseconds, dropping connection.",
                  a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF, age);
    logAt(Zuno::kLogInfo, "%s", text);
    debugPrint("%s", text);
    dropEntry(i);
    return;
  }
}

// Handles a connection that has already ended, so unlike dropEntry it does not call RemoveHost.
// The entry stays in the table, and a waiting host may take over its slot.
int RenderClient::onHostDisconnected(ConnectionId id) {
  std::lock_guard<std::recursive_mutex> guard(clientLock_);
  for (size_t i = 0; i < hosts_.size(); ++i) {
    RenderHost &h = hosts_[i];
    if (!(h.connection == id))
      continue;
    Zuno::DrHost told = h.host;
    std::memcpy(told.address.text, &told.port, 4);
    // The code is 1 for an excluded host and 2 for others; dropEntry passes 3 and a server restart
    // 0.
    if (renderer)
      renderer->onHostRemoved(id, told, h.state == 2 ? 1 : 2);
    h.connection = ConnectionId{};
    hostLost(i);
    if (dr)
      dr->onHostDisconnected(told);
  }
  return 0;
}

} // namespace Farmlink
