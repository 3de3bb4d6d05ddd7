#pragma once
// The console: its width, text colours, and Ctrl+C / quit signals.

#include <cstdint>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/base/Optional.h"

namespace Norix {

enum class ConsoleColor : int32_t { Default = 0, Green = 1, Yellow = 2, Red = 3 };

enum class ConsoleSignal : int32_t {
    /// Ctrl+C (SIGINT).
    Interrupt = 0,
    /// Ctrl+\ (SIGQUIT), or the terminal went away (SIGHUP).
    Quit = 1,
};

/// Columns of the terminal that standard output writes to; empty when it
/// is no terminal.
NORIX_API Optional<int> getConsoleLineWidth();

/// Sets the colour of the console text by writing the escape "ESC[0;<code>m"
/// to standard output (and flushing it), also when standard output is a
/// file or a pipe.
NORIX_API void setConsoleColor(ConsoleColor color);
/// The escape sequence setConsoleColor writes.
NORIX_API const char* consoleColorEscape(ConsoleColor color);

/// Calls the handler on a thread of the library for each Ctrl+C, quit or
/// hang-up signal, in place of the default ending of the process. An empty
/// handler restores the default handling.
NORIX_API void setConsoleControlHandler(Function<void(ConsoleSignal)> handler);

} // namespace Norix
