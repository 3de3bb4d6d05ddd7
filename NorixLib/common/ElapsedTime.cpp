#include "NorixLib/common/ElapsedTime.h"

#include "NorixLib/base/platform/TimeClock.h"
#include "NorixLib/common/Environment.h"
#include "NorixLib/common/Log.h"
#include "NorixLib/string/StringUtils.h"

namespace Norix::Detail {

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

String formatElapsedTime(const char* function, const char* description, int64_t elapsedMs) {
    String name = qualifiedName(function);
    name.replaceAll(u"Norix::", u"");
    if (description != nullptr) {
        name << u" (" << String::fromUtf8(description, '?') << u")";
    }
    name << u" took " << Str::getFormatted(uint64_t(elapsedMs < 0 ? 0 : elapsedMs)) << u" ms.";
    return name;
}

void logElapsedTime(const char* function, const char* description, int64_t elapsedMs, int64_t thresholdMs) noexcept {
    try {
        if (elapsedMs >= thresholdMs && isDevelopmentEnviro()) {
            // The source location is the profiling scope's, wherever the time was taken.
            DebugLogger(String(u"utility\\Profiling"), 249,
                        String(u"Norix::Detail::TraceElapsedTime::~TraceElapsedTime"), String(u"functionProfiling"))
                << formatElapsedTime(function, description, elapsedMs);
        }
    } catch (...) {
        // A profiling line never throws out of its scope.
    }
}

ElapsedTimeScope::ElapsedTimeScope(const char* function, const char* description, int64_t thresholdMs) noexcept
    : m_function(function), m_description(description), m_thresholdMs(thresholdMs),
      m_begin(Platform::monotonicNanoseconds()) {}

ElapsedTimeScope::~ElapsedTimeScope() {
    logElapsedTime(m_function, m_description, (Platform::monotonicNanoseconds() - m_begin) / 1'000'000,
                   m_thresholdMs);
}

} // namespace Norix::Detail
