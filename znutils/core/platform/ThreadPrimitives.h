#pragma once
// Operating-system surface of the worker pool, the timers and the locks:
// threads, events, critical sections, thread-local slots, thread priority and
// affinity, the processor topology (NUMA nodes read from /sys), a monotonic
// counter and the floating-point control of worker threads.
//
// Processors are numbered as the system numbers them. They are grouped in
// "groups" of 64 (group g holds processors 64g to 64g + 63), so a processor
// set of one group is one 64-bit mask.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace ZnUtils::Platform {

/// Mutual exclusion that spins `spinCount` failed attempts before it blocks.
/// Not recursive.
class CriticalSection {
public:
  explicit CriticalSection(uint32_t spinCount = 0) noexcept : spinCount_(spinCount) {}
  CriticalSection(const CriticalSection &) = delete;
  CriticalSection &operator=(const CriticalSection &) = delete;

  void enter();
  void leave() noexcept { mutex_.unlock(); }
  bool tryEnter() noexcept { return mutex_.try_lock(); }

  // Lockable, so std::lock_guard / std::unique_lock work with it.
  void lock() { enter(); }
  void unlock() noexcept { leave(); }
  bool try_lock() noexcept { return tryEnter(); }

private:
  std::mutex mutex_;
  uint32_t spinCount_;
};

/// Event with manual or automatic reset. An automatic event releases one
/// waiter per signal and resets itself then.
class Event {
public:
  static constexpr uint32_t kInfinite = 0xFFFFFFFFu;

  Event(bool manualReset, bool initiallySignalled) noexcept
      : manualReset_(manualReset), signalled_(initiallySignalled) {}
  Event(const Event &) = delete;
  Event &operator=(const Event &) = delete;

  void set();
  void reset();
  /// True when the event was signalled within the time-out.
  bool wait(uint32_t timeoutMs = kInfinite);

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool manualReset_;
  bool signalled_;
};

/// One thread-local pointer slot; null on every thread until set.
class TlsSlot {
public:
  TlsSlot();
  ~TlsSlot();
  TlsSlot(const TlsSlot &) = delete;
  TlsSlot &operator=(const TlsSlot &) = delete;

  bool valid() const noexcept { return valid_; }
  void set(void *value) noexcept;
  void *get() const noexcept;

private:
  unsigned key_ = 0;
  bool valid_ = false;
};

/// A started thread. Must be joined or detached before it is destroyed.
class ThreadHandle {
public:
  using Function = void (*)(void *argument);

  ThreadHandle() noexcept = default;
  ~ThreadHandle();
  ThreadHandle(const ThreadHandle &) = delete;
  ThreadHandle &operator=(const ThreadHandle &) = delete;

  /// Starts fn(argument) with the given stack size (0 = system default).
  /// False when the thread could not be created; the handle stays empty.
  bool start(Function fn, void *argument, size_t stackSize);
  bool running() const noexcept { return started_; }
  /// Waits for the thread to end. Never call from the thread itself.
  void join() noexcept;
  /// Lets the thread run on alone; its resources go when it ends.
  void detach() noexcept;
  /// Restricts the thread to the processors of `mask` within `group`.
  bool setAffinity(uint16_t group, uint64_t mask) noexcept;
  /// Lets the thread run on every processor the process may use.
  bool setProcessAffinity() noexcept;

private:
  unsigned long native_ = 0;
  bool started_ = false;
};

/// Priority classes of the pool's table: 0 normal, 1 below normal, 2 idle.
/// Applies to the calling thread; false when the system refused (lowering
/// and raising again needs no privilege only within the process limits).
bool setCurrentThreadPriority(int priorityClass) noexcept;
/// Names the calling thread for debuggers (cut to the system's limit).
void setCurrentThreadName(const char *name) noexcept;
/// Yields the processor to another ready thread.
void yieldProcessor() noexcept;
/// One processor pause for spin loops.
void cpuPause() noexcept;
void sleepMs(uint32_t ms) noexcept;

/// Monotonic counter in ticks of monotonicFrequency() per second.
int64_t monotonicCounter() noexcept;
/// Ticks per second of monotonicCounter(); 0 when no counter exists.
int64_t monotonicFrequency() noexcept;
/// Milliseconds of a monotonic clock.
uint64_t tickCountMs() noexcept;

/// Floating-point control of worker threads: denormal results flushed to
/// zero, denormal inputs treated as zero, every exception masked, the
/// exception flags cleared, rounding unchanged. On x86 the control word
/// becomes (MXCSR & ~0x3F) | 0x9FC0.
void setWorkerFloatingPointControl() noexcept;
/// Raw control word and its restoration (0 where there is none).
uint32_t getFloatingPointControl() noexcept;
void setFloatingPointControl(uint32_t value) noexcept;

/// The processors of one NUMA node within one group.
struct NumaGroupMask {
  uint32_t node;
  uint16_t group;
  uint64_t mask;
};

/// Processor-topology services. The pool takes them as a table so that a
/// caller (or a test) can hand it another machine's layout; a null entry is
/// a service that is not available.
struct ProcessorTopology {
  /// Highest NUMA node number.
  bool (*numaHighestNodeNumber)(uint32_t *highest) = nullptr;
  /// Processors of `node` in group 0.
  bool (*numaNodeProcessorMask)(uint32_t node, uint64_t *mask) = nullptr;
  /// One record per node and group that the node has processors in,
  /// nodes in ascending order.
  bool (*numaNodeRecords)(std::vector<NumaGroupMask> *records) = nullptr;
  /// Places a thread on processors of one group.
  bool (*setThreadGroupAffinity)(ThreadHandle *thread, uint16_t group, uint64_t mask) = nullptr;
  /// Places a thread on processors of group 0.
  bool (*setThreadAffinityMask)(ThreadHandle *thread, uint64_t mask) = nullptr;
  /// The processors of group 0 the process may run on.
  bool (*processAffinityMask)(uint64_t *mask) = nullptr;
  /// Logical processors of the machine as the system reports them.
  int (*systemProcessorCount)() = nullptr;
};

/// This machine's services (every entry present; the NUMA ones fail when
/// /sys has no node information).
const ProcessorTopology &systemTopology() noexcept;

/// Parses a /sys processor list such as "0-3,8,10-11". False on bad text.
bool parseCpuList(const char *text, std::vector<uint32_t> *cpus);

/// Environment variable or null.
const char *getEnvironment(const char *name) noexcept;

} // namespace ZnUtils::Platform
