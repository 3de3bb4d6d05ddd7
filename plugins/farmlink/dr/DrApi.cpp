/*
 * Keeps the process-wide state of the plug-in in one Globals object and starts and stops the
 * render server and the render clients. The init functions hand out the shared API object first,
 * then set up the network and start the threads; the done functions undo this and withdraw the
 * object once no client is registered. Calls through the API object are forwarded either to the
 * client that findClient picks for a renderer or to the single server. The client list and the API
 * pointer share one lock, while the cache of peer names has its own.
 */
#include "plugins/farmlink/dr/DrApi.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "plugins/farmlink/dr/RenderClient.h"
#include "plugins/farmlink/dr/RenderServer.h"
#include "plugins/farmlink/platform/HostName.h"
#include "plugins/farmlink/util/DebugPrint.h"

namespace Farmlink {

namespace {

constexpr int kDefaultSendTimeout = 50000;

class ZunoDR1APIImpl;

// Everything the module owns, made at load and destroyed at unload: the
// clients first (last first), then the server, whose destructor joins its
// threads, so nothing runs once the module's code is gone.
struct Globals {
  // Guards clients and api. The peer names have a separate reader-writer lock, so cached lookups
  // can run side by side and do not wait for changes to the client list.
  std::recursive_mutex lock;
  std::vector<std::unique_ptr<RenderClient>> clients;
  RenderServer server;
  ZunoDR1APIImpl *api = nullptr;
  std::atomic<int> defaultSendTimeout{kDefaultSendTimeout};
  std::shared_mutex peerNamesLock;
  std::unordered_map<uint64_t, std::string> peerNames;

  // Members are destroyed in reverse order of declaration, which would take the server down before
  // the clients. Emptying the list here, from the back, puts the clients first.
  ~Globals() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    while (!clients.empty())
      clients.pop_back();
  }
};

// Built on the first call; the language makes other threads wait if they arrive during
// construction.
Globals &globals() {
  static Globals g;
  return g;
}

// Picks the send timeout in milliseconds: the environment variable if it holds a number that is
// not negative, otherwise the current default. Text that does not parse falls back silently, a
// negative number with a warning when there is a log.
int sendTimeout(Zuno::ProgressCallback *log, const char *who) {
  const int fallback = globals().defaultSendTimeout.load();
  int value = fallback;
  const char *v = std::getenv("ZUNO_DR_SOCKET_SEND_TIMEOUT");
  int parsed = 0;
  // %i also takes hexadecimal and octal, so "0x100" is read as 256 and "010" as 8.
  if (v && std::sscanf(v, "%i", &parsed) == 1) {
    value = parsed;
    if (value < 0) {
      if (log)
        log->warning("%s network send timeout (from environment variable ZUNO_DR_SOCKET_SEND_TIMEOUT) "
                     "is negative: %i. Reverting to the default value of %i milliseconds.",
                     who, value, fallback);
      value = fallback;
    }
  }
  return value;
}

class ZunoDR1APIImpl final : public Zuno::ZunoDR1API {
public:
  // The overloads without a renderer pass null, which findClient takes as the first client on the
  // list. Even a plain query can therefore create a client when there is none yet.
  int findHosts(Zuno::DrHostTable &found) override { return findHosts(nullptr, found); }
  int findHosts(Zuno::ZunoRenderer *r, Zuno::DrHostTable &found) override {
    return findClient(r)->findHosts(found);
  }
  void sendToHosts(Zuno::ZunoRenderer *r, int type, int p1, int p2) override {
    findClient(r)->sendToHosts(type, p1, p2);
  }
  int startDR(Zuno::ZunoRenderer *r, const Zuno::DrAddressTable &hosts, int maxHosts,
              Zuno::ProgressCallback *log) override {
    RenderClient *c = findClient(r);
    Zuno::DrHostTable table;
    for (int i = 0; i < hosts.count; ++i) {
      Zuno::DrHost h;
      h.address = hosts[i];
      ZNNetMan::formatAddress(h.address);
      ZNNetMan::parseAddress(h.address, h.address.text);
      // Bare addresses carry no port, so each host gets the control port this client was
      // initialised with.
      h.port = c->controlPort;
      table.append(h);
    }
    return startDR(r, table, maxHosts, log);
  }
  int startDR(Zuno::ZunoRenderer *r, const Zuno::DrHostTable &hosts, int maxHosts,
              Zuno::ProgressCallback *log) override {
    return findClient(r)->startDR(hosts, maxHosts, log);
  }
  int pollRenderer(Zuno::ZunoRenderer *r, int v1, int v2, Zuno::ProgressCallback *p) override {
    return findClient(r)->pollRenderer(v1, v2, p);
  }
  int endDR(Zuno::ZunoRenderer *r) override { return findClient(r)->endDR(); }
  void getHosts(Zuno::DrHostTable &h) override { getHosts(nullptr, h); }
  void getHosts(Zuno::ZunoRenderer *r, Zuno::DrHostTable &h) override { findClient(r)->getHosts(h); }
  void getActiveHosts(Zuno::DrHostTable &h) override { getActiveHosts(nullptr, h); }
  void getActiveHosts(Zuno::ZunoRenderer *r, Zuno::DrHostTable &h) override {
    findClient(r)->getActiveHosts(h);
  }
  void getInactiveHosts(Zuno::DrHostTable &h) override { getInactiveHosts(nullptr, h); }
  void getInactiveHosts(Zuno::ZunoRenderer *r, Zuno::DrHostTable &h) override {
    findClient(r)->getInactiveHosts(h);
  }
  int addHost(const Zuno::DrHost &h) override { return addHost(nullptr, h); }
  int addHost(Zuno::ZunoRenderer *r, const Zuno::DrHost &h) override { return findClient(r)->addHost(h); }
  int removeHost(const Zuno::DrHost &h) override { return removeHost(nullptr, h); }
  int removeHost(Zuno::ZunoRenderer *r, const Zuno::DrHost &h) override {
    return findClient(r)->removeHost(h);
  }
  void setHosts(const Zuno::DrHostTable &h, int m) override { setHosts(nullptr, h, m); }
  void setHosts(Zuno::ZunoRenderer *r, const Zuno::DrHostTable &h, int m) override {
    findClient(r)->setHosts(h, m);
  }
  void abortRender() override { renderServer().abortRender(); }
  void sendServerMessage(const char *text, int p1) override {
    renderServer().sendTextToClient(text, p1);
  }
  void sendServerMessage(const char *text) override { sendServerMessage(text, 0); }
  bool receiveClientStream(const void *request, int32_t length, ZnUtils::PStream *sink) override {
    return renderServer().receiveClientStream(request, length, sink);
  }
  // Does not touch connections that are already set up by itself: initClient and initServer read
  // the default when they start, and the environment variable still overrides it.
  void setDefaultSendTimeout(int ms) override { globals().defaultSendTimeout.store(ms); }
  int getSendTimeout() override { return sendTimeout(nullptr, ""); }
  int fetchAsset(ZnUtils::CharString &path, const char *target, int mapOnly,
                 Zuno::ProgressCallback *progress) override {
    return renderServer().fetchAsset(path, target, mapOnly, progress);
  }
  void registerAssetListProvider(Zuno::ZunoRenderer *r, Zuno::AssetListProvider *p,
                                 const char *name) override {
    findClient(r)->registerAssetListProvider(p, name);
  }
  int getAssetsList(ZnUtils::CharString &list, const char *name) override {
    return renderServer().getAssetsList(list, name);
  }
  int getFileList(ZnUtils::Table<ZnUtils::CharString> &files, const char *pattern) override {
    return renderServer().getFileList(files, pattern);
  }
  // Addressed to the server's current client connection, which is looked up anew on each call. A
  // reply can be collected here, unlike in postToClient.
  ZnUtils::ErrorCode sendMessageAndWait(Zuno::DrReply *reply, int type, int p1, int p2, int p3,
                                        const void *data, int32_t length, int wait) override {
    RenderServer &s = renderServer();
    return s.sendMessage(reply, s.clientConnection(), type, p1, p2, p3, data, length, wait != 0);
  }
  ZnUtils::ErrorCode postToClient(int type, int p1, int p2, int p3, const void *data,
                                  int32_t length) override {
    RenderServer &s = renderServer();
    return s.postMessage(s.clientConnection(), type, p1, p2, p3, data, length);
  }
  uint32_t getPeerAddress(Zuno::ZunoRenderer *r, ConnectionId c) override {
    return findClient(r)->getHostAddress(c);
  }
  bool getPeerName(Zuno::ZunoRenderer *r, ConnectionId c, char *buffer, int size) override {
    return cachedPeerName(*findClient(r), c, buffer, size);
  }
  Zuno::DrPeerAddress getClientAddress() override {
    RenderServer &s = renderServer();
    return s.getConnectionAddress(s.clientConnection());
  }
  bool isLocalHost(const Zuno::DrAddress &a) override { return a.octets[0] == 127; }
  int isServerRunning() override { return renderServer().isServerRunning() ? 1 : 0; }
};

// Holds no state of its own, so one static instance serves all callers. Handing it out or
// withdrawing it just sets pointers; it must not be deleted.
ZunoDR1APIImpl apiObject;

void handOutApi(Zuno::ZunoDR1API **slot) {
  Globals &g = globals();
  std::lock_guard<std::recursive_mutex> guard(g.lock);
  if (!g.api)
    g.api = &apiObject;
  if (slot)
    *slot = g.api;
}

// While a client is still registered, neither the shared pointer nor the caller's slot is touched.
void releaseApiWhenUnused(Zuno::ZunoDR1API **slot) {
  Globals &g = globals();
  std::lock_guard<std::recursive_mutex> guard(g.lock);
  if (g.clients.empty()) {
    g.api = nullptr;
    if (slot)
      *slot = nullptr;
  }
}

} // namespace

RenderServer &renderServer() { return globals().server; }

bool apiExists() {
  Globals &g = globals();
  std::lock_guard<std::recursive_mutex> guard(g.lock);
  return g.api != nullptr;
}

// Looks in the cache under the shared lock and asks the client only on a miss, with no lock held,
// so a slow name lookup does not block other readers. Two threads may thus look up the same
// connection at once. The buffer may be null or of zero size, and a longer name is cut to fit.
bool cachedPeerName(RenderClient &client, ConnectionId c, char *buffer, int size) {
  Globals &g = globals();
  {
    std::shared_lock<std::shared_mutex> read(g.peerNamesLock);
    auto it = g.peerNames.find(c.value());
    if (it != g.peerNames.end()) {
      if (buffer && size > 0)
        std::snprintf(buffer, static_cast<size_t>(size), "%s", it->second.c_str());
      return true;
    }
  }
  bool known;
  char name[512];
  if (c.isNull()) {
    std::snprintf(name, sizeof name, "%s", client.localName);
    known = true;
  } else {
    known = client.getHostName(c, name, sizeof name) >= 0;
  }
  if (buffer && size > 0)
    std::snprintf(buffer, static_cast<size_t>(size), "%s", name);
  std::unique_lock<std::shared_mutex> write(g.peerNamesLock);
  g.peerNames.emplace(c.value(), name); // an entry already there keeps its text
  return known;
}

int clientCount() {
  Globals &g = globals();
  std::lock_guard<std::recursive_mutex> guard(g.lock);
  return static_cast<int>(g.clients.size());
}

// Search and creation happen under one lock, so two threads asking for the same renderer get the
// same client. The list holds pointers, so a client keeps its address when the list grows; the
// result stays usable until doneClient removes that client. A client created for null has a null
// renderer and does not match a later request for a particular one.
RenderClient *findClient(Zuno::ZunoRenderer *renderer) {
  Globals &g = globals();
  std::lock_guard<std::recursive_mutex> guard(g.lock);
  for (auto &c : g.clients)
    if (!renderer || c->renderer == renderer)
      return c.get();
  g.clients.push_back(std::make_unique<RenderClient>());
  g.clients.back()->renderer = renderer;
  return g.clients.back().get();
}

// A client that already runs is left as it is: the caller gets the API object, but the new port,
// log and hook are ignored.
void initClient(Zuno::ZunoRenderer *renderer, Zuno::RendererDRInterface *dr, Zuno::ZunoDR1API **api,
                int controlPort, Zuno::ProgressCallback *log, Zuno::DrPathHook *pathHook,
                int broadcastPort, int listenForBroadcasts, ZnUtils::ErrorCode *errors) {
  handOutApi(api);
  RenderClient *c = findClient(renderer);
  if (c->isRunning())
    return;
  // These fields must be set before the network and the thread start, because the request handlers
  // read them.
  c->dr = dr;
  c->controlPort = controlPort;
  c->log = log;
  c->pathHook = pathHook;
  c->resetForInit();
  uint32_t size = sizeof c->localName;
  if (Platform::readComputerName(c->localName, &size) != 0)
    std::snprintf(c->localName, sizeof c->localName, "0.0.0.0");
  const int timeout = sendTimeout(log, "Render client");
  debugPrint("[DR] Timeout for renderClient: %i\n", timeout);
  const int r = c->InitNM(c, timeout, 0, 0x10000, broadcastPort);
  if (r != 0 && errors)
    *errors = ZnUtils::ErrorCode(nullptr, -1, "Failed to initialize network subsystem (%i)", r);
  c->runThread();
  // atoi gives 0 for text that is not a number, so only a non-zero number in the variable turns
  // the listener off.
  int noListen = 0;
  if (const char *v = std::getenv("ZUNO_DR_CLIENT_NO_LISTEN"))
    noListen = std::atoi(v);
  if (noListen == 0 && listenForBroadcasts) {
    int result = -1;
    c->AcceptBCHosts(&c->broadcastListener, &result);
  }
}

// Port 0 asks for the default control port. If the server is already running, the call ends after
// handing out the API object and changes nothing else.
void initServer(Zuno::ZunoRenderer *renderer, Zuno::RendererDRInterface *dr, Zuno::ZunoDR1API **api,
                int controlPort, Zuno::ProgressCallback *log, int broadcastPort,
                ZnUtils::ErrorCode *errors) {
  handOutApi(api);
  if (controlPort == 0)
    controlPort = ZNNetMan::getDRControlPort();
  RenderServer &s = renderServer();
  if (s.isRunning())
    return;
  debugPrint("[DR] Calling renderServer.Init()\n");
  s.init(renderer, dr, controlPort, log);
  // A cache folder that is unsafe to use (or cannot be made) stops the
  // start: received assets would land where another user can read or
  // replace them.
  ZnUtils::ErrorCode cacheError = s.assetCache().init(controlPort, log);
  if (cacheError) {
    const ZnUtils::CharString text = cacheError.getText();
    if (log)
      log->error("Asset cache init error: %s", text.c_str());
    if (errors)
      *errors = ZnUtils::ErrorCode::chain(cacheError, "initServer", -1, "The render server was not started");
    return;
  }
  debugPrint("[DR] Calling renderServer.InitNM()\n");
  const int timeout = sendTimeout(log, "Render server");
  debugPrint("[DR] Timeout for renderServer: %i\n", timeout);
  const int r = s.InitNM(&s, timeout, 0, 32000, broadcastPort);
  if (r != 0 && errors)
    *errors = ZnUtils::ErrorCode("initServer", -1, "Failed to initialize network subsystem (%i)", r);
  debugPrint("[DR] Calling renderServer.AcceptHosts()\n");
  int result = -1;
  s.AcceptHosts(&s.tcpListener(), controlPort, false, &result);
  // Opening failed if either the result is non-zero or the listener is still null. An error
  // already stored by InitNM is chained in, so that the earlier cause is not overwritten.
  if ((result != 0 || s.tcpListener().isNull()) && errors) {
    ZnUtils::ErrorCode failed("initServer", -1, "Failed to open listening port (%i)", result);
    if (*errors)
      failed = ZnUtils::ErrorCode::chain(*errors, "initServer", -1, "Failed to open listening port (%i)",
                                         result);
    *errors = failed;
  }
  // The server opens no broadcast listener: it announces itself, and host
  // searches are answered by other programs.
  debugPrint("[DR] Calling renderServer.AcceptBCHosts()\n");
  debugPrint("[DR] Calling renderServer.runThread()\n");
  s.runThread();
  debugPrint("[DR] Calling renderServer.runPingThread()\n");
  s.runPingThread();
  // Set last, so that isServerRunning does not report a server whose threads have yet to be
  // started.
  s.setServerRunning(true);
  debugPrint("[DR] renderServer initialized.\n");
}

// Shuts down one client, for null the first that is not already going down. The network is closed
// before the thread is stopped, and the lock is held only for the two passes over the list, not
// during the shutdown between them. If no client matches, just the API object is considered for
// release.
void doneClient(Zuno::ZunoRenderer *renderer, Zuno::ZunoDR1API **api, ZnUtils::ErrorCode *errors) {
  debugPrint("Terminating Zuno render client...\n");
  Globals &g = globals();
  // The client stays on the list while it goes down, as designed: a call
  // for its renderer meanwhile finds it stopping rather than making another.
  RenderClient *gone = nullptr;
  {
    std::lock_guard<std::recursive_mutex> guard(g.lock);
    for (auto &c : g.clients)
      if ((!renderer || c->renderer == renderer) && !c->beingDone) {
        gone = c.get();
        // Set under the lock, so a second call for the same renderer cannot pick this client and
        // tear it down twice.
        gone->beingDone = true;
        break;
      }
  }
  if (gone) {
    gone->setStopping(true);
    gone->closeGate();
    const int r = gone->DoneNM();
    if (r != 0 && errors)
      *errors = ZnUtils::ErrorCode(nullptr, -1, "Error cleaning up network subsystem (%i)", r);
    gone->stopThread();
    gone->pathHook = nullptr;
    // The list may have changed while it was unlocked, so the client is searched for again. It is
    // moved out under the lock but destroyed after the lock is released, so its destructor does
    // not keep other threads from the list.
    std::unique_ptr<RenderClient> owned;
    {
      std::lock_guard<std::recursive_mutex> guard(g.lock);
      for (auto it = g.clients.begin(); it != g.clients.end(); ++it)
        if (it->get() == gone) {
          owned = std::move(*it);
          g.clients.erase(it);
          break;
        }
    }
    owned.reset();
  }
  debugPrint("Zuno render client terminated\n");
  // Must follow the removal above, or the client just ended would still count as registered.
  releaseApiWhenUnused(api);
}

// Closes the listeners first so that no new connection comes in, then stops the pings, the network
// and the worker thread in that order. The server object itself belongs to Globals and outlives
// this call.
void doneServer(Zuno::ZunoDR1API **api, ZnUtils::ErrorCode *errors) {
  debugPrint("Terminating Zuno DR render server...\n");
  RenderServer &s = renderServer();
  s.closeListeners();
  s.stopPingThread();
  const int r = s.DoneNM();
  if (r != 0 && errors)
    *errors = ZnUtils::ErrorCode(nullptr, -1, "Error cleaning up network subsystem (%i)", r);
  s.stopThread();
  s.setServerRunning(false);
  debugPrint("Zuno DR render server terminated\n");
  releaseApiWhenUnused(api);
}

} // namespace Farmlink
