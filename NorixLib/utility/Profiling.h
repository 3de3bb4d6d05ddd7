#pragma once
// Scope timing: a TraceElapsedTime on the stack measures its scope and, in
// the development environment, logs "<function> (<description>) took N ms."
// when the scope took at least the threshold. Flame-graph traces are a build
// option that is off here: dumpFunctionTraces always refuses.

#include <cstdint>

#include "NorixLib/base/Export.h"
#include "NorixLib/string/StringView.h"
#include "NorixLib/utility/Timer.h"

namespace Norix {

namespace Io {
class Path;
}

namespace Detail {

class NORIX_API TraceElapsedTime {
public:
    /// `function` and `description` are UTF-8 and must outlive the object.
    TraceElapsedTime(const char* file, const char* function, const char* description = nullptr,
                     int64_t thresholdMs = 0) noexcept;
    TraceElapsedTime(const TraceElapsedTime&) = delete;
    TraceElapsedTime& operator=(const TraceElapsedTime&) = delete;
    ~TraceElapsedTime();

    /// The message the destructor logs for this many milliseconds.
    String formatMessage(int64_t elapsedMs) const;

private:
    Timer m_timer;
    const char* m_file;
    const char* m_function;
    const char* m_description;
    int64_t m_thresholdMs;
};

} // namespace Detail

/// Always throws Exception "TRACE_WITH_FLAME_GRAPHS must be enabled to use this".
[[noreturn]] NORIX_API void dumpFunctionTraces(const Io::Path& file, StringView label);

} // namespace Norix

#define NORIX_TRACE_ELAPSED_TIME(...) \
    ::Norix::Detail::TraceElapsedTime norixTraceElapsedTime_(__FILE__, __PRETTY_FUNCTION__ __VA_OPT__(, ) __VA_ARGS__)
