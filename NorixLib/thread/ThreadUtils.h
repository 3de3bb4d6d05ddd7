#pragma once
// Free functions about threads: the main thread, ids and names, sleeping,
// processors, per-thread processor settings, and running code on the main
// thread through its hidden window's message queue.

#include <cstdint>

#include "NorixLib/base/ArrayView.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Flags.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/string/String.h"
#include "NorixLib/thread/ThreadHandle.h"

namespace Norix {

NORIX_API uint32_t getMainThreadId();
NORIX_API bool isMainThread();
/// Records the calling thread as the main thread.
NORIX_API void resetMainThreadId();

NORIX_API uint32_t getThreadId();

/// The thread's description; empty Optional when the handle is null or the
/// thread cannot be asked. An unnamed thread has an empty name.
NORIX_API Optional<String> getThreadName(ThreadHandle thread);
NORIX_API Optional<String> getThreadName();
/// Names the calling thread. Debuggers see the name narrowed to ASCII
/// ('_' for every character from 0x80 up), cut to the kernel's 15 bytes.
NORIX_API void setThreadName(const String& name);

/// Sleeps at least the given milliseconds; 0 or less returns at once.
NORIX_API void sleep(int64_t milliseconds);
NORIX_API void yield();

NORIX_API int32_t getLogicalProcessorCount();

/// Lays the threads out group by group, one per logical processor, in the
/// given order, starting again at group 0 when there are more threads.
NORIX_API void assignThreadsToProcessors(const Stack<ThreadHandle>& threads);
/// Exempts the thread from execution-speed throttling (nothing to do on Linux).
NORIX_API void fixThreadPowerManagement(ThreadHandle thread);
/// Sets flush-to-zero and denormals-are-zero for the calling thread.
NORIX_API void threadSetupFloats();

enum class ExecuteMainThread : uint8_t {
    /// Never run at once; always queue.
    Deferred = 1,
    /// Second queue: may run nested inside other main-thread work.
    Reentrant = 2,
};
NORIX_DECLARE_FLAGS_OPERATORS(ExecuteMainThread)

/// Runs the function on the main thread, now or later; false only when
/// the wake-up could not be posted (the function stays queued).
NORIX_API bool executeInMainThread(Function<void()> function, Flags<ExecuteMainThread> flags = {});

/// The hidden window (null before the "ThreadUtils" item has started).
NORIX_API WindowHandle getExecuteInMainThreadImplWindow();

namespace Detail {

/// What executeInMainThread does: runs the function now or queues it.
NORIX_API bool postToMainThread(Function<void()> function, Flags<ExecuteMainThread> flags);

/// Start of the "ThreadUtils" item: the calling thread owns the window and
/// its queue; wake-ups are posted for functions queued before it existed.
NORIX_API void createHiddenWindow();
/// Stop of the "ThreadUtils" item; queued functions stay queued.
NORIX_API void destroyHiddenWindow();

/// The (group, processor) pair of each of n threads over groups of the
/// given sizes, as assignThreadsToProcessors lays them out.
NORIX_API Stack<std::pair<int32_t, int32_t>> processorLayout(int32_t threadCount,
                                                           ArrayView<const int32_t> groupSizes);

} // namespace Detail

} // namespace Norix
