#pragma once
// Diagnostic logging: a DebugLogger collects one record's parts (each
// streamed value is one text part, parts joined by one blank) and hands the
// finished record to the process-wide handler in its destructor, on the
// logging thread. The handler slot is not locked: install a handler while
// no other thread logs. Handlers must not throw.

#include <cstdint>
#include <utility>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/string/String.h"
#include "NorixLib/string/StringBuilder.h"

namespace Norix {

class NORIX_API DebugLogger {
public:
    struct Message {
        String file;
        int32_t line = 0;
        String function;
        String category;
        /// Empty until the logger is destroyed.
        String text;
    };
    using Handler = Function<void(const Message&)>;

    DebugLogger(const String& file, int32_t line, const String& function, const String& category);
    DebugLogger(const DebugLogger&) = delete;
    DebugLogger& operator=(const DebugLogger&) = delete;
    ~DebugLogger();

    /// Narrow zero-terminated text, ASCII widened.
    DebugLogger& operator<<(const char* text) {
        separate();
        m_parts.append(NarrowStringView(text));
        return *this;
    }
    DebugLogger& operator<<(bool value) {
        separate();
        m_parts.append(value ? u"true" : u"false");
        return *this;
    }
    /// Strings, views, units and numbers in the fixed machine form.
    template <class T>
    DebugLogger& operator<<(T&& value) {
        separate();
        m_parts.append(std::forward<T>(value));
        return *this;
    }

    /// Installs a handler and returns the one it replaces.
    static Handler setHandler(Handler&& handler);
    /// Makes the default handler active again, releasing the installed one.
    static void resetHandler();

private:
    void separate() {
        if (m_parts.partCount() != 0)
            m_parts.append(u' ');
    }

    Message m_message;
    StringBuilder m_parts;
};

namespace Detail {

/// The default handler: writes the formatted line to standard error, only
/// while a debugger is attached.
NORIX_API void defaultLogHandler(const DebugLogger::Message& message);

/// The default handler's line: "[NORIX", "(category)" when there is one,
/// " HH:MM:SS ", the file name with its extension, "(line)", " THREAD id"
/// when a thread id is given (the caller is not the main thread), "] ",
/// the text and "\n".
NORIX_API String formatDefaultLogLine(const DebugLogger::Message& message, StringView timeOfDay,
                                      Optional<uint32_t> threadId);

} // namespace Detail

} // namespace Norix
