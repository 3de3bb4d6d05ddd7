/*
 * Times a scope from an object's construction to its destruction, then hands the milliseconds and
 * the threshold to logElapsedTime. The flame-graph dump only throws.
 */
#include "NorixLib/utility/Profiling.h"

#include "NorixLib/common/ElapsedTime.h"
#include "NorixLib/common/Exception.h"

namespace Norix::Detail {

TraceElapsedTime::TraceElapsedTime(const char* file, const char* function, const char* description,
                                   int64_t thresholdMs) noexcept
    : m_file(file), m_function(function), m_description(description), m_thresholdMs(thresholdMs) {}

String TraceElapsedTime::formatMessage(int64_t elapsedMs) const {
    return formatElapsedTime(m_function, m_description, elapsedMs);
}

TraceElapsedTime::~TraceElapsedTime() {
    int64_t elapsed = 0;
    // Destructors are noexcept by default, so an exception leaving this one would end the program;
    // a failed timer reading drops the message instead.
    try {
        elapsed = m_timer.getElapsed();
    } catch (...) {
        return; // a trace never throws out of its scope
    }
    logElapsedTime(m_function, m_description, elapsed, m_thresholdMs);
}

} // namespace Norix::Detail

namespace Norix {

void dumpFunctionTraces(const Io::Path&, StringView) {
    throw Exception(u"TRACE_WITH_FLAME_GRAPHS must be enabled to use this");
}

} // namespace Norix
