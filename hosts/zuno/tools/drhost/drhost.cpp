// drhost: a small renderer-core host for distributed rendering. It runs a
// render server or a render client; every log line and event goes to
// standard output as one JSON object (the usage below tells the rest).

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CacheFolder.h"
#include "NetworkSetup.h"
#include "ToolOptions.h"
#include "zuno/dr/JsonLog.h"
#include "zuno/dr/PluginLoader.h"
#include "zuno/dr/ScriptedRenderer.h"
#include "zuno/dr/Services.h"

namespace {

// Set by the signal handler and polled by the loops of runServer and runClient, so that SIGINT or
// SIGTERM ends a run through its normal shutdown instead of killing the process midway.
std::atomic<bool> stopRequested{false};
void onSignal(int) { stopRequested.store(true); }

using Fields = ZnUtils::JsonWriter;

constexpr const char *kUsage =
    "usage: drhost server [--port P] [--bind ADDR] [--sessions N] [--lifetime S] [--keep-cache]\n"
    "                    [--answer-search]\n"
    "       drhost client SCENE [--host A[:P]]... [--max N] [--find] [--timeout S]\n"
    "                           [--cache] [--no-transfer] [--no-listen] [--bind ADDR]\n"
    "       drhost --help | --version\n"
    "\n"
    "Loads the distributed-rendering plug-in (DRHOST_PLUGIN, else the build's) into\n"
    "the stand-in core and logs every line and event as one JSON object per line.\n"
    "server: a render server; the event server_ready names the port it listens on.\n"
    "  -p, --port P       TCP control port, 0-65535; 0 takes a free one (default: the\n"
    "                     plug-in's, ZUNO_DR_CONTROLPORT or 20204)\n"
    "      --sessions N   end after N sessions, 0-1000000000 (0: no limit)\n"
    "      --lifetime S   end after S seconds, 0-1000000000 (0: no limit)\n"
    "      --keep-cache   keep the asset cache folder the server made when it ends\n"
    "                     (zuno_assets_<uid>_<port> in TMPDIR, or ZUNO_ASSETS_CACHE_FOLDER)\n"
    "      --answer-search  stand in for the program that answers host searches: a\n"
    "                     TM_FOUND_HOST datagram with flag 1 every 200 ms\n"
    "client: renders the scene script SCENE on render servers.\n"
    "      --host A[:P]   a server by IPv4 address (port 20204 by default); repeatable\n"
    "      --max N        use at most N servers, 0-1000000 (default: all given)\n"
    "      --find         add the addresses that answer a host search (2 s), each\n"
    "                     at port 20204; the event host_found gives the answer's flag\n"
    "      --timeout S    give up after S seconds, 0-1000000000 (default 60)\n"
    "      --cache        let servers keep assets in their cache\n"
    "      --no-transfer  serve no assets\n"
    "      --no-listen    open no broadcast listener\n"
    "both:\n"
    "      --bind ADDR    listen on ADDR (default 127.0.0.1: the TCP listener, the\n"
    "                     discovery listener and broadcasts stay on loopback; another\n"
    "                     address keeps the broadcast destination of ZUNO_DR_SUBNET\n"
    "                     or the plug-in, which the discovery listener binds)\n"
    "  -h, --help         this text\n"
    "      --version      name, version and build\n"
    "DRHOST_TIME_SCALE (a factor such as 0.01) shortens the plug-in's long time\n"
    "constants for tests. Exit 0 when the run did what it was asked, 1 when it\n"
    "failed, 2 for usage errors.\n";

bool parseHost(const std::string &text, int defaultPort, Zuno::DrHost *out) {
  const size_t colon = text.find(':');
  const std::string address = text.substr(0, colon);
  int a[4];
  char extra;
  if (std::sscanf(address.c_str(), "%d.%d.%d.%d%c", &a[0], &a[1], &a[2], &a[3], &extra) != 4)
    return false;
  for (int i = 0; i < 4; ++i) {
    if (a[i] < 0 || a[i] > 255)
      return false;
    out->address.octets[i] = a[i];
  }
  std::snprintf(out->address.text, sizeof out->address.text, "%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
  out->port = defaultPort;
  if (colon != std::string::npos) {
    const std::string port = text.substr(colon + 1);
    char *end = nullptr;
    const long p = std::strtol(port.c_str(), &end, 10);
    // Port 0 is refused here although the server's --port takes it: there it asks for a free port,
    // here it would name nothing to connect to.
    if (port.empty() || *end != '\0' || p <= 0 || p > 65535)
      return false;
    out->port = static_cast<int>(p);
  }
  return true;
}

// debugSink receives nothing but the line, so it reaches the log of the current run through this
// pointer, which runServer and runClient set before they install the sink.
Zuno::JsonLog *debugLog = nullptr;
void debugSink(const char *line) {
  if (debugLog)
    debugLog->debugLine(line);
}

// A failure that ends the run: logged, and said on stderr; exit code 1.
int failed(Zuno::JsonLog &log, const std::string &text) {
  log.error("%s", text.c_str());
  std::fprintf(stderr, "drhost: %s\n", text.c_str());
  return 1;
}

// 0, or the exit code of a plug-in that cannot be loaded.
int loadPlugin(Zuno::DrPlugin &plugin, Zuno::JsonLog &log) {
  const char *path = std::getenv("DRHOST_PLUGIN");
#ifdef DRHOST_DEFAULT_PLUGIN
  // An empty DRHOST_PLUGIN counts as unset, so the default path applies to it as well.
  if (!path || !*path)
    path = DRHOST_DEFAULT_PLUGIN;
#endif
  if (!path || !*path)
    return failed(log, "no plug-in: set DRHOST_PLUGIN");
  std::string error;
  if (!plugin.load(path, &error))
    return failed(log, std::string("cannot load ") + path + ": " + error);
  return 0;
}

// --bind, or loopback; false after reporting a bad address.
bool applyBind(ZunoTools::CommandLine &line) {
  const std::vector<std::string> &bind = line.values("bind");
  // The last --bind wins when several are given. An absent option becomes the empty string, which
  // useBindAddress turns into loopback and accepts, so the error path below has a value for
  // bind.back() to return.
  if (DrHost::useBindAddress(bind.empty() ? "" : bind.back()))
    return true;
  line.malformedValue("bind", bind.back(), "an IPv4 address");
  return false;
}

// Checks the whole command line, then loads the plug-in, starts its server and polls until a
// signal, the session limit or the lifetime ends the run. The bind address and the cache folder
// travel to the plug-in as environment variables, so both have to be settled before initServer.
int runServer(int argc, char **argv) {
  ZunoTools::CommandLine line("drhost", kUsage,
                              {{"port", 'p', true},
                               {"bind", 0, true},
                               {"sessions", 0, true},
                               {"lifetime", 0, true},
                               {"keep-cache", 0, false},
                               {"answer-search", 0, false}});
  if (!line.parse(argc, argv))
    return line.exitCode();
  long long port = 0, sessions = 0;
  double lifetime = 0;
  if (!line.integer("port", 0, 65535, port) || !line.integer("sessions", 0, 1000000000, sessions) ||
      !line.decimal("lifetime", 0, 1e9, lifetime))
    return line.exitCode();
  if (!line.operands().empty())
    return line.fail("unexpected argument '" + line.operands()[0] + "'");
  // Has to come before FreePort is made, which reads the bind address from the environment.
  if (!applyBind(line))
    return line.exitCode();
  Zuno::JsonLog log(stdout, "server");
  debugLog = &log;
  if (std::getenv("DRHOST_TRACE"))
    Zuno::setDebuggerOutputSink(debugSink);
  Zuno::DrPlugin plugin;
  if (const int rc = loadPlugin(plugin, log))
    return rc;
  Zuno::ScriptedRenderer renderer(Zuno::ScriptedRenderer::Role::Server, log);
  Zuno::ZunoDR1API *api = nullptr;
  ZnUtils::ErrorCode errors;
  // Declared outside the block below so that it lasts until runServer returns, which is after
  // doneServer. If it ended with the block, it could remove the folder under a running server.
  std::unique_ptr<DrHost::ServerCacheFolder> cacheFolder;
  {
    // --port 0: a free port, held until the plug-in's listener has it.
    std::unique_ptr<DrHost::FreePort> free;
    // An explicit --port 0 and a missing --port both leave port at 0; has() tells them apart. Only
    // the explicit one reserves a free port, the other leaves the choice to the plug-in.
    if (line.has("port") && port == 0) {
      free = std::make_unique<DrHost::FreePort>();
      if (free->port() == 0)
        return failed(log, "no free port to listen on");
      port = free->port();
    }
    // Named from the port really listened on, so that servers of one user
    // keep apart; made by the plug-in, and removed when the server ends.
    cacheFolder = std::make_unique<DrHost::ServerCacheFolder>(
        port ? static_cast<int>(port) : DrHost::defaultControlPort(), line.has("keep-cache"));
    // The reserved socket is closed at the end of this block, after initServer has had its turn to
    // bind the port. Closed any earlier, the port could be handed to another program in between.
    plugin.initServer(&renderer, &renderer, &api, static_cast<int>(port), &log, 0, &errors);
  }
  renderer.setApi(api);
  if (errors) {
    log.printErrorCode(errors);
    // doneServer is called after a failed start too. It gets no error object, since the errors of
    // the start are the ones reported.
    plugin.doneServer(&api, nullptr);
    std::fprintf(stderr, "drhost: the render server did not start:\n%s\n", errors.getText().c_str());
    return 1;
  }
  // The port is read from the process's own sockets and not from the option, so the event is right
  // even when the plug-in chose the port.
  log.event("server_ready", Fields::fields().member("port", DrHost::listeningPort()).member("pid", getpid()));
  const auto start = std::chrono::steady_clock::now();
  const bool answerSearch = line.has("answer-search");
  // Set one second back, more than the 200 ms interval, so that the first answer goes out on the
  // first pass of the loop.
  auto lastAnswer = start - std::chrono::seconds(1);
  while (!stopRequested.load()) {
    // Compared with >= because the count is read about every 20 ms and may step past the limit
    // between two looks. A limit of 0 switches the test off.
    if (sessions > 0 && renderer.sessionsRun() >= sessions)
      break;
    if (lifetime > 0 && std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > lifetime)
      break;
    if (answerSearch && std::chrono::steady_clock::now() - lastAnswer >= std::chrono::milliseconds(200)) {
      // The result is ignored: a datagram that could not be sent is followed by another try 200 ms
      // later.
      DrHost::broadcastFoundHost(1);
      lastAnswer = std::chrono::steady_clock::now();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ZnUtils::ErrorCode doneErrors;
  plugin.doneServer(&api, &doneErrors);
  if (doneErrors)
    log.printErrorCode(doneErrors);
  log.event("server_done", Fields::fields().member("sessions", renderer.sessionsRun()));
  // Detached while log still exists, since debugSink writes through a pointer to it.
  Zuno::setDebuggerOutputSink(nullptr);
  return 0;
}

// Reads the scene, starts the plug-in's client side, adds searched hosts when asked, then polls
// until the frames are done, the time is up or a signal arrives. The scene is loaded before the
// plug-in, so an unreadable scene ends the run with nothing started. The exit code is 0 only when
// all frames were done.
int runClient(int argc, char **argv) {
  ZunoTools::CommandLine line("drhost", kUsage,
                              {{"host", 0, true},
                               {"max", 0, true},
                               {"find", 0, false},
                               {"timeout", 0, true},
                               {"cache", 0, false},
                               {"no-transfer", 0, false},
                               {"no-listen", 0, false},
                               {"bind", 0, true}});
  if (!line.parse(argc, argv))
    return line.exitCode();
  long long maxHosts = 0;
  double timeout = 60;
  if (!line.integer("max", 0, 1000000, maxHosts) || !line.decimal("timeout", 0, 1e9, timeout))
    return line.exitCode();
  if (line.operands().size() != 1)
    return line.fail(line.operands().empty() ? "missing SCENE" : "unexpected argument '" + line.operands()[1] + "'");
  const std::string scenePath = line.operands()[0];
  const bool find = line.has("find"), cache = line.has("cache"), transfer = !line.has("no-transfer"),
             listen = !line.has("no-listen");
  Zuno::DrHostTable hosts;
  for (const std::string &t : line.values("host")) {
    Zuno::DrHost h;
    if (!parseHost(t, 20204, &h))
      return line.malformedValue("host", t, "A.B.C.D or A.B.C.D:PORT, PORT 1-65535");
    hosts.append(h);
  }
  if (!applyBind(line))
    return line.exitCode();
  Zuno::JsonLog log(stdout, "client");
  debugLog = &log;
  if (std::getenv("DRHOST_TRACE"))
    Zuno::setDebuggerOutputSink(debugSink);
  Zuno::ScriptedRenderer renderer(Zuno::ScriptedRenderer::Role::Client, log);
  renderer.setAssetOptions(transfer, cache);
  std::string error;
  if (!renderer.loadScene(scenePath, &error))
    return failed(log, error);
  Zuno::DrPlugin plugin;
  if (const int rc = loadPlugin(plugin, log))
    return rc;
  Zuno::ZunoDR1API *api = nullptr;
  ZnUtils::ErrorCode errors;
  plugin.initClient(&renderer, &renderer, &api, 20204, &log, nullptr, 0, listen ? 1 : 0, &errors);
  if (errors)
    log.printErrorCode(errors);
  if (find) {
    Zuno::DrHostTable found;
    api->findHosts(&renderer, found);
    for (int i = 0; i < found.count; ++i) {
      // The record's port field holds the answer's flag, not a port.
      log.event("host_found", Fields::fields().member("host", found[i].address.text).member("flag", found[i].port));
      bool known = false;
      for (int j = 0; j < hosts.count && !known; ++j)
        known = std::strcmp(hosts[j].address.text, found[i].address.text) == 0 && hosts[j].port == 20204;
      if (!known) {
        Zuno::DrHost h = found[i];
        h.port = 20204;
        hosts.append(h);
      }
    }
  }
  // 0 stands for no limit and is replaced by the number of hosts, counted here so that those found
  // by the search are included. With no hosts at all the limit becomes 1, so startDR is not handed
  // 0.
  if (maxHosts <= 0)
    maxHosts = hosts.count > 0 ? hosts.count : 1;
  api->startDR(&renderer, hosts, static_cast<int>(maxHosts), &log);
  // The clock starts after the host search and startDR, so the time these take does not count
  // against --timeout.
  const auto start = std::chrono::steady_clock::now();
  bool finished = false;
  while (!stopRequested.load()) {
    // Tested before the timeout, so frames completed just as the time runs out still count as
    // finished. A signal noticed first leaves finished false, and the exit code is 1.
    if (renderer.allFramesDone()) {
      finished = true;
      break;
    }
    if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > timeout)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  Zuno::DrHostTable active;
  // Asked before endDR, while the distributed run is still up, because client_done reports the
  // count.
  api->getActiveHosts(&renderer, active);
  api->endDR(&renderer);
  ZnUtils::ErrorCode doneErrors;
  plugin.doneClient(&renderer, &api, &doneErrors);
  log.event("client_done", Fields::fields()
                               .member("finished", finished)
                               .member("frames_done", renderer.framesDone())
                               .member("active_hosts", active.count));
  Zuno::setDebuggerOutputSink(nullptr);
  return finished ? 0 : 1;
}

} // namespace

// Signal handling and the time scale are set up before the mode is looked at, so they hold for
// server and client alike.
int main(int argc, char **argv) {
  signal(SIGINT, onSignal);
  signal(SIGTERM, onSignal);
  // Writing to a connection or pipe whose other end has closed then fails with an error instead of
  // ending the process.
  signal(SIGPIPE, SIG_IGN);
  if (const char *scale = std::getenv("DRHOST_TIME_SCALE")) {
    double factor = 0;
    const char *end = scale + std::strlen(scale);
    const auto [stop, error] = std::from_chars(scale, end, factor);
    // The whole text must be one finite number above 0: "0.01" passes, while "", "0.01x", "0",
    // "-1" and "inf" are refused. Written as !(factor > 0), the test catches nan too, for which
    // every ordering comparison is false.
    if (!*scale || error != std::errc() || stop != end || !(factor > 0) || !std::isfinite(factor)) {
      std::fprintf(stderr, "drhost: DRHOST_TIME_SCALE: malformed number '%s' (expected a number > 0)\n", scale);
      return ZunoTools::kExitUsage;
    }
    Zuno::setDRTimeScale(factor);
  }
  // The mode comes first; its options are parsed with it.
  const std::string mode = argc >= 2 ? argv[1] : "";
  // Moving argv by one puts the mode word where the program name stood, so the mode's own parser
  // starts at the first option.
  if (mode == "server")
    return runServer(argc - 1, argv + 1);
  if (mode == "client")
    return runClient(argc - 1, argv + 1);
  // Reached with --help, --version, no mode or an unknown one. If parse lets the line through, the
  // run ends as a usage error that names which of the last two it was.
  ZunoTools::CommandLine line("drhost", kUsage, {});
  if (!line.parse(argc, argv, true))
    return line.exitCode();
  return line.fail(line.operands().empty() ? "missing mode (server or client)"
                                           : "unknown mode '" + line.operands()[0] + "'");
}
