#include "ProbeOutput.h"

#include <cstdio>
#include <string>

namespace NorixProbe {

Norix::String fromUtf8(const char* text) { return Norix::String::fromUtf8(text, '?'); }

void printText(const Norix::String& text) {
    const std::string utf8 = text.toStdString();
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
}

void printLine(const Norix::String& text) {
    printText(text);
    std::fputc('\n', stdout);
}

int usageError(const char* usage) {
    std::fprintf(stderr, "usage: norix_probe %s\n", usage);
    return 2;
}

} // namespace NorixProbe
