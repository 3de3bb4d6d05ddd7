// Memory report for error messages, from /proc/self/status and /proc/meminfo.

#include <cstdio>
#include <cstring>

#include "NorixLib/common/Diagnostics.h"
#include "NorixLib/string/StringUtils.h"

namespace Norix {
namespace {

/// Value in bytes of a "Key:   123 kB" line of a /proc file; empty when absent.
Optional<uint64_t> readProcValue(const char* file, const char* key) noexcept {
    // Opens the file anew on each call and stops at the first line with the key. A file that
    // cannot be opened, a missing key and a line without a number all give an empty result.
    std::FILE* stream = std::fopen(file, "r");
    if (stream == nullptr) {
        return NONE;
    }
    const size_t keyLength = std::strlen(key);
    char line[256];
    Optional<uint64_t> value;
    while (std::fgets(line, sizeof line, stream) != nullptr) {
        // Testing for the colon keeps a key from matching a longer one that starts with it. The
        // index is within the text read, as the comparison has already matched that many
        // characters.
        if (std::strncmp(line, key, keyLength) == 0 && line[keyLength] == ':') {
            unsigned long long kilobytes = 0;
            if (std::sscanf(line + keyLength + 1, "%llu", &kilobytes) == 1) {
                // "MemTotal:  2048 kB" gives 2097152.
                value = uint64_t(kilobytes) * 1024;
            }
            break;
        }
    }
    std::fclose(stream);
    return value;
}

void addLine(String& report, StringView label, const Optional<uint64_t>& bytes) {
    report << label << u": ";
    if (bytes) {
        report << Str::getFormattedMemorySize(*bytes);
    } else {
        report << u"unknown";
    }
    report << u'\n';
}

} // namespace

String getFormattedMemoryStatistics(StringView applicationName) {
    const Optional<uint64_t> total = readProcValue("/proc/meminfo", "MemTotal");
    const Optional<uint64_t> available = readProcValue("/proc/meminfo", "MemAvailable");
    Optional<uint64_t> used;
    // The two figures come from separate reads, and the subtraction is unsigned: a larger
    // available value would wrap to a huge number. `used` then stays empty and is reported as
    // "unknown".
    if (total && available && *total >= *available) {
        used = *total - *available;
    }
    String report;
    // VmRSS is the resident memory now, VmHWM its highest value so far.
    addLine(report, String(u"Memory used by ") << applicationName, readProcValue("/proc/self/status", "VmRSS"));
    addLine(report, String(u"Peak memory used by ") << applicationName, readProcValue("/proc/self/status", "VmHWM"));
    addLine(report, u"Memory used by all applications", used);
    addLine(report, u"Installed memory", total);
    addLine(report, u"Memory provided by the system", available);
    return report;
}

} // namespace Norix
