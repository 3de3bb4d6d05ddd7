// drhost: a small renderer-core host for distributed rendering.
//
//   drhost server [--port P] [--sessions N] [--lifetime S]
//   drhost client SCENE [--host A[:P]]... [--max N] [--find] [--timeout S]
//                       [--cache] [--no-transfer] [--no-listen]
//
// Every log line and event goes to standard output as one JSON object. The
// plug-in comes from DRHOST_PLUGIN or the build's default; DRHOST_TIME_SCALE
// (a factor such as 0.01) shortens the plug-in's long time constants for
// tests. Exit code 0 when the run did what it was asked.

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "zuno/dr/JsonLog.h"
#include "zuno/dr/PluginLoader.h"
#include "zuno/dr/ScriptedRenderer.h"
#include "zuno/dr/Services.h"

namespace {

std::atomic<bool> stopRequested{false};
void onSignal(int) { stopRequested.store(true); }

int usage(const char *message) {
  std::fprintf(stderr, "drhost: %s\n", message);
  std::fprintf(stderr, "usage: drhost server [--port P] [--sessions N] [--lifetime S]\n"
                       "       drhost client SCENE [--host A[:P]]... [--max N] [--find] [--timeout S]\n"
                       "                           [--cache] [--no-transfer] [--no-listen]\n");
  return 2;
}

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
    out->port = std::atoi(text.c_str() + colon + 1);
    if (out->port <= 0 || out->port > 65535)
      return false;
  }
  return true;
}

Zuno::JsonLog *debugLog = nullptr;
void debugSink(const char *line) {
  if (debugLog)
    debugLog->debugLine(line);
}

bool loadPlugin(Zuno::DrPlugin &plugin, Zuno::JsonLog &log) {
  const char *path = std::getenv("DRHOST_PLUGIN");
#ifdef DRHOST_DEFAULT_PLUGIN
  if (!path || !*path)
    path = DRHOST_DEFAULT_PLUGIN;
#endif
  if (!path || !*path) {
    log.error("no plug-in: set DRHOST_PLUGIN");
    return false;
  }
  std::string error;
  if (!plugin.load(path, &error)) {
    log.error("cannot load %s: %s", path, error.c_str());
    return false;
  }
  return true;
}

int runServer(int argc, char **argv) {
  int port = 0, sessions = 0;
  double lifetime = 0;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--port" && i + 1 < argc)
      port = std::atoi(argv[++i]);
    else if (a == "--sessions" && i + 1 < argc)
      sessions = std::atoi(argv[++i]);
    else if (a == "--lifetime" && i + 1 < argc)
      lifetime = std::atof(argv[++i]);
    else
      return usage(("unknown server option " + a).c_str());
  }
  Zuno::JsonLog log(stdout, "server");
  debugLog = &log;
  if (std::getenv("DRHOST_TRACE"))
    Zuno::setDebuggerOutputSink(debugSink);
  Zuno::DrPlugin plugin;
  if (!loadPlugin(plugin, log))
    return 1;
  Zuno::ScriptedRenderer renderer(Zuno::ScriptedRenderer::Role::Server, log);
  Zuno::ZunoDR1API *api = nullptr;
  ZnUtils::ErrorCode errors;
  plugin.initServer(&renderer, &renderer, &api, port, &log, 0, &errors);
  renderer.setApi(api);
  if (errors) {
    log.printErrorCode(errors);
    plugin.doneServer(&api, nullptr);
    return 1;
  }
  log.event("server_ready", "\"port\":" + std::to_string(port) + ",\"pid\":" + std::to_string(getpid()));
  const auto start = std::chrono::steady_clock::now();
  while (!stopRequested.load()) {
    if (sessions > 0 && renderer.sessionsRun() >= sessions)
      break;
    if (lifetime > 0 && std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > lifetime)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ZnUtils::ErrorCode doneErrors;
  plugin.doneServer(&api, &doneErrors);
  if (doneErrors)
    log.printErrorCode(doneErrors);
  log.event("server_done", "\"sessions\":" + std::to_string(renderer.sessionsRun()));
  Zuno::setDebuggerOutputSink(nullptr);
  return 0;
}

int runClient(int argc, char **argv) {
  if (argc < 3)
    return usage("client needs a scene");
  const std::string scenePath = argv[2];
  std::vector<std::string> hostTexts;
  int maxHosts = 0;
  bool find = false, cache = false, transfer = true, listen = true;
  double timeout = 60;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--host" && i + 1 < argc)
      hostTexts.push_back(argv[++i]);
    else if (a == "--max" && i + 1 < argc)
      maxHosts = std::atoi(argv[++i]);
    else if (a == "--find")
      find = true;
    else if (a == "--timeout" && i + 1 < argc)
      timeout = std::atof(argv[++i]);
    else if (a == "--cache")
      cache = true;
    else if (a == "--no-transfer")
      transfer = false;
    else if (a == "--no-listen")
      listen = false;
    else
      return usage(("unknown client option " + a).c_str());
  }
  Zuno::JsonLog log(stdout, "client");
  debugLog = &log;
  if (std::getenv("DRHOST_TRACE"))
    Zuno::setDebuggerOutputSink(debugSink);
  Zuno::DrHostTable hosts;
  for (const std::string &t : hostTexts) {
    Zuno::DrHost h;
    if (!parseHost(t, 20204, &h))
      return usage(("bad host " + t).c_str());
    hosts.append(h);
  }
  Zuno::ScriptedRenderer renderer(Zuno::ScriptedRenderer::Role::Client, log);
  renderer.setAssetOptions(transfer, cache);
  std::string error;
  if (!renderer.loadScene(scenePath, &error)) {
    log.error("%s", error.c_str());
    return 1;
  }
  Zuno::DrPlugin plugin;
  if (!loadPlugin(plugin, log))
    return 1;
  Zuno::ZunoDR1API *api = nullptr;
  ZnUtils::ErrorCode errors;
  plugin.initClient(&renderer, &renderer, &api, 20204, &log, nullptr, 0, listen ? 1 : 0, &errors);
  if (errors)
    log.printErrorCode(errors);
  if (find) {
    Zuno::DrHostTable found;
    api->findHosts(&renderer, found);
    for (int i = 0; i < found.count; ++i) {
      log.event("host_found", "\"host\":" + Zuno::JsonLog::quote(found[i].address.text) + ",\"port\":" +
                                  std::to_string(found[i].port));
      hosts.append(found[i]);
    }
  }
  if (maxHosts <= 0)
    maxHosts = hosts.count > 0 ? hosts.count : 1;
  api->startDR(&renderer, hosts, maxHosts, &log);
  const auto start = std::chrono::steady_clock::now();
  bool finished = false;
  while (!stopRequested.load()) {
    if (renderer.allFramesDone()) {
      finished = true;
      break;
    }
    if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > timeout)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  Zuno::DrHostTable active;
  api->getActiveHosts(&renderer, active);
  api->endDR(&renderer);
  ZnUtils::ErrorCode doneErrors;
  plugin.doneClient(&renderer, &api, &doneErrors);
  log.event("client_done", std::string("\"finished\":") + (finished ? "true" : "false") +
                               ",\"frames_done\":" + std::to_string(renderer.framesDone()) +
                               ",\"active_hosts\":" + std::to_string(active.count));
  Zuno::setDebuggerOutputSink(nullptr);
  return finished ? 0 : 3;
}

} // namespace

int main(int argc, char **argv) {
  signal(SIGINT, onSignal);
  signal(SIGTERM, onSignal);
  signal(SIGPIPE, SIG_IGN);
  if (const char *scale = std::getenv("DRHOST_TIME_SCALE"))
    Zuno::setDRTimeScale(std::atof(scale));
  if (argc < 2)
    return usage("missing mode");
  const std::string mode = argv[1];
  if (mode == "server")
    return runServer(argc, argv);
  if (mode == "client")
    return runClient(argc, argv);
  return usage(("unknown mode " + mode).c_str());
}
