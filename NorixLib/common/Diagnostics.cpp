#include "NorixLib/common/Diagnostics.h"

#include <cstdio>

#include "NorixLib/string/Utf.h"

namespace Norix {

void showCriticalErrorMessage(const char16_t* caption, const char16_t* text) {
    // Headless: no message box; the text goes to standard error. Narrow
    // conversion without the allocator, which may be what failed.
    auto write = [](const char16_t* units) {
        for (; units != nullptr && *units != 0; ++units) {
            std::fputc(*units < 0x80 ? char(*units) : '?', stderr);
        }
    };
    write(caption);
    std::fputs(": ", stderr);
    write(text);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

} // namespace Norix
