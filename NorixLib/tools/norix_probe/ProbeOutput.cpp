/*
 * Turns text arguments into strings and numbers, and writes results to standard output and errors
 * to standard error. The number parsers report a bad value themselves through optionError and
 * return nullopt, so a caller only has to pass on the exit code. Both error printers return 2,
 * which lets a verb report and return in one statement.
 */
#include "ProbeOutput.h"

#include <json/writer.h>

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <cstring>
#include <string>

namespace NorixProbe {

Norix::String fromUtf8(const char* text) { return Norix::String::fromUtf8(text, '?'); }

void printText(const Norix::String& text) {
    const std::string utf8 = text.toStdString();
    // Writing by length rather than as a C string keeps text after an embedded null character.
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
}

void printLine(const Norix::String& text) {
    printText(text);
    std::fputc('\n', stdout);
}

void printJsonLine(const Json::Value& value) {
    // Built once, on the first call. The empty indentation keeps the document on one line, and
    // emitUTF8 keeps characters beyond ASCII from being written as escapes.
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

int optionError(const char* format, ...) {
    std::fputs("norix_probe: ", stderr);
    va_list list;
    va_start(list, format);
    std::vfprintf(stderr, format, list);
    va_end(list);
    std::fputs("\nTry 'norix_probe --help'.\n", stderr);
    return 2;
}

namespace {

/// "option '--level'" for an option, "argument SECONDS" for an argument.
std::string named(const char* name) {
    return name[0] == '-' ? std::string("option '") + name + "'" : std::string("argument ") + name;
}

} // namespace

std::optional<int64_t> wholeNumber(const char* name, const char* text, int64_t low, int64_t high) {
    const char* end = text + std::strlen(text);
    int64_t value = 0;
    const auto [stop, error] = std::from_chars(text, end, value);
    // from_chars skips no blanks and takes no plus sign, and it stops at the first foreign
    // character, so " 5", "+5" and "5x" all fail. With the range 0 to 9, "12" parses but is above
    // the upper bound.
    if (*text == '\0' || error != std::errc() || stop != end || value < low || value > high) {
        char range[96];
        // A negative lower bound is worded "from -5 to 5", because "-5-5" would be hard to read.
        // With the full 64-bit range no bounds are printed.
        if (low == std::numeric_limits<int64_t>::min() && high == std::numeric_limits<int64_t>::max())
            std::snprintf(range, sizeof range, "an integer");
        else if (low < 0)
            std::snprintf(range, sizeof range, "an integer from %lld to %lld", static_cast<long long>(low),
                          static_cast<long long>(high));
        else
            std::snprintf(range, sizeof range, "an integer %lld-%lld", static_cast<long long>(low),
                          static_cast<long long>(high));
        optionError("%s: malformed number '%s' (expected %s)", named(name).c_str(), text, range);
        return std::nullopt;
    }
    return value;
}

std::optional<double> decimalNumber(const char* name, const char* text, double low, double high) {
    const char* end = text + std::strlen(text);
    double value = 0;
    const auto [stop, error] = std::from_chars(text, end, value);
    // from_chars accepts "inf" and "nan", hence the finite check; a NaN would also slip through
    // both range comparisons, which are false for it.
    if (*text == '\0' || error != std::errc() || stop != end || !std::isfinite(value) || value < low || value > high) {
        optionError("%s: malformed number '%s' (expected a number %.10g-%.10g)", named(name).c_str(), text, low, high);
        return std::nullopt;
    }
    return value;
}

} // namespace NorixProbe
