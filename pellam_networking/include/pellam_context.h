#pragma once
// The networking context: one process-wide object that the caller
// initialises once before any client, server, listener or pump session is
// made, and tears down at the end. It starts OpenSSL, installs the
// library's memory, log and fatal-error callbacks into libevent and
// libevhtp, and holds the default client TLS configuration, the pool of
// client worker threads, the resource directory, the clean-up actions run at
// shut-down and the request-id counter.
//
// Life cycle: initializeProcess -> (work) -> deinitializeProcess; it can be
// initialised again afterwards. Once the library has been detached from the
// process (unloaded, or the process is ending), initialisation fails.

#include <cstddef>
#include <cstdint>

#include "pellam_err.h"
#include "znutils/core/CharString.h"

struct event_config;

namespace Pellam {
PELLAM_API void *memAlloc(size_t size);
PELLAM_API void *memRealloc(void *pointer, size_t size);
PELLAM_API void memFree(void *pointer);
} // namespace Pellam

namespace Pellam::Networking {

class ClientSSLConfiguration;
class IPs;
class HttpClientWorkerThread;
struct ClientWorkerCommand;

void libeventLogCallback(int severity, const char *message);
[[noreturn]] void libeventFatalCallback(int code);
/// An event configuration with EVENT_BASE_FLAG_IGNORE_ENV (null when
/// libevent cannot allocate it); the caller frees it.
PELLAM_API event_config *newEventConfig();

class PELLAM_API NetworkingContext {
public:
  using TerminateHandler = void *(*)(void *userData, const char *message);
  using CleanupAction = void (*)(void *userData);

  /// State flag bits.
  enum : uint32_t {
    kLibeventInstalled = 0x1,
    kSocketsStarted = 0x2,
    kLibevhtpInstalled = 0x4,
    kInitialized = 0x8,
    kTemporaryResourceDir = 0x400,
  };
  /// Detach states.
  enum : uint32_t { kRunning = 0, kProcessEnding = 1, kDetachTerminating = 2, kDetachUnload = 4 };

  static NetworkingContext &instance();

  pmbool initializeProcess(Err &err);
  void deinitializeProcess();
  /// The shut-down sequence; a non-zero low byte of flag does nothing.
  void shutdownProcess(unsigned flag);
  void installTerminateHandler(TerminateHandler handler, void *userData);
  /// Appends an action run at shut-down (any thread; the list is locked).
  void addShutdownCleanupAction(CleanupAction action, void *userData);
  /// The stored directory; "$$temp" makes a fresh private one on first use.
  const char *getNetworkingResourceDirectory(pmbool *isTemporary);
  pmbool setNetworkingResourceDirectory(Err &err, const char *path);
  /// A directory is stored or "$$temp" was chosen (nothing is created).
  bool hasResourceDirectory() const;
  void initializeDefaultSSLConfig(Err &err);
  ClientSSLConfiguration *getDefaultSSLConfig() const { return defaultSSL_; }
  pmbool establishClientRequestPool(Err &err, int count);
  void shutdownHttpClientThreadPool();
  /// Name lookup (see pellam_address.h); flags bit 0 IPv4 only, bit 1 IPv6
  /// only.
  IPs DNSLookup(Err &err, const char *name, unsigned flags);
  /// The next request id (16 for the first request of the process).
  uint64_t nextRequestId();

  /// Stand-in of the library's detach notification: 2 when the process is
  /// terminating, else 4; an earlier 2 or 4 is kept.
  void processDetach(bool terminating);
  uint32_t getStateFlags() const;
  uint32_t getDetachState() const;
  /// Marks the process as ending (1) unless a detach value is present.
  void declareProcessEnding();

  // Client workers (the pool of HTTP client worker threads).
  int clientWorkerCount();
  /// Claims the lock word over all workers and takes each running worker's
  /// lock; false (nothing held) when singleTry and another thread owns it.
  bool lockAllClientWorkers(bool singleTry);
  void unlockAllClientWorkers();
  DWORD clientWorkersOwner() const;
  /// Posts to the running worker with the lowest load; kErrNotAllowed when
  /// none runs or the post is refused, else the command's own result.
  pmbool postToLeastLoadedWorker(Err &err, ClientWorkerCommand *command);

  // Registry of running HTTP servers, stopped first at shut-down.
  using ServerStopFn = void (*)(void *server);
  void registerRunningServer(void *server, ServerStopFn stop);
  void unregisterRunningServer(void *server);

  NetworkingContext();
  ~NetworkingContext();
  NetworkingContext(const NetworkingContext &) = delete;
  NetworkingContext &operator=(const NetworkingContext &) = delete;

  /// Passes a fatal message to the installed terminate handler.
  void callTerminateHandler(const char *message);

  struct Private;
  Private *internals() { return p_; }

private:
  Private *p_;
  ClientSSLConfiguration *defaultSSL_ = nullptr;
};

/// Performs the usual start-up sequence in one call.
class PELLAM_API NetworkingContextInitializerRAII {
public:
  /// Option bits 0 and 16 together: deinitialize leaves the process
  /// initialised.
  enum : uint32_t { kOptionKeep1 = 0x1, kOptionKeep2 = 0x10000, kInitializedHere = 0x80 };
  explicit NetworkingContextInitializerRAII(uint32_t options = 0) : flags_(options & (kOptionKeep1 | kOptionKeep2)) {}
  ~NetworkingContextInitializerRAII() = default;
  pmbool initializeDefault(const char *resourceDirectory, ZnUtils::CharString &errorText);
  void deinitialize(pmbool processEnding);
  uint32_t flags() const { return flags_; }

private:
  uint32_t flags_;
};

/// A timer whose callback runs on a client worker thread.
class PELLAM_API TimeoutEvent {
public:
  /// Called on the worker; a non-zero timeout it writes re-arms the timer.
  using Callback = void (*)(TimeoutEvent *event, unsigned &timeout, void *userData);
  TimeoutEvent(Callback callback, void *userData);
  ~TimeoutEvent();
  TimeoutEvent(const TimeoutEvent &) = delete;
  TimeoutEvent &operator=(const TimeoutEvent &) = delete;
  /// Arms or re-arms; 0 stops. Nothing without a running worker.
  void setTimeout(unsigned ms);
  /// Only the first call (the constructor's) takes effect.
  void setCallback(Callback callback, void *userData);
  pmbool hasElapsed() const;

  struct Task;

private:
  void makeTask();
  Task *task_ = nullptr;
};

} // namespace Pellam::Networking

extern "C" {
PELLAM_API uint32_t getPellamNetworkingABIVersion();
PELLAM_API Pellam::Networking::NetworkingContext *getPellamNetworkingContext();
}
