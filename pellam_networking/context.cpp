// The networking context: process initialisation and shut-down, the
// resource directory, clean-up actions, the running-server registry.
#include "pellam_context.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include <event2/event.h>
#include <event2/thread.h>
#include <evhtp/evhtp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include "pellam_address.h"
#include "pellam_debug.h"
#include "pellam_networking_private/ClientWorker.h"
#include "pellam_networking_private/ContextInternal.h"
#include "pellam_oneshotevent.h"
#include "pellam_ssl.h"
#include "pellam_threads.h"
#include "pellam_utils.h"
#include "platform/Platform.h"
#include "znutils/core/Console.h"
#include "znutils/core/Paths.h"

namespace Pellam {

// Zero bytes always give null, whereas the result of malloc(0) varies between platforms. libevent
// and libevhtp both get these three functions.
void *memAlloc(size_t size) { return size ? std::malloc(size) : nullptr; }

// Null acts as a plain allocation and size 0 as a free. If the block cannot grow, the result is
// null and the old block stays valid.
void *memRealloc(void *pointer, size_t size) {
  if (!pointer) return memAlloc(size);
  if (size == 0) {
    std::free(pointer);
    return nullptr;
  }
  return std::realloc(pointer, size);
}

void memFree(void *pointer) {
  if (pointer) std::free(pointer);
}

} // namespace Pellam

namespace Pellam::Networking {

static const char kPnSourceFile[] = "pellam_networking/pellam_networking";

namespace {

// Set by the context's constructor and cleared by its destructor, so the unload hook at the end
// can tell whether gContext may still be used.
std::atomic<bool> gContextAlive{false};
NetworkingContext gContext;
// Keeps the exit handler from being registered again when the process initialises after a
// shut-down.
std::atomic<bool> gExitHandlerInstalled{false};

// Marks the process as terminating, after which shutdownProcess() returns at once and the
// context's destructor leaves the SSL configuration alone.
void onProcessExit() { gContext.processDetach(true); }

void quietLogCallback(int, const char *) {}

// Clean-up action of a temporary resource directory: erase its contents
// (never following links) and remove it.
void removeTemporaryResourceDir(void *data) {
  // The action owns this string and deletes it whether or not the removal worked.
  auto *dir = static_cast<ZnUtils::CharString *>(data);
  Err err;
  if (!MiscUtils::eraseSubdirectoryContents(err, dir->c_str())) {
    ZnUtils::debugPrint("Could not remove contents of temporary resources dir %s: %s\n", dir->c_str(),
                        err.getErrMsg());
  } else if (ZnUtils::ErrorCode e = ZnUtils::removeDirectory(dir->c_str())) {
    ZnUtils::debugPrint("Could not remove temporary resources dir %s: %s\n", dir->c_str(), e.head()->message);
  }
  delete dir;
}

} // namespace

void libeventLogCallback(int severity, const char *message) {
  // Indexed by libevent's severity, 0 to 3; any other number prints as "?".
  static const char *const names[] = {"debug", "msg", "warn", "error"};
  const char *name = severity >= 0 && severity <= 3 ? names[severity] : "?";
  Debug::traceIt("{%llx libevent %s} %s\n", static_cast<unsigned long long>(Platform::currentThreadId()), name,
                 message ? message : "");
}

// libevent requires that this callback does not return, hence the abort once the application's
// handler has run.
void libeventFatalCallback(int code) {
  char text[64];
  std::snprintf(text, sizeof text, "libevent reported fatal error 0x%08x", static_cast<unsigned>(code));
  NetworkingContext::instance().callTerminateHandler(text);
  std::abort();
}

// The flag makes libevent ignore its environment variables when it picks a backend. The result may
// be null, and the caller frees it.
event_config *newEventConfig() {
  event_config *cfg = event_config_new();
  if (cfg) event_config_set_flag(cfg, EVENT_BASE_FLAG_IGNORE_ENV);
  return cfg;
}

NetworkingContext &NetworkingContext::instance() { return gContext; }

NetworkingContext::NetworkingContext() : p_(new Private) { gContextAlive.store(true); }

NetworkingContext::~NetworkingContext() {
  gContextAlive.store(false);
  // At exit, handlers run in reverse order: onProcessExit, then OpenSSL's own, then this
  // destructor. OpenSSL is therefore already cleaned up when the terminating state is seen, and
  // its objects must not be freed any more.
  if (!(p_->detach.load() & kDetachTerminating)) {
    ClientSSLConfiguration::Delete(defaultSSL_);
  }
  // Workers left by a caller that never shut down: the thread cache stopped
  // them during static destruction; their objects go now.
  while (HttpClientWorkerThread *w = p_->workersHead) {
    p_->workersHead = w->listNext;
    // A worker whose thread still runs keeps using its object, so that one is not deleted.
    if (!(w->getStateWord() & LongLivedThread::kRunning)) delete w;
  }
  OneShotEvent::closePool();
  char *dir = p_->resourceDir.exchange(nullptr);
  std::free(dir);
  delete p_->poolWaiters;
  // Actions still listed here are freed without being run.
  while (Private::Cleanup *c = p_->cleanupHead) {
    p_->cleanupHead = c->next;
    delete c;
  }
  delete p_;
}

void NetworkingContext::Private::terminate(const char *message) {
  if (terminateHandler) terminateHandler(terminateData, message);
}

void NetworkingContext::callTerminateHandler(const char *message) { p_->terminate(message); }

// A second call while initialised fails with kErrAlready, which initializeDefault() accepts as
// success. Flags for steps that hold for the whole process survive a shut-down, so a later call
// does not repeat them.
pmbool NetworkingContext::initializeProcess(Err &err) {
  if (err.code) return false;
  // Once the process was declared ending (libevent's global state may be
  // gone) or the library was unloaded, nothing starts again.
  if (p_->detach.load() != kRunning) return PN_SET_ERROR(err, kErrShutdown, "Initialization after process termination");
  if (p_->flags.load() & kInitialized) return PN_SET_ERROR(err, kErrAlready, nullptr);
  // opensslState is 0 before the first try, 1 after success and -1 after a failure, which is
  // final.
  if (p_->opensslState == -1)
    return PN_SET_ERROR(err, kErrNotInitialized, "OpenSSL initialization failed on a previous call; cannot continue");
  if (p_->opensslState == 0) {
    if (OPENSSL_init_ssl(OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_ENGINE_RDRAND, nullptr) != 1) {
      p_->opensslState = -1;
      return PN_SET_ERROR(err, kErrOpenSSL, "OPENSSL_init_ssl failed with code %u",
                          static_cast<unsigned>(ERR_get_error()));
    }
    p_->opensslState = 1;
  }
  if (!gExitHandlerInstalled.exchange(true)) {
    // Registered after OpenSSL's own exit handler, so it runs before it.
    std::atexit(onProcessExit);
  }
  // Sockets need no start-up here; the flag keeps the shut-down symmetric.
  p_->flags.fetch_or(kSocketsStarted);
  if (!(p_->flags.load() & kLibeventInstalled)) {
    // The allocators must be in place before libevent allocates anything, and thread support
    // before the first event base is created, or that base gets no locks.
    event_set_mem_functions(memAlloc, memRealloc, memFree);
    event_set_fatal_callback(libeventFatalCallback);
    evthread_use_pthreads();
    p_->flags.fetch_or(kLibeventInstalled);
  }
  // Set on each initialisation because shutdownProcess() swaps in the quiet callback.
  event_set_log_callback(libeventLogCallback);
  if (Debug::libeventDebugMask()) event_enable_debug_logging(Debug::libeventDebugMask());
  if (!(p_->flags.load() & kLibevhtpInstalled)) {
    evhtp_set_mem_functions(memAlloc, memRealloc, memFree);
    p_->flags.fetch_or(kLibevhtpInstalled);
  }
  delete p_->poolWaiters;
  p_->poolWaiters = new Private::PoolWaiters;
  p_->flags.fetch_or(kInitialized);
  OneShotEvent::activatePool();
  return true;
}

void NetworkingContext::deinitializeProcess() { shutdownProcess(0); }

// Takes things down in order of dependence: servers, client workers, clean-up actions, idle
// threads, then libevent and the resource path. Nothing happens if the process is terminating, the
// library was unloaded or the low byte of flag is non-zero.
void NetworkingContext::shutdownProcess(unsigned flag) {
  if ((p_->detach.load() & (kDetachTerminating | kDetachUnload)) || (flag & 0xff)) return;
  std::vector<std::pair<void *, ServerStopFn>> servers;
  {
    Platform::CsLock guard(p_->serverLock);
    // The list is moved out so that the stop functions run without the lock, which
    // unregisterRunningServer() also takes.
    servers.swap(p_->servers);
  }
  for (auto &s : servers) s.second(s.first);
  shutdownHttpClientThreadPool();
  p_->flags.fetch_and(~kInitialized);
  delete p_->poolWaiters;
  p_->poolWaiters = nullptr;
  for (;;) {
    // Actions run in the order they were added, one at a time and without the lock, because
    // addShutdownCleanupAction() needs it.
    Private::Cleanup *c;
    {
      Platform::CsLock guard(p_->cleanupLock);
      c = p_->cleanupHead;
      if (!c) break;
      p_->cleanupHead = c->next;
      // Without this, an action added later would be linked behind a node already deleted.
      if (!p_->cleanupHead) p_->cleanupTail = nullptr;
    }
    c->action(c->userData); // may add further actions
    delete c;
  }
  LongLivedThread::releaseUnusedStandaloneThreads();
  p_->flags.fetch_and(~kSocketsStarted);
  if (p_->flags.load() & kLibeventInstalled) {
    event_set_log_callback(quietLogCallback);
    // libevent cannot be used after this call, so it is made only in the ending state, in which
    // initializeProcess() refuses to start again.
    if (p_->detach.load() == kProcessEnding) libevent_global_shutdown();
  }
  Platform::CsLock guard(p_->contextLock);
  // Pointers handed out by getNetworkingResourceDirectory() end here. The exchange leaves null
  // behind, so the destructor does not free the path a second time.
  char *dir = p_->resourceDir.exchange(nullptr);
  std::free(dir);
  p_->flags.fetch_and(~kTemporaryResourceDir);
}

void NetworkingContext::installTerminateHandler(TerminateHandler handler, void *userData) {
  p_->terminateHandler = handler;
  p_->terminateData = userData;
}

void NetworkingContext::addShutdownCleanupAction(CleanupAction action, void *userData) {
  auto *c = new Private::Cleanup{action, userData, nullptr};
  Platform::CsLock guard(p_->cleanupLock);
  if (p_->cleanupTail) {
    p_->cleanupTail->next = c;
  } else {
    p_->cleanupHead = c;
  }
  p_->cleanupTail = c;
}

// True as well when a temporary directory was asked for but has not been created yet.
bool NetworkingContext::hasResourceDirectory() const {
  return p_->resourceDir.load() != nullptr || (p_->flags.load() & kTemporaryResourceDir) != 0;
}

// A temporary directory is created at the first request, not when it is chosen. The string belongs
// to the context and lasts until shut-down.
const char *NetworkingContext::getNetworkingResourceDirectory(pmbool *isTemporary) {
  const bool temporary = (p_->flags.load() & kTemporaryResourceDir) != 0;
  if (isTemporary) *isTemporary = temporary;
  if (char *dir = p_->resourceDir.load()) return dir;
  if (!temporary) return nullptr;
  Platform::CsLock guard(p_->contextLock);
  // Checked again under the lock, since another thread may have created the directory while this
  // one waited.
  if (char *dir = p_->resourceDir.load()) return dir;
  ZnUtils::CharString made;
  ZnUtils::CharString chosen;
  if (ZnUtils::createUniqueTempDirectory(made, nullptr) == 0) {
    chosen = ZnUtils::getNormalizedPath(made.c_str());
    // The clean-up action gets a copy of its own, because the stored path is freed separately.
    addShutdownCleanupAction(removeTemporaryResourceDir, new ZnUtils::CharString(chosen));
  } else {
    // The system's temporary directory is shared, so no clean-up action is registered for it.
    chosen = ZnUtils::getTempDirectory();
  }
  char *copy = strdup(chosen.c_str());
  p_->resourceDir.store(copy);
  return copy;
}

pmbool NetworkingContext::setNetworkingResourceDirectory(Err &err, const char *path) {
  if (err.code) return false;
  if (!path) return PN_SET_ERROR(err, kErrInvalidArgument, nullptr);
  if (p_->resourceDir.load() || (p_->flags.load() & kTemporaryResourceDir))
    return PN_SET_ERROR(err, kErrNotAllowed, "setNetworkingResourceDirectory can only be called once");
  // This special name only sets a flag; getNetworkingResourceDirectory() does the rest.
  if (std::strcmp(path, "$$temp") == 0) {
    p_->flags.fetch_or(kTemporaryResourceDir);
    return true;
  }
  const ZnUtils::CharString native = MiscUtils::pathToNativeForm(path);
  const ZnUtils::CharString normalized = ZnUtils::getNormalizedPath(native.c_str());
  if (normalized.empty() || !ZnUtils::isDirectory(normalized.c_str()))
    return PN_SET_ERROR(err, kErrFileIO, "%s is not a valid directory", normalized.c_str());
  char *copy = strdup(normalized.c_str());
  char *expected = nullptr;
  // Two threads can both pass the check further up. The exchange lets one of them win, and the
  // other frees its copy and reports the error.
  if (!p_->resourceDir.compare_exchange_strong(expected, copy)) {
    std::free(copy);
    return PN_SET_ERROR(err, kErrNotAllowed, "setNetworkingResourceDirectory can only be called once");
  }
  return true;
}

void NetworkingContext::initializeDefaultSSLConfig(Err &err) {
  if (defaultSSL_) return;
  auto *cfg = new ClientSSLConfiguration(err, ClientSSLConfiguration::kRemoteTls | ClientSSLConfiguration::kVerifyPeer);
  pmbool temporary = false;
  const char *dir = getNetworkingResourceDirectory(&temporary);
  // Only a directory set by the application is searched for the CA file, as a temporary one starts
  // out empty.
  if (dir && *dir && !temporary) {
    const ZnUtils::CharString caFile = ZnUtils::joinPaths(dir, "pellam_cacert.pem");
    if (ZnUtils::fileExists(caFile.c_str())) cfg->setCALocations(err, caFile.c_str(), nullptr);
  }
  defaultSSL_ = cfg;
}

// fetch_add returns the old value, so one is added to return the new one. Concurrent callers get
// different numbers.
uint64_t NetworkingContext::nextRequestId() { return p_->requestId.fetch_add(1) + 1; }

// Terminating and unloaded are final: whichever is recorded first stays. A failed exchange reloads
// current, so the check is made again with the fresh value.
void NetworkingContext::processDetach(bool terminating) {
  uint32_t current = p_->detach.load();
  for (;;) {
    if (current == kDetachTerminating || current == kDetachUnload) return;
    if (p_->detach.compare_exchange_weak(current, terminating ? kDetachTerminating : kDetachUnload)) return;
  }
}

void NetworkingContext::declareProcessEnding() {
  uint32_t expected = kRunning;
  // Takes effect only from kRunning, so it cannot overwrite a detach already recorded.
  p_->detach.compare_exchange_strong(expected, kProcessEnding);
}

uint32_t NetworkingContext::getStateFlags() const { return p_->flags.load(); }
uint32_t NetworkingContext::getDetachState() const { return p_->detach.load(); }

void NetworkingContext::registerRunningServer(void *server, ServerStopFn stop) {
  Platform::CsLock guard(p_->serverLock);
  // A server started again while it runs is listed once: its stop takes
  // one entry out, and a second would outlive the server.
  for (const auto &s : p_->servers)
    if (s.first == server) return;
  p_->servers.emplace_back(server, stop);
}

void NetworkingContext::unregisterRunningServer(void *server) {
  Platform::CsLock guard(p_->serverLock);
  for (size_t i = 0; i < p_->servers.size(); ++i) {
    if (p_->servers[i].first == server) {
      // The last entry fills the gap, so the order of the list is not kept. A server that is not
      // listed, for instance during shutdownProcess(), changes nothing.
      p_->servers[i] = p_->servers.back();
      p_->servers.pop_back();
      return;
    }
  }
}

// --- NetworkingContextInitializerRAII ---

pmbool NetworkingContextInitializerRAII::initializeDefault(const char *resourceDirectory,
                                                           ZnUtils::CharString &errorText) {
  // A repeated call on the same object succeeds without doing anything. Failures after the first
  // step shut the context down again and leave the flag unset, so deinitialize() then does
  // nothing.
  if (flags_ & kInitializedHere) return true;
  NetworkingContext &ctx = NetworkingContext::instance();
  char text[2400];
  Err err;
  if (!ctx.initializeProcess(err)) {
    if (err.code != kErrAlready) {
      std::snprintf(text, sizeof text, "pellam_networking: initializeProcess() failed: %s\n", err.getErrMsg());
      errorText = text;
      return false;
    }
    // Needed because the later steps return at once when the error still holds a code.
    err.clear();
  }
  // The directory can be set only once, so one chosen earlier is kept.
  if (resourceDirectory && !ctx.hasResourceDirectory()) {
    if (!ctx.setNetworkingResourceDirectory(err, resourceDirectory)) {
      std::snprintf(text, sizeof text, "pellam_networking: %s\n", err.getErrMsg());
      errorText = text;
      ctx.shutdownProcess(0);
      return false;
    }
  }
  ctx.initializeDefaultSSLConfig(err);
  if (err.code) {
    std::snprintf(text, sizeof text, "pellam_networking: initializeDefaultSSLConfig() failed: %s\n", err.getErrMsg());
    errorText = text;
    ctx.shutdownProcess(0);
    return false;
  }
  if (!ctx.establishClientRequestPool(err, 1)) {
    std::snprintf(text, sizeof text, "pellam_networking: initClientRequestPool() failed: %s\n", err.getErrMsg());
    errorText = text;
    ctx.shutdownProcess(0);
    return false;
  }
  flags_ |= kInitializedHere;
  return true;
}

void NetworkingContextInitializerRAII::deinitialize(pmbool processEnding) {
  if (!(flags_ & kInitializedHere)) return;
  flags_ &= ~kInitializedHere;
  // With both options set, the context and its workers are left running.
  if ((flags_ & kOptionKeep1) && (flags_ & kOptionKeep2)) return;
  NetworkingContext &ctx = NetworkingContext::instance();
  // Declared before the shut-down, because shutdownProcess() releases libevent's global state only
  // in that state.
  if (processEnding) ctx.declareProcessEnding();
  ctx.shutdownHttpClientThreadPool();
  ctx.shutdownProcess(0);
}

} // namespace Pellam::Networking

extern "C" {
uint32_t getPellamNetworkingABIVersion() { return 0x10000; }
Pellam::Networking::NetworkingContext *getPellamNetworkingContext() {
  return &Pellam::Networking::NetworkingContext::instance();
}
}

// The library's detach notification: when the shared library is unloaded
// while the process goes on, the context records an explicit unload.
__attribute__((destructor)) static void pellamNetworkingUnload() {
  // The check matters because the context's destructor deletes the data that processDetach()
  // writes to. If termination was recorded first, this call changes nothing.
  if (Pellam::Networking::gContextAlive.load()) Pellam::Networking::NetworkingContext::instance().processDetach(false);
}
