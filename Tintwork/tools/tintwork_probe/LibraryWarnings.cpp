/*
 * Replaces the library's log handler with one that compares each record's category and prints only
 * warnings, on standard error.
 */
#include "LibraryWarnings.h"

#include <cstdio>

#include "NorixLib/common/Log.h"

namespace TintworkProbe {

void showLibraryWarnings() {
    Norix::DebugLogger::setHandler([](const Norix::DebugLogger::Message& message) {
        if (message.category.view() == Norix::StringView(u"warning")) {
            std::fprintf(stderr, "tintwork_probe: warning: %s\n", message.text.toUtf8('?').text());
        }
    });
}

} // namespace TintworkProbe
