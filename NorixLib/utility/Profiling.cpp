#include "NorixLib/utility/Profiling.h"

#include "NorixLib/common/Environment.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/common/Log.h"
#include "NorixLib/string/StringUtils.h"

namespace Norix::Detail {

TraceElapsedTime::TraceElapsedTime(const char* file, const char* function, const char* description,
                                   int64_t thresholdMs) noexcept
    : m_file(file), m_function(function), m_description(description), m_thresholdMs(thresholdMs) {}

namespace {
/// The qualified name of a function from the compiler's full signature
/// ("void Norix::Scheduler::doInitialization()" gives
/// "Norix::Scheduler::doInitialization"); a plain name stays as it is.
String qualifiedName(const char* function) {
    String text = String::fromUtf8(function != nullptr ? function : "", '?');
    const Optional<int> open = text.view().find(u"(");
    if (!open || *open == 0) {
        return text;
    }
    StringView head = text.view().getSubstr(0, *open);
    // The return type ends at the last blank outside template brackets.
    int depth = 0;
    int nameStart = 0;
    for (int i = 0; i < head.size(); ++i) {
        if (head[i] == u'<') {
            ++depth;
        } else if (head[i] == u'>') {
            --depth;
        } else if (head[i] == u' ' && depth == 0) {
            nameStart = i + 1;
        }
    }
    return String(head.getSubstr(nameStart));
}
} // namespace

String TraceElapsedTime::formatMessage(int64_t elapsedMs) const {
    String name = qualifiedName(m_function);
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
