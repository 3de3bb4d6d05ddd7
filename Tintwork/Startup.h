#pragma once
// Start and stop of the shading library. Loading the library files its data
// types and start-up items; the host's first startup starts the foundation
// library, registers the filed types and runs the items in list order, and
// the last shutdown undoes this in reverse. The count is a plain integer: the
// host calls these from one thread at a time.

#include "NorixLib/base/Stack.h"
#include "NorixLib/string/StringView.h"
#include "Tintwork/Export.h"

namespace Norix::Tintwork {

/// The first call starts everything; later calls only count. A start that
/// fails part-way undoes the steps it did, leaves the count at zero and
/// passes the exception on, so a retry starts cleanly.
TINTWORK_API void startup();

/// Counts down; the call that reaches zero stops the items (last first),
/// unregisters the types and stops the foundation library. A call without
/// an outstanding startup is ignored.
TINTWORK_API void shutdown();

TINTWORK_API bool isStarted();

/// The library's data types alone (counted per module by the type database).
TINTWORK_API void registerDataTypes();
TINTWORK_API void unregisterDataTypes();

/// The names of the start-up items, in list order.
TINTWORK_API Stack<StringView> getStartupItemNames();

} // namespace Norix::Tintwork
