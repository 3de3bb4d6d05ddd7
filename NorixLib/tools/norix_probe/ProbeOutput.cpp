#include "ProbeOutput.h"

#include <json/writer.h>

#include <charconv>
#include <cstdio>
#include <cstring>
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

void printJsonLine(const Json::Value& value) {
    static const Json::StreamWriterBuilder kCompact = [] {
        Json::StreamWriterBuilder builder;
        builder["indentation"] = "";
        builder["emitUTF8"] = true;
        return builder;
    }();
    const std::string text = Json::writeString(kCompact, value);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

int usageError(const char* usage) {
    std::fprintf(stderr, "usage: norix_probe %s\n", usage);
    return 2;
}

std::optional<int64_t> wholeNumber(const char* option, const char* text, int64_t low, int64_t high) {
    const char* end = text + std::strlen(text);
    int64_t value = 0;
    const auto [stop, error] = std::from_chars(text, end, value);
    if (*text == '\0' || error != std::errc() || stop != end || value < low || value > high) {
        std::fprintf(stderr, "norix_probe: option '%s': '%s' is not a whole number from %lld to %lld\n", option, text,
                     static_cast<long long>(low), static_cast<long long>(high));
        return std::nullopt;
    }
    return value;
}

} // namespace NorixProbe
