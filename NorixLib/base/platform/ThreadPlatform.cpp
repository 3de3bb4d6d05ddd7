/*
 * Wraps pthreads in a reference-counted record that the creator and the running thread share.
 * createThread starts threadStart, which publishes the thread's id, runs the entry and announces
 * its end through the record; joinThread waits for that announcement, and closeThread gives up the
 * creator's share, after which the pointer must not be used. Names sit in a table keyed by kernel
 * thread id, and the main thread's id is tracked across forks.
 */
#include "NorixLib/base/platform/ThreadPlatform.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <map>
#include <mutex>

namespace Norix::Platform {

struct ThreadRecord {
  pthread_t thread{};
  std::atomic<uint32_t> id{0};
  std::atomic<int32_t> references{2}; // creator + running thread
  std::mutex mutex;
  std::condition_variable ended;
  bool finished = false;
  // Set by a join or by closeThread's detach: the pthread handle is spent then and must be neither
  // joined nor detached again.
  bool joined = false;
  ThreadEntry entry = nullptr;
  void* context = nullptr;
  std::atomic<int32_t> priority{0};
  std::atomic<int32_t> priorityRequests{0};
  std::atomic<int32_t> idealGroup{0};
  std::atomic<int32_t> idealProcessor{0};
};

namespace {

// Whoever drops the last reference deletes the record, so it outlives both a creator that closes
// early and a thread that is still running.
void release(ThreadRecord* record) {
  if (record->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
    delete record;
}

// Full names by thread id; an entry lives until its thread ends.
struct NameTable {
  std::mutex mutex;
  std::map<uint32_t, std::string> names;
};

NameTable& nameTable() {
  static NameTable* table = new NameTable; // outlives threads ending at exit
  return *table;
}

struct ThreadLocalState {
  ThreadRecord* record = nullptr;
  bool background = false;
  bool named = false;
  ~ThreadLocalState() {
    if (named) {
      NameTable& table = nameTable();
      std::lock_guard lock(table.mutex);
      // The kernel reuses thread ids, so an entry left behind would give its name to a later
      // thread.
      table.names.erase(currentThreadId());
    }
  }
};

thread_local ThreadLocalState t_state;

// Apart from t_state, which is made on first use: a crash handler asks it
// from a signal, where nothing may be allocated.
__attribute__((tls_model("initial-exec"))) thread_local bool t_hasOwnName = false;

void* threadStart(void* argument) {
    auto* record = static_cast<ThreadRecord*>(argument);
    record->id.store(currentThreadId(), std::memory_order_release);
    t_state.record = record;
    // Also runs when the thread is unwound by pthread_exit or cancellation,
    // so joiners never wait for an end that was never announced.
    struct Finish {
        ThreadRecord* record;
        ~Finish() {
            {
                std::lock_guard lock(record->mutex);
                record->finished = true;
            }
            // The running thread still holds its reference here, so a joiner that wakes and closes
            // the thread at once cannot free the record under notify_all; release must stay last.
            record->ended.notify_all();
            t_state.record = nullptr;
            release(record);
        }
    } finish{record};
    record->entry(record->context);
    return nullptr;
}

// Lower nice values mean more processor time, so the sign flips: -20 gives 19, -1 gives 5, 1 gives
// -5, and 2 or more gives -10. Going below 0 usually needs a privilege.
int niceFor(int32_t priority) {
  if (priority <= -15) return 19;
  if (priority < 0) return 5;
  if (priority == 0) return 0;
  if (priority == 1) return -5;
  return -10;
}

} // namespace

ThreadRecord* createThread(uint64_t stackSize, ThreadEntry entry, void* context, int* error) {
  auto* record = new ThreadRecord;
  record->entry = entry;
  record->context = context;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  const uint64_t minimum = uint64_t(PTHREAD_STACK_MIN);
  // A size of 0 is raised to the system minimum, and one above 1 TiB is cut to 1 TiB.
  const uint64_t size = std::min<uint64_t>(std::max(stackSize, minimum), uint64_t(1) << 40);
  pthread_attr_setstacksize(&attributes, size_t(size));
  const int result = pthread_create(&record->thread, &attributes, &threadStart, record);
  pthread_attr_destroy(&attributes);
  if (result != 0) {
    delete record;
    if (error)
      *error = result;
    return nullptr;
  }
  return record;
}

void closeThread(ThreadRecord* thread) {
  if (!thread)
    return;
  bool detach = false;
  {
    std::lock_guard lock(thread->mutex);
    // A thread already joined must not be detached; for the others, detaching lets the system free
    // their resources when they end.
    detach = !thread->joined;
    thread->joined = true;
  }
  if (detach)
    pthread_detach(thread->thread);
  release(thread);
}

JoinResult joinThread(ThreadRecord* thread, int64_t timeoutMilliseconds) {
  if (!thread)
    return JoinResult::Failed;
  if (thread == t_state.record)
    return JoinResult::Failed; // a thread cannot wait for itself
  std::unique_lock lock(thread->mutex);
  if (thread->joined)
    return JoinResult::Failed;
  // A negative time-out waits for good. After TimedOut, joined is still false, so the caller may
  // join again.
  if (timeoutMilliseconds < 0) {
    thread->ended.wait(lock, [&] { return thread->finished; });
  } else if (!thread->ended.wait_for(lock, std::chrono::milliseconds(timeoutMilliseconds),
                                     [&] { return thread->finished; })) {
    return JoinResult::TimedOut;
  }
  // Marked before pthread_join so that closeThread will not detach the same handle. The join
  // itself is short, since the entry has already returned or been unwound.
  thread->joined = true;
  lock.unlock();
  return pthread_join(thread->thread, nullptr) == 0 ? JoinResult::Ended : JoinResult::Failed;
}

ThreadRecord* currentThreadRecord() { return t_state.record; }

uint32_t currentThreadId() { return uint32_t(syscall(SYS_gettid)); }

namespace {
// Recorded from the thread that loads the library.
std::atomic<uint32_t> g_mainThreadId{currentThreadId()};
} // namespace

uint32_t mainThreadId() noexcept { return g_mainThreadId.load(std::memory_order_relaxed); }

void setMainThreadId(uint32_t id) noexcept { g_mainThreadId.store(id, std::memory_order_relaxed); }

namespace {
// A process forked from the main thread goes on in that thread's copy, whose
// id is a new one: the main thread follows it (a fork from another thread
// leaves the id of a main thread the child does not have).
thread_local bool t_forkingFromMain = false;
void noteForkingThread() { t_forkingFromMain = currentThreadId() == mainThreadId(); }
void followForkedMainThread() {
    if (t_forkingFromMain) {
        setMainThreadId(currentThreadId());
    }
}
struct ForkFollower {
    ForkFollower() { pthread_atfork(&noteForkingThread, nullptr, &followForkedMainThread); }
} g_forkFollower;
} // namespace

uint32_t threadIdOf(const ThreadRecord* thread) {
  return thread ? thread->id.load(std::memory_order_acquire) : 0;
}

void setCurrentThreadName(const std::string& utf8Name, const std::string& kernelName) {
  {
    NameTable& table = nameTable();
    std::lock_guard lock(table.mutex);
    table.names[currentThreadId()] = utf8Name;
  }
  t_state.named = true;
  t_hasOwnName = !utf8Name.empty();
  // Linux allows 15 bytes and a terminator, and a longer name would be refused rather than cut.
  pthread_setname_np(pthread_self(), kernelName.substr(0, 15).c_str());
}

bool currentThreadHasOwnName() noexcept { return t_hasOwnName; }

std::optional<std::string> threadName(const ThreadRecord* thread) {
  // A null record means the calling thread. The result is nothing while a thread has not published
  // its id, and an empty text when it has no name.
  const uint32_t id = thread ? threadIdOf(thread) : currentThreadId();
  if (id == 0)
    return std::nullopt;
  NameTable& table = nameTable();
  std::lock_guard lock(table.mutex);
  auto found = table.names.find(id);
  return found == table.names.end() ? std::string() : found->second;
}

void setThreadPriority(ThreadRecord* thread, int32_t priority) {
  if (!thread)
    return;
  thread->priority.store(priority);
  thread->priorityRequests.fetch_add(1);
  const uint32_t id = threadIdOf(thread);
  if (id != 0)
    setpriority(PRIO_PROCESS, id, niceFor(priority)); // refusals are ignored
}

int32_t threadPriority(const ThreadRecord* thread) { return thread ? thread->priority.load() : 0; }

int32_t threadPriorityRequestCount(const ThreadRecord* thread) {
  return thread ? thread->priorityRequests.load() : 0;
}

void setCurrentThreadBackgroundMode(bool on) { t_state.background = on; }

bool isCurrentThreadInBackgroundMode() { return t_state.background; }

void setIdealProcessor(ThreadRecord* thread, int32_t group, int32_t processor) {
  if (!thread)
    return;
  // Recorded for idealProcessor to return; the thread's affinity is left as it is.
  thread->idealGroup.store(group);
  thread->idealProcessor.store(processor);
}

std::pair<int32_t, int32_t> idealProcessor(const ThreadRecord* thread) {
  if (!thread)
    return {0, 0};
  return {thread->idealGroup.load(), thread->idealProcessor.load()};
}

std::vector<int32_t> activeProcessorGroupSizes() {
  cpu_set_t set;
  CPU_ZERO(&set);
  int count = 0;
  // The affinity mask counts only processors this thread may use, so one bound to 4 of 16 gives 4.
  if (sched_getaffinity(0, sizeof(set), &set) == 0)
    count = CPU_COUNT(&set);
  // Reached when the mask cannot be read; max keeps the result at 1 even when sysconf returns -1.
  if (count <= 0)
    count = int(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
  return {int32_t(count)};
}

} // namespace Norix::Platform
