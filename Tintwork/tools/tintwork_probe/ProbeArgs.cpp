/*
 * Turns command-line words into numbers and flags, and turns failures into messages on standard
 * error. The parsers print nothing and report failure by returning false, so the caller picks the
 * message; the message functions answer the exit code, so a caller can return their result
 * directly. Triples and lists cut their text at commas and hand each piece to parseFloat, which
 * puts every number under the same rules.
 */
#include "ProbeArgs.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace TintworkProbe {

int usageError(std::string_view what, std::string_view given) {
    std::fprintf(stderr, "tintwork_probe: %.*s '%.*s'\nTry 'tintwork_probe --help'.\n", int(what.size()), what.data(),
                 int(given.size()), given.data());
    return kUsageError;
}

namespace {

int usageLine(const std::string& message) {
    std::fprintf(stderr, "tintwork_probe: %s\nTry 'tintwork_probe --help'.\n", message.c_str());
    return kUsageError;
}

} // namespace

int unknownOption(std::string_view word) { return usageLine("unknown option '" + std::string(word) + "'"); }

int missingValue(std::string_view option) { return usageLine("option '" + std::string(option) + "' needs a value"); }

namespace {

// A leading dash decides whether the name is reported as an option or an argument, so "--seed" and
// "FLAGS" need no separate calls.
int malformed(const char* kind, std::string_view name, std::string_view given, std::string_view expected) {
    const std::string named = name.starts_with("-") ? "option '" + std::string(name) + "'" : "argument " + std::string(name);
    return usageLine(named + ": malformed " + kind + " '" + std::string(given) + "' (expected " + std::string(expected) +
                     ")");
}

} // namespace

int malformedNumber(std::string_view name, std::string_view given, std::string_view expected) {
    return malformed("number", name, given, expected);
}

int malformedValue(std::string_view name, std::string_view given, std::string_view expected) {
    return malformed("value", name, given, expected);
}

int refused(const Norix::String& message) {
    std::fprintf(stderr, "tintwork_probe: %s\n", message.toUtf8('?').text());
    return kRefused;
}

bool parseFloat(std::string_view text, float& out) {
    // strtof needs a terminated string, which a string_view does not promise.
    const std::string copy(text);
    if (copy.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    out = std::strtof(copy.c_str(), &end);
    // The whole text must be consumed, so "1.5x" fails, and "1e50" fails because strtof sets errno
    // on overflow.
    return end == copy.c_str() + copy.size() && errno == 0;
}

bool parseInt32(std::string_view text, int32_t& out) {
    const std::string copy(text);
    if (copy.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    // Parsing in 64 bits lets 2147483648 be read and then refused by the range check; out is
    // written only on success.
    const long long value = std::strtoll(copy.c_str(), &end, 10);
    if (end != copy.c_str() + copy.size() || errno != 0 || value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max()) {
        return false;
    }
    out = int32_t(value);
    return true;
}

bool parseUint64(std::string_view text, uint64_t& out) {
    const std::string copy(text);
    // strtoull accepts a minus sign and wraps, turning "-1" into 18446744073709551615, so a
    // leading sign is refused first.
    if (copy.empty() || copy[0] == '-' || copy[0] == '+') {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    out = std::strtoull(copy.c_str(), &end, 0);  // decimal, or 0x hexadecimal
    return end == copy.c_str() + copy.size() && errno == 0;
}

bool parseTriple(std::string_view text, float out[3]) {
    for (int i = 0; i < 3; ++i) {
        const size_t comma = text.find(',');
        // The first two pieces need a comma after them and the last must have none: "1,2" fails at
        // the second piece and "1,2,3,4" at the third.
        if ((i < 2) != (comma != std::string_view::npos)) {
            return false;
        }
        if (!parseFloat(text.substr(0, comma), out[i])) {
            return false;
        }
        text = i < 2 ? text.substr(comma + 1) : std::string_view();
    }
    return true;
}

bool parseFloatList(std::string_view text, std::vector<float>& out, size_t limit) {
    out.clear();
    while (out.size() < limit) {
        const size_t comma = text.find(',');
        float value = 0.0f;
        if (!parseFloat(text.substr(0, comma), value)) {
            return false;
        }
        out.push_back(value);
        if (comma == std::string_view::npos) {
            return true;
        }
        text = text.substr(comma + 1);
    }
    // Reached when limit numbers are read and a comma still followed, as with "1,2,3" and a limit
    // of 2.
    return false;
}

bool parseFlag(std::string_view text, bool& out) {
    if (text == "0" || text == "1") {
        out = text == "1";
        return true;
    }
    return false;
}

void printFloats(const float* values, int count) {
    for (int i = 0; i < count; ++i) {
        std::printf(i == 0 ? "%.9g" : " %.9g", double(values[i]));
    }
    std::printf("\n");
}

} // namespace TintworkProbe
