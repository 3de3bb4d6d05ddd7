/*
 * Implements locks, events, thread-local slots, threads, affinity, clocks and floating-point
 * control on pthreads and Linux calls. The processor layout comes from text lists under sysfs:
 * parseCpuList expands them and the sysNuma functions turn the numbers into 64-bit masks.
 * systemTopology hands those functions out as a table of pointers. A ThreadHandle holds a usable
 * pthread id from a successful start until join or detach, and its affinity setters refuse to work
 * outside that span.
 */
#include "znutils/core/platform/ThreadPrimitives.h"

#include <new>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZN_HAVE_MXCSR 1
#endif

namespace ZnUtils::Platform {

namespace {

// A mask has 64 bits, so processor n is bit n % 64 of group n / 64: processor 70 is bit 6 of group
// 1.
constexpr uint32_t kGroupSize = 64;
constexpr const char *kNodeRoot = "/sys/devices/system/node";

// Reads a small text file whole; false when it cannot be read.
bool readSmallFile(const std::string &path, std::string *text) {
  std::FILE *file = std::fopen(path.c_str(), "rb");
  if (!file)
    return false;
  char buffer[4096];
  size_t n = std::fread(buffer, 1, sizeof(buffer) - 1, file);
  std::fclose(file);
  text->assign(buffer, n);
  return true;
}

bool readNodeCpus(uint32_t node, std::vector<uint32_t> *cpus) {
  std::string text;
  if (!readSmallFile(std::string(kNodeRoot) + "/node" + std::to_string(node) + "/cpulist", &text))
    return false;
  return parseCpuList(text.c_str(), cpus);
}

// Node numbers listed in /sys/devices/system/node/online, ascending.
bool onlineNodes(std::vector<uint32_t> *nodes) {
  std::string text;
  if (!readSmallFile(std::string(kNodeRoot) + "/online", &text))
    return false;
  return parseCpuList(text.c_str(), nodes) && !nodes->empty();
}

bool sysNumaHighestNodeNumber(uint32_t *highest) {
  std::vector<uint32_t> nodes;
  if (!onlineNodes(&nodes))
    return false;
  *highest = nodes.back();
  return true;
}

bool sysNumaNodeProcessorMask(uint32_t node, uint64_t *mask) {
  std::vector<uint32_t> cpus;
  if (!readNodeCpus(node, &cpus))
    return false;
  *mask = 0;
  for (uint32_t cpu : cpus)
    if (cpu < kGroupSize)
      *mask |= uint64_t{1} << cpu;
  return true;
}

bool sysNumaNodeRecords(std::vector<NumaGroupMask> *records) {
  std::vector<uint32_t> nodes;
  if (!onlineNodes(&nodes))
    return false;
  records->clear();
  for (uint32_t node : nodes) {
    std::vector<uint32_t> cpus;
    if (!readNodeCpus(node, &cpus))
      return false;
    // One record per group the node's processors fall in, groups ascending.
    size_t first = records->size();
    // The search begins at this node's first record, so nodes sharing a group get separate
    // records. A node with processors 0-3,64 gives mask 0xF in group 0 and 0x1 in group 1.
    for (uint32_t cpu : cpus) {
      uint16_t group = static_cast<uint16_t>(cpu / kGroupSize);
      NumaGroupMask *record = nullptr;
      for (size_t i = first; i < records->size(); ++i)
        if ((*records)[i].group == group)
          record = &(*records)[i];
      if (!record) {
        records->push_back({node, group, 0});
        record = &records->back();
      }
      record->mask |= uint64_t{1} << (cpu % kGroupSize);
    }
    if (first == records->size())
      records->push_back({node, 0, 0}); // a node without processors
  }
  return true;
}

bool sysSetThreadGroupAffinity(ThreadHandle *thread, uint16_t group, uint64_t mask) {
  return thread && thread->setAffinity(group, mask);
}

bool sysSetThreadAffinityMask(ThreadHandle *thread, uint64_t mask) {
  return thread && thread->setAffinity(0, mask);
}

bool sysProcessAffinityMask(uint64_t *mask) {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Id 0 means the calling thread, so a thread with narrowed affinity gets its own mask here.
  if (sched_getaffinity(0, sizeof(set), &set) != 0)
    return false;
  *mask = 0;
  for (uint32_t cpu = 0; cpu < kGroupSize; ++cpu)
    if (CPU_ISSET(cpu, &set))
      *mask |= uint64_t{1} << cpu;
  return true;
}

int sysProcessorCount() {
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

struct ThreadStart {
  ThreadHandle::Function fn;
  void *argument;
};

void *threadEntry(void *raw) {
  // The new thread owns the start record once pthread_create succeeds; it copies and frees it
  // before the function runs.
  ThreadStart start = *static_cast<ThreadStart *>(raw);
  delete static_cast<ThreadStart *>(raw);
  start.fn(start.argument);
  return nullptr;
}

} // namespace

// Tries the lock spinCount_ times with a pause after each failure, then blocks. A count of 0
// blocks at once.
void CriticalSection::enter() {
  for (uint32_t i = 0; i < spinCount_; ++i) {
    if (mutex_.try_lock())
      return;
    cpuPause();
  }
  mutex_.lock();
}

void Event::set() {
  {
    // The flag changes under the mutex, so a waiter that has just tested it cannot miss the
    // notification before it sleeps.
    std::lock_guard<std::mutex> hold(mutex_);
    signalled_ = true;
  }
  if (manualReset_)
    changed_.notify_all();
  else
    changed_.notify_one();
}

void Event::reset() {
  std::lock_guard<std::mutex> hold(mutex_);
  signalled_ = false;
}

bool Event::wait(uint32_t timeoutMs) {
  std::unique_lock<std::mutex> hold(mutex_);
  auto isSet = [this] { return signalled_; };
  if (timeoutMs == kInfinite)
    changed_.wait(hold, isSet);
  else if (!changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs), isSet))
    return false;
  // The waiter clears an auto-reset event while still holding the mutex, so one set lets a single
  // wait through.
  if (!manualReset_)
    signalled_ = false;
  return true;
}

TlsSlot::TlsSlot() {
  pthread_key_t key;
  // No destructor is registered, so a value left in the slot is not freed at thread exit. Without
  // a key, set does nothing and get gives null.
  valid_ = pthread_key_create(&key, nullptr) == 0;
  key_ = valid_ ? static_cast<unsigned>(key) : 0;
}

TlsSlot::~TlsSlot() {
  if (valid_)
    pthread_key_delete(static_cast<pthread_key_t>(key_));
}

void TlsSlot::set(void *value) noexcept {
  if (valid_)
    pthread_setspecific(static_cast<pthread_key_t>(key_), value);
}

void *TlsSlot::get() const noexcept {
  return valid_ ? pthread_getspecific(static_cast<pthread_key_t>(key_)) : nullptr;
}

ThreadHandle::~ThreadHandle() {
  // An undecided thread would leak its resources: let it run on alone.
  detach();
}

bool ThreadHandle::start(Function fn, void *argument, size_t stackSize) {
  if (started_)
    return false;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0)
    return false;
  // Zero keeps the default stack size; smaller requests are raised to PTHREAD_STACK_MIN, below
  // which pthread_attr_setstacksize fails.
  if (stackSize > 0) {
    const size_t minimum = static_cast<size_t>(PTHREAD_STACK_MIN);
    size_t size = stackSize < minimum ? minimum : stackSize;
    pthread_attr_setstacksize(&attributes, size);
  }
  auto *start = new (std::nothrow) ThreadStart{fn, argument};
  if (!start) {
    pthread_attr_destroy(&attributes);
    return false;
  }
  pthread_t thread;
  int rc = pthread_create(&thread, &attributes, threadEntry, start);
  pthread_attr_destroy(&attributes);
  if (rc != 0) {
    delete start;
    return false;
  }
  native_ = static_cast<unsigned long>(thread);
  started_ = true;
  return true;
}

void ThreadHandle::join() noexcept {
  if (!started_)
    return;
  pthread_join(static_cast<pthread_t>(native_), nullptr);
  // The system may reuse the id after the join, so clearing the flag keeps later calls off it and
  // lets start run again.
  started_ = false;
}

void ThreadHandle::detach() noexcept {
  if (!started_)
    return;
  pthread_detach(static_cast<pthread_t>(native_));
  started_ = false;
}

bool ThreadHandle::setAffinity(uint16_t group, uint64_t mask) noexcept {
  if (!started_ || mask == 0)
    return false;
  cpu_set_t set;
  CPU_ZERO(&set);
  for (uint32_t bit = 0; bit < kGroupSize; ++bit) {
    // Group 1, bit 3 is processor 67. A set bit at or past CPU_SETSIZE refuses the whole request
    // instead of applying part of it.
    uint32_t cpu = uint32_t{group} * kGroupSize + bit;
    if ((mask >> bit) & 1u) {
      if (cpu >= CPU_SETSIZE)
        return false;
      CPU_SET(cpu, &set);
    }
  }
  return pthread_setaffinity_np(static_cast<pthread_t>(native_), sizeof(set), &set) == 0;
}

// Copies the calling thread's allowed processors to this thread, replacing what setAffinity gave
// it.
bool ThreadHandle::setProcessAffinity() noexcept {
  if (!started_)
    return false;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) != 0)
    return false;
  return pthread_setaffinity_np(static_cast<pthread_t>(native_), sizeof(set), &set) == 0;
}

// Class 2 selects SCHED_IDLE, class 1 nice 5, other values nice 0. Linux keeps both settings per
// thread, so the thread id limits the change to the caller. Going back to a lower nice value may
// need a privilege; a refusal gives false.
bool setCurrentThreadPriority(int priorityClass) noexcept {
  pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
  sched_param param{};
  if (priorityClass == 2)
    return sched_setscheduler(tid, SCHED_IDLE, &param) == 0;
  // Leave the idle class first, then take the nice value of the class.
  int policy = sched_getscheduler(tid);
  if (policy == SCHED_IDLE && sched_setscheduler(tid, SCHED_OTHER, &param) != 0)
    return false;
  int nice = priorityClass == 1 ? 5 : 0;
  return setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) == 0;
}

void setCurrentThreadName(const char *name) noexcept {
  if (!name)
    return;
  char shortName[16]; // the system's limit, terminator included
  std::snprintf(shortName, sizeof(shortName), "%s", name);
  pthread_setname_np(pthread_self(), shortName);
}

void yieldProcessor() noexcept { sched_yield(); }

void cpuPause() noexcept {
#if defined(ZN_HAVE_MXCSR)
  _mm_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

void sleepMs(uint32_t ms) noexcept {
  timespec request{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // nanosleep writes the time left back into request, so an interrupting signal does not restart
  // the full sleep.
  while (nanosleep(&request, &request) != 0 && errno == EINTR) {
  }
}

int64_t monotonicCounter() noexcept {
  timespec now;
  if (clock_gettime(CLOCK_MONOTONIC, &now) != 0)
    return 0;
  return static_cast<int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// The counter is in nanoseconds whatever the clock's resolution, so the rate is fixed;
// clock_getres just tests that the clock is there.
int64_t monotonicFrequency() noexcept {
  timespec resolution;
  return clock_getres(CLOCK_MONOTONIC, &resolution) == 0 ? 1000000000LL : 0;
}

uint64_t tickCountMs() noexcept { return static_cast<uint64_t>(monotonicCounter() / 1000000LL); }

uint32_t getFloatingPointControl() noexcept {
#if defined(ZN_HAVE_MXCSR)
  return _mm_getcsr();
#else
  return 0;
#endif
}

void setFloatingPointControl(uint32_t value) noexcept {
#if defined(ZN_HAVE_MXCSR)
  _mm_setcsr(value);
#else
  (void)value;
#endif
}

void setWorkerFloatingPointControl() noexcept {
#if defined(ZN_HAVE_MXCSR)
  // Clears the six sticky exception flags, then sets flush-to-zero, denormals-are-zero and the six
  // exception masks; the rounding bits stay as they were.
  _mm_setcsr((_mm_getcsr() & ~0x3Fu) | 0x9FC0u);
#endif
}

const ProcessorTopology &systemTopology() noexcept {
  static const ProcessorTopology topology{
      sysNumaHighestNodeNumber, sysNumaNodeProcessorMask, sysNumaNodeRecords,
      sysSetThreadGroupAffinity, sysSetThreadAffinityMask, sysProcessAffinityMask,
      sysProcessorCount};
  return topology;
}

// Expands "0-2,8" to 0, 1, 2, 8, stopping at a newline or the end. An empty list succeeds with no
// entries; after a failure the vector may hold those read so far.
bool parseCpuList(const char *text, std::vector<uint32_t> *cpus) {
  cpus->clear();
  if (!text)
    return false;
  constexpr unsigned long kMaxCpu = 1u << 20; // far above any machine
  const char *p = text;
  while (*p && *p != '\n') {
    char *end = nullptr;
    if (*p < '0' || *p > '9')
      return false;
    unsigned long first = std::strtoul(p, &end, 10);
    unsigned long last = first;
    p = end;
    if (*p == '-') {
      ++p;
      if (*p < '0' || *p > '9')
        return false;
      last = std::strtoul(p, &end, 10);
      p = end;
    }
    // strtoul gives ULONG_MAX on overflow, so an oversized number is also refused here, before the
    // loop could fill memory.
    if (last < first || last >= kMaxCpu)
      return false;
    for (unsigned long cpu = first; cpu <= last; ++cpu)
      cpus->push_back(static_cast<uint32_t>(cpu));
    if (*p == ',')
      ++p;
    else if (*p && *p != '\n')
      return false;
  }
  return true;
}

const char *getEnvironment(const char *name) noexcept { return std::getenv(name); }

} // namespace ZnUtils::Platform
