#pragma once
// The profiling line of a timed scope: in the development environment, under
// the category "functionProfiling", "<function> (<description>) took N ms."
// with the function's "Norix::" prefixes removed and N in whole milliseconds,
// digits grouped. ElapsedTimeScope times a scope on the monotonic clock for
// the layers below the utilities (start-up items, the scheduler, the
// assertion item); utility/Profiling.h's TraceElapsedTime writes the same
// line from its Timer.

#include <cstdint>

#include "NorixLib/base/Export.h"
#include "NorixLib/string/String.h"

namespace Norix::Detail {

/// The line's text. `function` is UTF-8: a qualified name or the compiler's
/// full signature ("void Norix::Scheduler::doInitialization()" reads as
/// "Scheduler::doInitialization"); `description` may be null.
NORIX_API String formatElapsedTime(const char* function, const char* description, int64_t elapsedMs);

/// Logs the line when elapsedMs >= thresholdMs in the development
/// environment; nothing otherwise. Never throws.
NORIX_API void logElapsedTime(const char* function, const char* description, int64_t elapsedMs,
                              int64_t thresholdMs) noexcept;

class NORIX_API ElapsedTimeScope {
public:
    /// `function` and `description` must outlive the scope.
    explicit ElapsedTimeScope(const char* function, const char* description = nullptr,
                              int64_t thresholdMs = 0) noexcept;
    ElapsedTimeScope(const ElapsedTimeScope&) = delete;
    ElapsedTimeScope& operator=(const ElapsedTimeScope&) = delete;
    ~ElapsedTimeScope();

private:
    const char* m_function;
    const char* m_description;
    int64_t m_thresholdMs;
    int64_t m_begin;
};

} // namespace Norix::Detail
