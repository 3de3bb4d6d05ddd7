#include "NorixLib/platform/SystemInformation.h"

#include <fstream>
#include <string>
#include <sys/utsname.h>
#include <unistd.h>

namespace Norix {

namespace {

String fromUtf8(const std::string& text) { return String::fromUtf8(text.c_str(), int(text.size()), '?'); }

std::string trimmed(const std::string& text) {
    const size_t start = text.find_first_not_of(" \t\"");
    const size_t end = text.find_last_not_of(" \t\"\r\n");
    return start == std::string::npos ? std::string() : text.substr(start, end - start + 1);
}

/// The value after the first line "key<separator>" of a file, trimmed.
std::string fieldOf(const char* file, const std::string& key, char separator) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const size_t at = line.find(separator);
        if (at != std::string::npos && trimmed(line.substr(0, at)) == key) {
            return trimmed(line.substr(at + 1));
        }
    }
    return std::string();
}

uint64_t kibibytesOf(const std::string& text) {
    try {
        return std::stoull(text) * 1024;
    } catch (...) {
        return 0;
    }
}

} // namespace

SystemInformation getSystemInformation() {
    SystemInformation info;
    utsname names{};
    if (::uname(&names) == 0) {
        info.kernelRelease = fromUtf8(names.release);
        info.hostName = fromUtf8(names.nodename);
        info.operatingSystem = fromUtf8(names.sysname);
    }
    const std::string pretty = fieldOf("/etc/os-release", "PRETTY_NAME", '=');
    if (!pretty.empty()) {
        info.operatingSystem = fromUtf8(pretty);
    }
    info.processorName = fromUtf8(fieldOf("/proc/cpuinfo", "model name", ':'));
    const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
    info.logicalProcessors = processors > 0 ? int32_t(processors) : 1;
    info.totalMemoryBytes = kibibytesOf(fieldOf("/proc/meminfo", "MemTotal", ':'));
    info.availableMemoryBytes = kibibytesOf(fieldOf("/proc/meminfo", "MemAvailable", ':'));
    return info;
}

} // namespace Norix
