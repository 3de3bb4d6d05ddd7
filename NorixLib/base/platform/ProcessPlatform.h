#pragma once
// Library-internal: what the foundation core asks of the operating system
// about its own process: identity, a tracer, the system's name, stack
// frames and memory figures. Plain values only; common/ formats them.

#include <cstdint>
#include <optional>
#include <string>

namespace Norix::Platform {

uint32_t currentProcessId() noexcept;

/// True while a tracer (debugger) is attached: TracerPid in
/// /proc/self/status is not zero.
bool isTracerAttached() noexcept;

/// Stops in an attached debugger (SIGTRAP).
void breakIntoDebugger() noexcept;

/// "<system> <release> <machine>"; empty when the system does not say.
std::string operatingSystemDescription();

/// Return addresses of the calling thread, innermost first; frames[0] is the
/// caller of this function. Fills at most `capacity` (at most 256) entries
/// and returns how many.
int32_t captureStackTrace(void** frames, int32_t capacity) noexcept;

/// Bytes, each empty when the system does not report it.
struct MemoryFigures {
    std::optional<uint64_t> processResident;  ///< VmRSS
    std::optional<uint64_t> processPeak;      ///< VmHWM
    std::optional<uint64_t> systemTotal;      ///< MemTotal
    std::optional<uint64_t> systemAvailable;  ///< MemAvailable
    std::optional<uint64_t> processAnonymous; ///< RssAnon: what the swap file would hold
    std::optional<uint64_t> processSwapped;   ///< VmSwap
    std::optional<uint64_t> swapTotal;        ///< SwapTotal
    std::optional<uint64_t> swapFree;         ///< SwapFree
};

MemoryFigures memoryFigures() noexcept;

} // namespace Norix::Platform
