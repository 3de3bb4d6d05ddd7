/*
 * Wraps the Linux and POSIX calls for locks, events, threads, clocks, sockets, files and network
 * interfaces behind small functions. Most of them keep no state; the exceptions are the mutex and
 * event objects, the OsThread a caller passes from startThread to joinThread, and the one-time
 * SIGPIPE setup. Failure is reported in differing ways: the path functions such as makeDirectory
 * return 0 or an errno value, others return false or -1, and some fill an error argument. Check
 * which one applies before testing a result.
 */
#include <csignal>
#include "platform/Platform.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace Pellam::Platform {

// Recursive, so a thread that already holds the lock may enter again; it must leave as often as it
// entered before another thread gets in.
CriticalSection::CriticalSection() {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&m_, &attr);
  pthread_mutexattr_destroy(&attr);
}

CriticalSection::~CriticalSection() { pthread_mutex_destroy(&m_); }

void OsEvent::set() {
  std::lock_guard<std::mutex> lock(m_);
  signalled_ = true;
  // Counts the calls of set(), so that waiters present at that moment are released even if reset()
  // clears the flag before they run.
  ++generation_;
  cv_.notify_all();
}

void OsEvent::reset() {
  std::lock_guard<std::mutex> lock(m_);
  signalled_ = false;
}

bool OsEvent::isSet() {
  std::lock_guard<std::mutex> lock(m_);
  return signalled_;
}

// Returns at once if the event is set. Otherwise a waiter that arrived at generation 4 leaves when
// it sees 5, though signalled_ may be false again by then. The event stays set until reset();
// waiting does not consume it.
void OsEvent::wait() {
  std::unique_lock<std::mutex> lock(m_);
  const uint64_t arrived = generation_;
  ++waiting_;
  cv_.wait(lock, [&] { return signalled_ || generation_ != arrived; });
  --waiting_;
}

// False means that the time ran out with neither the flag set nor a set() since arrival. The
// predicate also absorbs spurious wake-ups without restarting the time.
bool OsEvent::waitFor(unsigned ms) {
  std::unique_lock<std::mutex> lock(m_);
  const uint64_t arrived = generation_;
  ++waiting_;
  const bool released =
      cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return signalled_ || generation_ != arrived; });
  --waiting_;
  return released;
}

int OsEvent::waiting() {
  std::lock_guard<std::mutex> lock(m_);
  return waiting_;
}

namespace {
struct ThreadStart {
  ThreadProc proc;
  void *arg;
};

void *threadTrampoline(void *p) {
  // Copied and freed before proc runs, so nothing leaks if proc never returns. The new thread owns
  // the record once pthread_create has succeeded; on failure startThread deletes it.
  ThreadStart start = *static_cast<ThreadStart *>(p);
  delete static_cast<ThreadStart *>(p);
  start.proc(start.arg);
  return nullptr;
}
} // namespace

bool startThread(OsThread &thread, ThreadProc proc, void *arg) {
  auto *start = new ThreadStart{proc, arg};
  if (pthread_create(&thread.handle, nullptr, threadTrampoline, start) != 0) {
    delete start;
    thread.valid = false;
    return false;
  }
  thread.valid = true;
  return true;
}

// Clearing valid makes a second call harmless, as a pthread may be joined only once.
void joinThread(OsThread &thread) {
  if (thread.valid) {
    pthread_join(thread.handle, nullptr);
    thread.valid = false;
  }
}

DWORD currentThreadId() { return static_cast<DWORD>(syscall(SYS_gettid)); }

void setCurrentThreadName(const char *name) {
  if (!name) return;
  // Linux allows 15 characters and the terminating zero, and refuses longer names, so the name is
  // cut. strncpy writes no terminator when it fills the space, hence the explicit one.
  char shortName[16];
  std::strncpy(shortName, name, 15);
  shortName[15] = 0;
  pthread_setname_np(pthread_self(), shortName);
}

// Levels are 0 for normal, 1 for a nice value above 0 and 2 for SCHED_IDLE. A thread that cannot
// be queried counts as 0.
int getThreadPriorityLevel(DWORD tid) {
  const int policy = sched_getscheduler(static_cast<pid_t>(tid));
  if (policy == SCHED_IDLE) return 2;
  // getpriority may return -1 as a genuine nice value, so only errno tells an error apart, and it
  // has to be cleared first.
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
  if (errno != 0) return 0;
  return nice > 0 ? 1 : 0;
}

// Returns 1 on success and 0 on failure. Level 1 sets nice 5, level 0 sets nice 0; going back down
// from 5 can be refused to a process without the needed privilege.
int setThreadPriorityLevel(DWORD tid, int level) {
  const pid_t id = static_cast<pid_t>(tid);
  sched_param param{};
  param.sched_priority = 0;
  if (level == 2) {
    return sched_setscheduler(id, SCHED_IDLE, &param) == 0;
  }
  // The idle policy must be left first, since a nice value alone would not take the thread out of
  // it.
  if (sched_getscheduler(id) == SCHED_IDLE && sched_setscheduler(id, SCHED_OTHER, &param) != 0) {
    return 0;
  }
  return setpriority(PRIO_PROCESS, static_cast<id_t>(tid), level == 1 ? 5 : 0) == 0;
}

void sleepMs(unsigned ms) {
  if (ms == 0) {
    sched_yield();
    return;
  }
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // When a signal interrupts the sleep, nanosleep stores the remaining time in ts, so the next
  // round sleeps only the rest. 1500 ms starts as 1 s and 500000000 ns.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

void cpuPause() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#else
  sched_yield();
#endif
}

// The cast keeps the low 32 bits, so the count wraps to 0 after about 49.7 days. Compare times by
// unsigned subtraction, not by which is larger.
uint32_t tickCountMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + ts.tv_nsec / 1000000);
}

void preciseTime(int64_t &seconds, int32_t &nanoseconds) {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  seconds = ts.tv_sec;
  nanoseconds = static_cast<int32_t>(ts.tv_nsec);
}

uint32_t currentProcessId() { return static_cast<uint32_t>(getpid()); }

int lastSocketError() { return errno; }

// Returns a non-blocking listening descriptor that the caller must close, or -1 with the reason in
// error. With v6only false the system's default for IPv6 sockets stays in force.
int bindTcpListener(const sockaddr *address, unsigned addressLength, int backlog, bool v6only, int &error) {
  error = 0;
  const int fd = ::socket(address->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (address->sa_family == AF_INET6 && v6only) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
  if (::bind(fd, address, addressLength) != 0 || ::listen(fd, backlog) != 0) {
    error = errno;
    ::close(fd);
    return -1;
  }
  return fd;
}

// Reading SO_ERROR also clears it, so a pending error is reported once; a second call may return
// 0.
int socketError(int fd) {
  int value = 0;
  socklen_t length = sizeof value;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &value, &length) != 0) return errno;
  return value;
}

bool setTcpNoDelay(int fd) {
  const int on = 1;
  return fd >= 0 && setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0;
}

bool setTcpCork(int fd, bool on) {
  const int value = on ? 1 : 0;
  return fd >= 0 && setsockopt(fd, IPPROTO_TCP, TCP_CORK, &value, sizeof value) == 0;
}

// All or nothing: a file that ends before length bytes gives false, unlike a plain read, and dst
// may then be partly filled. The descriptor's own position is not moved.
bool readFileAt(int fd, int64_t offset, void *dst, int64_t length) {
  auto *out = static_cast<char *>(dst);
  while (length > 0) {
    const ssize_t n = ::pread(fd, out, static_cast<size_t>(length), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out += n;
    offset += n;
    length -= n;
  }
  return true;
}

// Fills first, then second, in one call, so a ring buffer's two free parts can be passed together.
// 0 means the peer has finished sending; an empty non-blocking socket gives -1 with EAGAIN in
// error.
long readSocket(int fd, void *first, size_t firstLength, void *second, size_t secondLength, int &error) {
  iovec pieces[2] = {{first, firstLength}, {second, secondLength}};
  const int count = second && secondLength ? 2 : 1;
  for (;;) {
    const ssize_t n = ::readv(fd, pieces, count);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    error = errno;
    return -1;
  }
}

void shutdownSending(int fd) {
  if (fd >= 0) ::shutdown(fd, SHUT_WR);
}

bool pathExists(const char *path) {
  struct stat st;
  // lstat looks at the link itself, so a link whose target is missing still exists here, while
  // isDirectory follows links.
  return path && *path && lstat(path, &st) == 0;
}

bool isDirectory(const char *path) {
  struct stat st;
  return path && *path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

int makeDirectory(const char *path) { return mkdir(path, 0777) == 0 ? 0 : errno; }
int removeFile(const char *path) { return unlink(path) == 0 ? 0 : errno; }
int moveFile(const char *from, const char *to) { return rename(from, to) == 0 ? 0 : errno; }
int removeDirectory(const char *path) { return rmdir(path) == 0 ? 0 : errno; }

bool listDirectory(const char *folder, std::vector<DirEntry> &entries) {
  entries.clear();
  DIR *dir = opendir(folder && *folder ? folder : ".");
  if (!dir) return false;
  const int dirFd = dirfd(dir);
  while (dirent *e = readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    DirEntry entry;
    entry.name = e->d_name;
    struct stat st;
    // lstat semantics: a link to a folder is not walked into.
    if (fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) entry.isDir = S_ISDIR(st.st_mode);
    entries.push_back(std::move(entry));
  }
  closedir(dir);
  return true;
}

// The template must end in XXXXXX, which mkdtemp replaces in the buffer. The caller's string takes
// the final name only on success.
int makeTempDirectory(std::string &pathTemplate) {
  std::vector<char> buffer(pathTemplate.begin(), pathTemplate.end());
  buffer.push_back(0);
  if (!mkdtemp(buffer.data())) return errno;
  pathTemplate = buffer.data();
  return 0;
}

std::string systemTempDirectory() {
  const char *tmp = std::getenv("TMPDIR");
  std::string dir = tmp && *tmp && isDirectory(tmp) ? tmp : "/tmp";
  if (dir.back() != '/') dir += '/';
  return dir;
}

std::string userDataDirectory() {
  const char *xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg) return xdg;
  const char *home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.local/share";
  return std::string();
}

bool listIPv4Interfaces(std::vector<InterfaceAddress> &out) {
  out.clear();
  ifaddrs *list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  for (ifaddrs *a = list; a; a = a->ifa_next) {
    // Interfaces without an address have a null ifa_addr. One with several IPv4 addresses gives an
    // entry for each.
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
    InterfaceAddress info{};
    std::memcpy(info.address, &reinterpret_cast<sockaddr_in *>(a->ifa_addr)->sin_addr, 4);
    if (a->ifa_netmask)
      std::memcpy(info.mask, &reinterpret_cast<sockaddr_in *>(a->ifa_netmask)->sin_addr, 4);
    if ((a->ifa_flags & IFF_BROADCAST) && a->ifa_broadaddr)
      std::memcpy(info.broadcast, &reinterpret_cast<sockaddr_in *>(a->ifa_broadaddr)->sin_addr, 4);
    info.index = if_nametoindex(a->ifa_name);
    info.up = (a->ifa_flags & IFF_RUNNING) != 0;
    info.name = a->ifa_name ? a->ifa_name : "";
    out.push_back(info);
  }
  freeifaddrs(list);
  return true;
}

} // namespace Pellam::Platform

namespace Pellam::Platform {
void ignoreSigpipeOnce() {
  // The static initialiser runs once, even with several threads calling. SIGPIPE is ignored only
  // if it still has its default action, so a handler installed by the host program is kept.
  static const bool done = [] {
    struct sigaction old {};
    if (::sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) ::signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)done;
}

// 0 stands for failure as well as for a file dated at the epoch.
int64_t fileModificationTime(const char *path) {
  struct stat st;
  if (!path || !*path || ::stat(path, &st) != 0) return 0;
  return static_cast<int64_t>(st.st_mtime);
}
} // namespace Pellam::Platform
