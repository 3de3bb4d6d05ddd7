#pragma once
// The Linux layer of pellam_networking: every operating-system call of the
// library goes through this header (locks, manual-reset events, threads and
// their names and priorities, clocks, sleeping, files and folders, network
// interfaces). The rest of the library is portable C++ over it and over
// libevent, libevhtp and OpenSSL.
//
// Windows notions kept by the callers map as follows: a critical section is
// a recursive mutex (the spin count is ignored); an event handle is a
// manual-reset OsEvent; a thread id is the kernel thread id (gettid); the
// system error text of a code is strerror's.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <pthread.h>
#include <string>
#include <vector>

#include "pellam_export.h"

struct sockaddr;

namespace Pellam::Platform {

/// Recursive lock standing in for a critical section.
class CriticalSection {
public:
  CriticalSection();
  ~CriticalSection();
  CriticalSection(const CriticalSection &) = delete;
  CriticalSection &operator=(const CriticalSection &) = delete;
  void enter() { pthread_mutex_lock(&m_); }
  bool tryEnter() { return pthread_mutex_trylock(&m_) == 0; }
  void leave() { pthread_mutex_unlock(&m_); }

private:
  pthread_mutex_t m_;
};

class CsLock {
public:
  explicit CsLock(CriticalSection &cs) : cs_(cs) { cs_.enter(); }
  ~CsLock() { cs_.leave(); }
  CsLock(const CsLock &) = delete;
  CsLock &operator=(const CsLock &) = delete;

private:
  CriticalSection &cs_;
};

/// Manual-reset event: stays signalled until reset; every waiter passes.
/// A set releases every thread waiting at that moment, also when a reset
/// follows before a waiter has run again: each set starts a new
/// generation, and a waiter returns once the event is signalled or the
/// generation it saw on arrival has passed.
class OsEvent {
public:
  void set();
  void reset();
  /// True when signalled now (zero-time wait).
  bool isSet();
  void wait();
  /// False on time-out.
  bool waitFor(unsigned ms);
  /// Threads blocked in wait or waitFor now.
  int waiting();

private:
  std::mutex m_;
  std::condition_variable cv_;
  bool signalled_ = false;
  uint64_t generation_ = 0; ///< sets so far
  int waiting_ = 0;
};

/// OS threads. The procedure runs on a new detached-on-join thread.
struct OsThread {
  pthread_t handle{};
  bool valid = false;
};
using ThreadProc = void (*)(void *);
bool startThread(OsThread &thread, ThreadProc proc, void *arg);
void joinThread(OsThread &thread);

DWORD currentThreadId();
/// Names the calling thread (cut to the 15 characters Linux keeps).
void setCurrentThreadName(const char *name);
/// 0 normal or above, 1 below normal, 2 idle; for the thread with that id.
int getThreadPriorityLevel(DWORD tid);
/// Level 0 normal, 1 below normal (nice 5), 2 idle (SCHED_IDLE). Returns
/// non-zero on success, as the Windows call did.
int setThreadPriorityLevel(DWORD tid, int level);

void sleepMs(unsigned ms);
void cpuPause();
/// Milliseconds of a monotonic clock (wraps like GetTickCount).
uint32_t tickCountMs();
/// Wall-clock time since 1970.
void preciseTime(int64_t &seconds, int32_t &nanoseconds);
/// Closes a descriptor on a thread of its own, in the order given. The last
/// close of a removed file frees its blocks, which for a large sparse file
/// takes seconds: callers on a network worker hand it over instead.
void closeInBackground(int fd);
/// Modification time of a file in seconds since 1970; 0 when missing.
int64_t fileModificationTime(const char *path);
/// OpenSSL writes to sockets with write(): a peer that closes first would
/// raise SIGPIPE. Sets it to ignored unless the process installed a handler.
void ignoreSigpipeOnce();
uint32_t currentProcessId();

/// errno of the last socket call.
int lastSocketError();
/// A non-blocking listening TCP socket bound to address (SO_REUSEADDR;
/// IPV6_V6ONLY for IPv6 when v6only); -1 with the socket error in error
/// (EADDRINUSE for a taken port). The socket can be handed to libevhtp with
/// evhtp_accept_socket.
int bindTcpListener(const ::sockaddr *address, unsigned addressLength, int backlog, bool v6only, int &error);
/// The pending error of a socket (SO_ERROR), e.g. of a failed connect.
int socketError(int fd);
/// Sends small segments at once (TCP_NODELAY): the tail of a response must
/// not wait for the peer's delayed acknowledgement. False when the socket
/// refuses it (not TCP).
bool setTcpNoDelay(int fd);
/// Holds partial segments back while on (TCP_CORK), so that a response head
/// written alone and the file sent after it leave in full segments; turning
/// it off sends what is held. False when the socket refuses it.
bool setTcpCork(int fd, bool on);
/// Reads `length` bytes of a file from `offset` (pread, retried on short
/// counts and interruptions); false when fewer are there or the read fails.
bool readFileAt(int fd, int64_t offset, void *dst, int64_t length);
/// Reads what a non-blocking socket holds into up to two pieces of room
/// (readv, retried on interruptions): the bytes read, 0 at the end of the
/// stream, -1 with the socket error in error (EAGAIN: nothing there yet).
long readSocket(int fd, void *first, size_t firstLength, void *second, size_t secondLength, int &error);
/// Ends the sending direction (shutdown SHUT_WR): the peer reads what was
/// sent and then the end, without the reset a close with unread input gives.
void shutdownSending(int fd);

// Files and folders. Paths are UTF-8 with '/'. Results are errno values
// (0 = success) where a number is returned.
bool pathExists(const char *path);
bool isDirectory(const char *path);
int makeDirectory(const char *path);
int removeFile(const char *path);
int moveFile(const char *from, const char *to);
int removeDirectory(const char *path);
/// Entries of a folder (no "." or ".."), each with its kind; never follows
/// links (a link is reported as a file).
struct DirEntry {
  std::string name;
  bool isDir = false;
};
bool listDirectory(const char *folder, std::vector<DirEntry> &entries);
/// Makes a fresh folder from a template ending in "XXXXXX" (mkdtemp).
int makeTempDirectory(std::string &pathTemplate);
/// TMPDIR or /tmp, with a trailing '/'.
std::string systemTempDirectory();
/// XDG_DATA_HOME, else $HOME/.local/share; empty when neither is known.
std::string userDataDirectory();

/// One IPv4 address of a local interface.
struct InterfaceAddress {
  uint8_t address[4];
  uint8_t mask[4];
  uint8_t broadcast[4];
  uint32_t index;
  bool up;
  std::string name;
};
bool listIPv4Interfaces(std::vector<InterfaceAddress> &out);

} // namespace Pellam::Platform
