#include "NorixLib/utility/Profiling.h"

#include "NorixLib/common/Environment.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/common/Log.h"
#include "NorixLib/string/StringUtils.h"

namespace Norix::Detail {

TraceElapsedTime::TraceElapsedTime(const char* file, const char* function, const char* description,
                                   int64_t thresholdMs) noexcept
    : m_file(file), m_function(function), m_description(description), m_thresholdMs(thresholdMs) {}

String TraceElapsedTime::formatMessage(int64_t elapsedMs) const {
    String name = String::fromUtf8(m_function != nullptr ? m_function : "", '?');
    name.replaceAll(u"Norix::", u"");
    if (m_description != nullptr) {
        name << u" (" << String::fromUtf8(m_description, '?') << u")";
    }
    name << u" took " << Str::getFormatted(uint64_t(elapsedMs < 0 ? 0 : elapsedMs)) << u" ms.";
    return name;
}

TraceElapsedTime::~TraceElapsedTime() {
    try {
        const int64_t elapsed = m_timer.getElapsed();
        if (elapsed >= m_thresholdMs && isDevelopmentEnviro()) {
            DebugLogger(String(u"utility\\Profiling"), 249,
                        String(u"Norix::Detail::TraceElapsedTime::~TraceElapsedTime"), String(u"functionProfiling"))
                << formatMessage(elapsed);
        }
    } catch (...) {
        // A trace never throws out of its scope.
    }
}

} // namespace Norix::Detail

namespace Norix {

void dumpFunctionTraces(const Io::Path&, StringView) {
    throw Exception(u"TRACE_WITH_FLAME_GRAPHS must be enabled to use this");
}

} // namespace Norix
