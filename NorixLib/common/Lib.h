#pragma once
// Library start-up and shut-down. The library's own ten items are registered
// at load from the table of StartupTable.h, which their owning areas fill;
// the first Lib::startup runs every item's start in list order, the last
// Lib::shutdown every stop in reverse. The count is a plain integer: calls
// must be balanced and must not run concurrently.

#include <cstdint>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Flags.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/string/StringView.h"

namespace Norix::Lib {

struct StartupItem {
    Function<void()> start;  ///< may be empty
    Function<void()> stop;   ///< may be empty; must not throw
    StringView name;         ///< a static literal, only used in log lines
};

enum class EventLoopFlag : uint32_t { WaitForEvent = 1 };

/// The item list, created on first use and destroyed at process exit.
NORIX_API Stack<StartupItem>& getStartupItems();

/// Appends an item; called from static initialisers, before any start-up.
NORIX_API void registerStartupItem(Function<void()> start, Function<void()> stop, StringView name);

/// The first call starts all items; later ones only count. A start that throws
/// passes the exception on, leaves the count at zero and the earlier items started.
NORIX_API void startup();

/// Counts down; the call that reaches zero stops all items, last first.
NORIX_API void shutdown() noexcept;

NORIX_API bool isStarted() noexcept;

/// Runs every message waiting in the calling thread's queue.
NORIX_API void processPendingEvents();

/// Handles at most one message of the calling thread's queue; with
/// WaitForEvent blocks until one comes. False when none was handled.
NORIX_API bool runSingleEventLoopIteration(Flags<EventLoopFlag> flags);

} // namespace Norix::Lib
