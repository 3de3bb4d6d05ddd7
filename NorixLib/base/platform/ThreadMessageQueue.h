#pragma once
// Per-thread message queues standing in for window message loops. A
// message window belongs to the thread that created it; messages posted to
// it from any thread wait in that thread's queue until the thread drains
// it (dispatchOneMessage / dispatchPendingMessages), which calls the
// window's procedure on the owning thread. Messages of a destroyed window
// are dropped.

#include <cstdint>

#include "NorixLib/base/Export.h"

namespace Norix::Platform {

/// Opaque window id; 0 is no window.
using MessageWindow = uintptr_t;

using MessageProc = void (*)(MessageWindow window, uint32_t message);

/// Creates a window owned by the calling thread.
NORIX_API MessageWindow createMessageWindow(MessageProc procedure);

/// Destroys a window; its queued messages are dropped when reached.
NORIX_API void destroyMessageWindow(MessageWindow window);

/// Queues a message for the window's thread; false when there is no such window.
NORIX_API bool postMessage(MessageWindow window, uint32_t message);

/// Dispatches one message of the calling thread's queue. With wait, blocks
/// until one arrives. Returns whether a message was taken.
NORIX_API bool dispatchOneMessage(bool wait);

/// Dispatches until the calling thread's queue is empty; returns the count.
NORIX_API int32_t dispatchPendingMessages();

/// Messages waiting in the calling thread's queue.
NORIX_API int32_t pendingMessageCount();

} // namespace Norix::Platform
