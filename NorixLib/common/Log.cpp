/*
 * Turns one logging statement into one record: the constructor notes its origin, and the
 * destructor joins the streamed parts and passes the record to the handler in a slot shared by the
 * whole process. The default handler formats it as a single line for standard error.
 */
#include "NorixLib/common/Log.h"

#include <cstdio>

#include "NorixLib/base/platform/ThreadPlatform.h"
#include "NorixLib/common/Environment.h"
#include "NorixLib/string/StringUtils.h"

namespace Norix {

namespace {

// The slot holds the default handler from load until process exit;
// records logged after its destruction (from later exit code) are dropped.
struct HandlerSlot {
    DebugLogger::Handler handler{&Detail::defaultLogHandler};
    bool alive = true;
    ~HandlerSlot() { alive = false; }
};

HandlerSlot g_slot;

// Walks back from the end to the nearest slash of either kind: "src/io/Log.cpp" gives "Log.cpp", a
// path without a separator comes back whole, and one ending in a separator gives an empty view.
// The view points into path, which must outlive it.
StringView fileNameOf(const String& path) {
    int32_t start = path.length();
    while (start > 0 && path[start - 1] != u'/' && path[start - 1] != u'\\')
        --start;
    return StringView(path.text() + start, path.length() - start);
}

} // namespace

DebugLogger::DebugLogger(const String& file, int32_t line, const String& function, const String& category) {
    m_message.file = file;
    m_message.line = line;
    m_message.function = function;
    m_message.category = category;
}

DebugLogger::~DebugLogger() {
    try {
        m_message.text = m_parts.str();
        // An empty handler is tested for as well, so installing one silences logging.
        if (g_slot.alive && g_slot.handler)
            g_slot.handler(m_message);
    } catch (...) {
        // A record that cannot be built or handled is lost, never thrown
        // out of a destructor.
    }
}

DebugLogger::Handler DebugLogger::setHandler(Handler&& handler) {
    // Copied before the slot is overwritten, so the caller can later put it back through
    // setHandler.
    Handler previous = g_slot.handler;
    g_slot.handler = std::move(handler);
    return previous;
}

void DebugLogger::resetHandler() { g_slot.handler = Handler(&Detail::defaultLogHandler); }

namespace Detail {

String formatDefaultLogLine(const DebugLogger::Message& message, StringView timeOfDay, Optional<uint32_t> threadId) {
    StringBuilder line;
    line << u"[NORIX";
    if (!message.category.isEmpty())
        line << u"(" << message.category.view() << u")";
    line << u" " << timeOfDay << u" " << fileNameOf(message.file) << u"(" << message.line << u")";
    if (threadId.hasValue())
        line << u" THREAD " << *threadId;
    line << u"] " << message.text.view() << u"\n";
    String text;
    text.reserve(200);
    text << line.str();
    return text;
}

void defaultLogHandler(const DebugLogger::Message& message) {
    if (!isDebuggerAttached())
        return;
    Optional<uint32_t> threadId;
    const uint32_t current = Platform::currentThreadId();
    if (current != Platform::mainThreadId())
        threadId = current;
    const String line = formatDefaultLogLine(message, Str::getCurrentTimestamp(TimestampFormat::Time), threadId);
    const std::string utf8 = line.toStdString();
    // Written by size rather than as a terminated string, so a zero character inside the text does
    // not cut the line short.
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
}

} // namespace Detail

} // namespace Norix
