#pragma once
// Linux thread layer: creation and joining, ids, names, priorities,
// background mode, processor groups and ideal processors. Names are UTF-8
// here; the Norix layer above converts. Windows thread priorities
// (-15 idle ... 2 highest) are the unit of the priority calls.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "NorixLib/base/Export.h"

namespace Norix::Platform {

/// Opaque, reference-counted record of one thread made by createThread.
struct ThreadRecord;

using ThreadEntry = void (*)(void* context);

/// Starts entry(context) on a new thread with the given stack size (raised
/// to the platform minimum). Returns null and sets *error to the system
/// error code when the platform refuses.
NORIX_API ThreadRecord* createThread(uint64_t stackSize, ThreadEntry entry, void* context,
                                     int* error);

/// Drops the creator's reference. A thread that still runs keeps running.
NORIX_API void closeThread(ThreadRecord* thread);

enum class JoinResult { Ended, TimedOut, Failed };

/// Waits for the thread to end; a negative timeout waits without limit.
/// After Ended the caller still owns its reference (closeThread it).
NORIX_API JoinResult joinThread(ThreadRecord* thread, int64_t timeoutMilliseconds);

/// The record of the calling thread when createThread made it, else null.
NORIX_API ThreadRecord* currentThreadRecord();

/// Operating-system id of the calling thread.
NORIX_API uint32_t currentThreadId();

/// Library-internal: the id of the main thread, first the thread that loaded
/// the library; Norix::resetMainThreadId moves it to the caller.
uint32_t mainThreadId() noexcept;
void setMainThreadId(uint32_t id) noexcept;

/// Id of the thread of a record (0 before it has started).
NORIX_API uint32_t threadIdOf(const ThreadRecord* thread);

/// Names the calling thread: the full UTF-8 name is kept for threadName,
/// the kernel gets kernelName cut to its 15-byte limit.
NORIX_API void setCurrentThreadName(const std::string& utf8Name, const std::string& kernelName);

/// Full name of a thread (the calling one for null); an unnamed thread has
/// an empty name.
NORIX_API std::optional<std::string> threadName(const ThreadRecord* thread);

/// True when the calling thread was given a name of its own through
/// setCurrentThreadName. The system copies the creating thread's name into a
/// new thread, so the kernel's name cannot tell. Async-signal-safe.
NORIX_API bool currentThreadHasOwnName() noexcept;

/// Requests a Windows-style priority; the kernel nice value follows when
/// the process may change it. The request is recorded either way.
NORIX_API void setThreadPriority(ThreadRecord* thread, int32_t priority);

/// Last requested priority (0 when never set) and how many requests were made.
NORIX_API int32_t threadPriority(const ThreadRecord* thread);
NORIX_API int32_t threadPriorityRequestCount(const ThreadRecord* thread);

/// Background processing mode of the calling thread (recorded; the kernel
/// scheduler is left as it is).
NORIX_API void setCurrentThreadBackgroundMode(bool on);
NORIX_API bool isCurrentThreadInBackgroundMode();

/// Records the processor group and ideal processor of a thread.
NORIX_API void setIdealProcessor(ThreadRecord* thread, int32_t group, int32_t processor);
NORIX_API std::pair<int32_t, int32_t> idealProcessor(const ThreadRecord* thread);

/// Active processors per processor group; Linux has one group holding the
/// processors this process may run on.
NORIX_API std::vector<int32_t> activeProcessorGroupSizes();

} // namespace Norix::Platform
